// Contacts benchmark against kelvo in browser mode with 20,000 contacts
// seeded in one mailbox:
//   1. `kontakte` of the whole mailbox through the bridge (median) and its
//      JSON size, beside `kontakte_auflisten` called directly
//      (kelvo_bench_kontaktliste), as a ratio;
//   2. the view's first render (from the click on "Kontakte" to the first
//      painted row) and scrolling (frame time p95, long tasks), each beside a
//      plain DOM list of the same rows, as ratios;
//   3. a search keystroke until its hits are shown, beside a bare
//      `kontakte_suchen` through the bridge (the view's 140 ms wait taken out);
//   4. a jump to "Z": the time until its section is in view.
//   node bench/kontakte.mjs <kelvo> <kelvo_testpostfach> [<kelvo_bench_kontaktliste>]
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { Kelvo, browserStarten, direktMessen, schlichteListe, scrollMessen, median, wiederholtMessen } from '../ui/e2e/harness.mjs';

const [programm, saeen, direkt] = process.argv.slice(2);
const ANZAHL = 20_000;
const WARTEN_MS = 140;
const KONTO = 'anna.berger@beispiel.de';
const f = (x) => x.toFixed(2);

const kelvo = new Kelvo(programm);
const db = join(kelvo.appdata, 'TARVEX');
execFileSync(saeen, [db, '100', '0', String(ANZAHL)], { stdio: 'ignore' });
const adresse = await kelvo.starten();
const browser = await browserStarten();
try {
  const ipc = (befehl, argumente) => kelvo.befehl(befehl, argumente);
  const direktMs = direktMessen(direkt, db);

  const { zeiten, letzte: text } =
    await wiederholtMessen(() => ipc('kontakte', { konto: KONTO, ordner: null }), 10);
  const liste = JSON.parse(text);
  const d = direktMs.Auflisten;
  console.log(`kontakte (${liste.length} im Postfach): Brücke ${f(median(zeiten))} ms, JSON ${Buffer.byteLength(text)} Byte` +
    (d ? `; direkt ${f(d.ms)} ms (${d.bytes} Byte), Verhältnis ${f(median(zeiten) / d.ms)}` : ''));

  const seite = await (await browser.newContext({ viewport: { width: 1400, height: 900 } })).newPage();
  await seite.goto(adresse.voll);
  await seite.getByTestId('statuszeile').waitFor();
  const scrollen = (auswahl) => scrollMessen(seite, auswahl);

  // First render: from the click on the rail until a row is painted (the answer included).
  const erstesBild = await seite.evaluate(async () => {
    const kachel = [...document.querySelectorAll('.leiste .kachel')].find((e) => e.textContent.includes('Kontakte'));
    const t = performance.now();
    kachel.click();
    while (!document.querySelector('.ct-zeile')) await new Promise((r) => requestAnimationFrame(r));
    await new Promise((r) => requestAnimationFrame(r));
    return performance.now() - t;
  });
  await scrollen('.ct-koerper');
  const ansicht = await scrollen('.ct-koerper');
  const texte = liste.map((k) => `${k.name}\n${k.telefone[0] ?? k.adressen[0] ?? k.firma ?? ''}`);
  const schlicht = await schlichteListe(seite, texte, 56);
  await scrollen('#schlicht');
  const schlichtScroll = await scrollen('#schlicht');
  await seite.evaluate(() => document.getElementById('schlicht').remove());
  console.log(`Kontaktliste (${ANZAHL} Zeilen) neben einer schlichten DOM-Liste`);
  console.log(`  erstes Bild ${f(erstesBild)} ms neben ${f(schlicht)} ms, Verhältnis ${f(erstesBild / schlicht)}`);
  console.log(`  Scrollen p95 ${f(ansicht.p95)} ms (${ansicht.lang} lange Aufgaben) neben ${f(schlichtScroll.p95)} ms ` +
    `(${schlichtScroll.lang} lange Aufgaben), Verhältnis ${f(ansicht.p95 / schlichtScroll.p95)}`);

  // Jump to "Z": from the click until the section's head sits in view.
  const sprung = await seite.evaluate(async () => {
    const knopf = [...document.querySelectorAll('.ct-sprung-fach')].find((e) => e.textContent === 'Z');
    const koerper = document.querySelector('.ct-koerper');
    const t = performance.now();
    knopf.click();
    for (;;) {
      await new Promise((r) => requestAnimationFrame(r));
      const kopf = [...document.querySelectorAll('.ct-fach')].find((e) => e.firstChild?.textContent === 'Z');
      if (kopf) {
        const a = kopf.getBoundingClientRect();
        const b = koerper.getBoundingClientRect();
        if (a.top >= b.top - 1 && a.top < b.bottom) return performance.now() - t;
      }
      if (performance.now() - t > 10_000) return NaN;
    }
  });
  console.log(`Sprung zu „Z": ${f(sprung)} ms bis das Fach zu sehen ist`);

  // Search: from the keystroke until the hits are shown, beside the bare command.
  await seite.getByRole('button', { name: 'In den Kontakten suchen' }).click();
  const suche = [];
  const bar = [];
  for (const [i, wort] of ['Vog', 'Kra', 'Özd', 'Lan', 'Thi', 'Wol', 'Hub', 'Eng'].entries()) {
    const ms = await seite.evaluate(async (w) => {
      const feld = document.querySelector('input[placeholder="Name oder Firma"]');
      const setzen = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
      const t = performance.now();
      setzen.call(feld, w);
      feld.dispatchEvent(new Event('input', { bubbles: true }));
      const zahl = document.querySelector('[data-testid="kontaktzahl"]');
      const passt = () => !zahl.textContent.includes('sucht') && [...document.querySelectorAll('.ct-zeile-name')].every((e) => e.textContent.includes(w));
      do await new Promise((r) => requestAnimationFrame(r));
      while (!(document.querySelector('.ct-zeile') && passt()) && performance.now() - t < 10_000);
      return performance.now() - t;
    }, wort);
    const t = performance.now();
    await ipc('kontakte_suchen', { suche: wort, ordner: null, konto: KONTO });
    if (i >= 2) {
      suche.push(ms - WARTEN_MS);
      bar.push(performance.now() - t);
    }
  }
  const s = direktMs.Suchen;
  console.log(`Suche: Tastendruck bis Treffer ${f(median(suche))} ms (ohne die ${WARTEN_MS} ms Wartezeit) neben kontakte_suchen ` +
    `${f(median(bar))} ms, Verhältnis ${f(median(suche) / median(bar))}` + (s ? `; direkt ${f(s.ms)} ms` : ''));
} finally {
  await browser.close();
  await kelvo.beenden();
}
