// Mail list benchmark against kelvo in browser mode with 50,000 seeded mails:
//   1. `messages_page` of 1,000 and 10,000 through the bridge (median) and its
//      JSON size, beside the same page query called directly
//      (kelvo_bench_mailliste), as a ratio;
//   2. the mail list grown to 1,000, 10,000 and 50,000 rows by "Weitere
//      Nachrichten laden" (time per click), its first render of that many
//      cached rows and scrolling (frame time p95, long tasks), each beside a
//      plain DOM list of the same rows, as ratios.
//   node bench/mailliste.mjs <kelvo> <kelvo_testpostfach> [<kelvo_bench_mailliste>]
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { Kelvo, browserStarten, direktMessen, schlichteListe, scrollMessen, median, wiederholtMessen } from '../ui/e2e/harness.mjs';

const [programm, saeen, direkt] = process.argv.slice(2);
const ANZAHL = 50_000;
const f = (x) => x.toFixed(2);

const kelvo = new Kelvo(programm);
const db = join(kelvo.appdata, 'TARVEX');
execFileSync(saeen, [db, String(ANZAHL)], { stdio: 'ignore' });
const adresse = await kelvo.starten();
const browser = await browserStarten();
try {
  const ipc = (befehl, argumente) => kelvo.befehl(befehl, argumente);
  const direktMs = direktMessen(direkt, db, (name) => name.split('/')[1]);
  console.log('messages_page (50.000 im Ordner)');
  for (const limit of [1000, 10000]) {
    const { zeiten, letzte } = await wiederholtMessen(
      () => ipc('messages_page', { folder: 'INBOX', account: null, offset: 0, limit }), 20);
    const groesse = Buffer.byteLength(letzte);
    const d = direktMs[String(limit)];
    console.log(`  ${limit}: Brücke ${f(median(zeiten))} ms, JSON ${groesse} Byte` +
      (d ? `; direkt ${f(d.ms)} ms, Verhältnis ${f(median(zeiten) / d.ms)}` : ''));
  }

  const seite = await (await browser.newContext({ viewport: { width: 1400, height: 900 } })).newPage();
  await seite.goto(adresse.voll);
  const zaehler = seite.locator('.kp-zaehler');
  await zaehler.filter({ hasText: /^1\.000 von/ }).waitFor({ timeout: 60_000 });
  // Loaded rows as the list's count line names them (the list renders only the rows near the visible part).
  const geladen = async () => Number(/^([\d.]+) von/.exec(await zaehler.innerText())?.[1].replaceAll('.', '') ?? 0);
  // Frame times and long tasks while the list scrolls from top to bottom in 40 steps.
  const scrollen = (auswahl) => scrollMessen(seite, auswahl);
  // Grows the list by "Weitere Nachrichten laden" to n rows; each click until its page is shown
  // (timed in the page: from the click until the frame that shows the new count).
  const ebene = async (n) => {
    const klicks = [];
    for (let da = await geladen(); da < n; da = await geladen()) {
      await seite.locator('.kp-mehr:not([disabled])').waitFor({ timeout: 60_000 });
      const ms = await seite.evaluate(async (z) => {
        const zahl = () => Number(/^([\d.]+) von/.exec(document.querySelector('.kp-zaehler')?.textContent ?? '')?.[1].replaceAll('.', '') ?? 0);
        const t = performance.now();
        document.querySelector('.kp-mehr').click();
        // Done when the page is shown, or when the load ended without it (a reload of the folder drops it).
        do await new Promise((r) => requestAnimationFrame(r));
        while (zahl() <= z && !document.querySelector('.kp-mehr:not([disabled])') && performance.now() - t < 120_000);
        return zahl() > z ? performance.now() - t : null;
      }, da);
      if (ms !== null) klicks.push(ms);
      else console.log(`    (Seite ab ${da} verworfen: ${await seite.locator('.kp-hinweisbox').innerText().catch(() => 'ohne Hinweis')})`);
    }
    return klicks;
  };
  // The same rows' texts for the plain list, read through the bridge.
  const texte = [];
  for (let o = 0; o < ANZAHL; o += 10_000) {
    const seiteDaten = JSON.parse(await ipc('messages_page', { folder: 'INBOX', account: null, offset: o, limit: 10_000 }));
    for (const m of seiteDaten.messages) texte.push(`${m.fromLabel || m.fromEmail}\n${m.subject}\n${m.preview ?? ''}`);
  }
  console.log('Nachrichtenliste neben einer schlichten DOM-Liste');
  let gesamtNachladen = 0;
  for (const n of [1000, 10000, 50000]) {
    const klicks = n === 1000 ? [] : await ebene(n);
    gesamtNachladen += klicks.reduce((a, b) => a + b, 0);
    // First render of n rows: the folder opened again shows its cached list at once.
    await seite.locator('.kp-ordnerleiste [role="treeitem"]').filter({ hasText: 'Archiv' }).first().click();
    await seite.getByRole('heading', { name: 'Archiv' }).waitFor();
    const erstesBild = await seite.evaluate(async (z) => {
      const eintrag = [...document.querySelectorAll('.kp-ordnerleiste [role="treeitem"]')].find((e) => e.textContent.includes('Posteingang'));
      const t = performance.now();
      eintrag.click();
      while (!(document.querySelector('.kp-zaehler')?.textContent ?? '').startsWith(z) || !document.querySelector('[data-mail-row]')) {
        await new Promise((r) => requestAnimationFrame(r));
      }
      return performance.now() - t;
    }, `${n.toLocaleString('de-DE')} von`);
    // The reload behind it fetches the same rows again; scrolling starts once it is in.
    await seite.waitForTimeout(n / 10);
    // One unmeasured scroll first for each list (fonts, glyphs and code warm up on the first).
    await scrollen('.kp-listenkoerper');
    const liste = await scrollen('.kp-listenkoerper');
    const schlicht = await schlichteListe(seite, texte.slice(0, n), 66);
    await scrollen('#schlicht');
    const schlichtScroll = await scrollen('#schlicht');
    await seite.evaluate(() => document.getElementById('schlicht').remove());
    const zuletzt = klicks.length ? `, letzter Klick ${f(klicks.at(-1))} ms, Median ${f(median(klicks))} ms` : '';
    console.log(`  ${n} Zeilen: nachladen bis hier ${f(gesamtNachladen)} ms${zuletzt}`);
    console.log(`    erstes Bild ${f(erstesBild)} ms neben der schlichten Liste ${f(schlicht)} ms, Verhältnis ${f(erstesBild / schlicht)}`);
    console.log(`    Scrollen p95 ${f(liste.p95)} ms (${liste.lang} lange Aufgaben) neben ${f(schlichtScroll.p95)} ms ` +
      `(${schlichtScroll.lang} lange Aufgaben), Verhältnis ${f(liste.p95 / schlichtScroll.p95)}`);
  }
} finally {
  await browser.close();
  await kelvo.beenden();
}
