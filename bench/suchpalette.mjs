// Search palette benchmark on a store seeded with 50,000 mails in one folder:
// a typed query to its hits on screen (the palette's 120 ms wait included)
// beside the bare `suche` round trip through the bridge with the same
// arguments, as medians and their ratio.
//   node bench/suchpalette.mjs <kelvo> <kelvo_testpostfach>
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { Kelvo, browserStarten } from '../ui/e2e/harness.mjs';

const MAILS = Number(process.env.KELVO_BENCH_MAILS || 50_000);
const RUNDEN = 40;
const WOERTER = ['Quartalszahlen', 'Grillfest', 'Rechnung', 'Lieferzeiten', 'Protokoll', 'Urlaubsvertretung', 'Messestand', 'Bestellung'];
const WARTEN_MS = 120;

function median(werte) {
  const s = [...werte].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}
const ms = (x) => `${x.toFixed(1)} ms`;

const [programm, saeen] = process.argv.slice(2);
const kelvo = new Kelvo(programm);
execFileSync(saeen, [join(kelvo.appdata, 'TARVEX'), String(MAILS)], { stdio: 'ignore' });
const adresse = await kelvo.starten();
const browser = await browserStarten();
try {
  const seite = await (await browser.newContext()).newPage();
  await seite.goto(adresse.voll);
  await seite.getByTestId('statuszeile').waitFor();
  await seite.keyboard.press('Control+k');
  const feld = seite.getByRole('dialog', { name: 'Suche' }).getByLabel('Suchbegriff');
  await feld.waitFor();
  const bereich = await seite.getByRole('dialog', { name: 'Suche' }).locator('select').first().inputValue();

  // One query typed at once (as a paste), until its first hit names the word.
  const palette = [];
  for (let i = 0; i < RUNDEN; i++) {
    const wort = WOERTER[i % WOERTER.length];
    palette.push(await seite.evaluate(async (w) => {
      const eingabe = document.querySelector('[aria-label="Suchbegriff"]');
      const setzen = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
      setzen.call(eingabe, '');
      eingabe.dispatchEvent(new Event('input', { bubbles: true }));
      await new Promise((r) => requestAnimationFrame(() => r()));
      const beginn = performance.now();
      setzen.call(eingabe, w);
      eingabe.dispatchEvent(new Event('input', { bubbles: true }));
      for (;;) {
        const erster = document.querySelector('.suchtreffer b');
        if (erster && erster.textContent.includes(w)) return performance.now() - beginn;
        await new Promise((r) => requestAnimationFrame(() => r()));
      }
    }, wort));
  }

  const ordner = bereich === 'ordner' ? 'INBOX' : null;
  const roh = await seite.evaluate(async ({ n, woerter, bereich, ordner }) => {
    const zeiten = [];
    for (let i = 0; i < n; i++) {
      const beginn = performance.now();
      await window.__KELVO__.aufrufen('suche', {
        query: woerter[i % woerter.length], bereich, konto: null, ordner, vonMs: null, bisMs: null,
        nurAnhang: false, vonAdresse: null, nurBetreff: false, nachDatum: null,
      });
      zeiten.push(performance.now() - beginn);
    }
    return zeiten;
  }, { n: RUNDEN, woerter: WOERTER, bereich, ordner });

  const p = median(palette);
  const r = median(roh);
  console.log(`Suchpalette, ${MAILS.toLocaleString('de-DE')} Nachrichten, Bereich „${bereich}“ (${RUNDEN} Runden, Median):`);
  console.log(`Eingabe bis Treffer sichtbar:       ${ms(p)} (davon ${WARTEN_MS} ms Wartezeit nach der Eingabe)`);
  console.log(`suche über die Brücke allein:       ${ms(r)}`);
  console.log(`Verhältnis Palette / suche:         ${(p / r).toFixed(2)}; ohne die Wartezeit ${((p - WARTEN_MS) / r).toFixed(2)}`);
} finally {
  await browser.close();
  await kelvo.beenden();
}
