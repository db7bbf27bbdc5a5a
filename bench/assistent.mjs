// Mail assistant benchmark against kelvo in browser mode on the seeded store,
// the model served by npm @dwmkerr/mock-llm:
//   1. click on a mail with a stored assessment until the panel shows it,
//      beside the bare `assist` round trip through the bridge (medians and
//      their ratio; the mock must see no request meanwhile);
//   2. a keystroke in the compose editor until the next paint with the
//      rewrite bar, beside the same keystroke with the assistant hidden.
//   node bench/assistent.mjs <kelvo> <kelvo_testpostfach>
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { Kelvo, browserStarten, median, mockLlmRegel, mockLlmStarten, schluesselbundStarten, wiederholtMessen } from '../ui/e2e/harness.mjs';

const [programm, saeen] = process.argv.slice(2);
const RUNDEN = Number(process.env.KELVO_BENCH_RUNDEN ?? 30);
const HAUPT = 'anna.berger@beispiel.de';
const f = (x) => x.toFixed(2);

const mock = await mockLlmStarten(mockLlmRegel('grus', { grus: 'hallo' }) + mockLlmRegel('needs_reply', { priority: 'hoch', bullets: ['Unterlagen bis Freitag schicken'], needs_reply: true }));
const schluesselbund = await schluesselbundStarten();
const kelvo = new Kelvo(programm);
execFileSync(saeen, [join(kelvo.appdata, 'TARVEX'), '40'], { stdio: 'ignore' });
const adresse = await kelvo.starten();
const browser = await browserStarten();
try {
  const ipc = (befehl, argumente) => kelvo.befehl(befehl, argumente);
  await ipc('modell_setzen', { url: mock.basis, modell: 'qwen3', schluessel: null });
  await ipc('ki_automatisch_setzen', { an: false });
  await ipc('ki_umfang_setzen', { konto: HAUPT, umfang: 'voll' });
  // Both mails get their assessment stored once.
  for (const id of ['h-frist', 'h-aufgaben']) await ipc('assist', { id, konto: null, erzwingen: false });
  const gemerkt = await ipc('assist', { id: 'h-frist', konto: null, erzwingen: false });
  if (!gemerkt.includes('"ausAblage":true')) throw new Error(`keine gemerkte Einschätzung: ${gemerkt}`);

  const { zeiten: rund } = await wiederholtMessen(() => ipc('assist', { id: 'h-frist', konto: null, erzwingen: false }), RUNDEN);

  const seite = await (await browser.newContext({ viewport: { width: 1600, height: 950 } })).newPage();
  await seite.goto(adresse.voll);
  await seite.locator('[data-mail-row]').first().waitFor({ timeout: 60_000 });
  const vorher = mock.anfragen();
  // From the click until the frame that shows the newly mounted panel's stored assessment.
  const klick = (betreff, nurLesebereich = false) => seite.evaluate(async ([b, nur]) => {
    const titel = () => [...document.querySelectorAll('h1, h2')].some((h) => h.textContent === b && !h.closest('aside'));
    const gemerkt = () => [...document.querySelectorAll('aside[aria-label="Assistent"] p')].find((p) => p.textContent.endsWith('· gemerkt, kostete nichts'));
    const alt = gemerkt();
    const zeile = [...document.querySelectorAll('[data-mail-row]')].find((z) => z.textContent.includes(b));
    const t = performance.now();
    zeile.click();
    let neu;
    do await new Promise((r) => requestAnimationFrame(r));
    while ((nur ? !titel() : !(neu = gemerkt()) || neu === alt) && performance.now() - t < 20_000);
    return performance.now() - t;
  }, [betreff, nurLesebereich]);
  const BETREFFE = ['Zwei Bitten zur Messe', 'Frist: Unterlagen bis Freitag'];
  const klicks = [];
  const lesen = [];
  for (let i = 0; i < RUNDEN; i++) klicks.push(await klick(BETREFFE[i % 2]));
  for (let i = 0; i < RUNDEN; i++) lesen.push(await klick(BETREFFE[i % 2], true));
  console.log('Klick bis zur gemerkten Einschätzung im Assistenten');
  console.log(`  Klick bis Bild ${f(median(klicks))} ms, assist über die Brücke ${f(median(rund))} ms, Verhältnis ${f(median(klicks) / median(rund))}`);
  console.log(`  zum Vergleich Klick bis Betreff im Lesebereich ${f(median(lesen))} ms; der Assistent darüber ${f(median(klicks) - median(lesen))} ms`);
  console.log(`  Modellanfragen dabei: ${mock.anfragen() - vorher}`);

  // A keystroke in the editor until the next paint, timed in the page.
  const tippen = async () => {
    await seite.getByRole('button', { name: 'Neue Nachricht' }).click();
    const feld = seite.getByRole('textbox', { name: 'Nachricht' });
    await feld.click();
    await seite.evaluate(() => {
      window.__tasten = [];
      const feld = document.querySelector('[data-mail-composer] [role="textbox"]');
      feld.addEventListener('keydown', (e) => {
        const t = e.timeStamp;
        requestAnimationFrame(() => setTimeout(() => window.__tasten.push(performance.now() - t), 0));
      });
    });
    for (let i = 0; i < RUNDEN * 2; i++) {
      await seite.keyboard.press(i % 12 === 11 ? 'Enter' : 'a');
      await new Promise((r) => setTimeout(r, 20));
    }
    await new Promise((r) => setTimeout(r, 100));
    const werte = await seite.evaluate(() => window.__tasten);
    await seite.keyboard.press('Escape');
    await seite.getByRole('button', { name: 'Verwerfen' }).click();
    return median(werte);
  };
  const mit = await tippen();
  await seite.evaluate(() => localStorage.setItem('tarvex.assistent', 'aus'));
  await seite.reload();
  await seite.locator('[data-mail-row]').first().waitFor({ timeout: 60_000 });
  const ohne = await tippen();
  console.log('Taste bis Bild im Verfassen');
  console.log(`  mit Umschreibleiste ${f(mit)} ms, ohne ${f(ohne)} ms, Verhältnis ${f(mit / ohne)}`);
} finally {
  await browser.close();
  await kelvo.beenden();
  await mock.beenden();
  await schluesselbund.beenden();
}
