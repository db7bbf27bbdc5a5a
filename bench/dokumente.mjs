// Document viewer and file browser benchmark in Chromium:
//   1. a 300-page PDF: from the click on its row to the first drawn page in the viewer, beside
//      pdf.js drawing that page in a bare page that fetches the same bytes over loopback; the
//      first opening after the main window's start on its own line, beside the bare median;
//   2. scrolling the viewer to the end: long tasks and the browser's peak memory;
//   3. printing it: the browser's peak memory with one page drawn at a time (the viewer), beside
//      every page drawn at 150 dpi into canvases kept until printing (as before);
//   4. a folder of 5,000 files: the row click until the list is painted, beside the bare
//      `ordner_lesen` round trip.
// Medians of the rounds and their ratios, each pair measured in turns so that a load that comes
// and goes falls on both alike; memory is the resident set of Chromium's processes.
//   node bench/dokumente.mjs <kelvo>
import { readdirSync, readFileSync, mkdirSync, realpathSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Kelvo, browserStarten, ersteinrichtungSchliessen, median, warteBis } from '../ui/e2e/harness.mjs';
import { pdfBauen } from '../ui/e2e/pdfbau.mjs';

const wurzel = join(dirname(fileURLToPath(import.meta.url)), '..');
// Enough rounds that the median holds from run to run on a loaded machine.
const RUNDEN = Number(process.env.KELVO_BENCH_RUNDEN || 21);
const SEITEN = 300;
const ms = (x) => `${x.toFixed(1)} ms`;
const mib = (x) => `${(x / 1048576).toFixed(0)} MiB`;

function befehlszeile(pid) {
  try {
    return readFileSync(`/proc/${pid}/cmdline`, 'utf8');
  } catch {
    return '';
  }
}

/** The resident memory of the Chromium this script started, all its processes, in bytes. */
function baumRss() {
  const eltern = new Map();
  const rss = new Map();
  for (const p of readdirSync('/proc')) {
    if (!/^\d+$/.test(p)) continue;
    try {
      const stat = readFileSync(`/proc/${p}/stat`, 'utf8');
      eltern.set(Number(p), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
      const m = /VmRSS:\s+(\d+) kB/.exec(readFileSync(`/proc/${p}/status`, 'utf8'));
      rss.set(Number(p), m ? Number(m[1]) * 1024 : 0);
    } catch {
      // gone meanwhile
    }
  }
  const wurzeln = new Set([...eltern].filter(([p, e]) => e === process.pid && /chrom/.test(befehlszeile(p))).map(([p]) => p));
  let summe = 0;
  for (const [pid, bytes] of rss) {
    for (let q = pid; q > 1; q = eltern.get(q) ?? 0) {
      if (wurzeln.has(q)) {
        summe += bytes;
        break;
      }
    }
  }
  return summe;
}

/** Samples the browser's memory while `f` runs: {ergebnis, spitze}. */
async function spitzeMessen(f) {
  let spitze = baumRss();
  const uhr = setInterval(() => { spitze = Math.max(spitze, baumRss()); }, 50);
  try {
    const ergebnis = await f();
    spitze = Math.max(spitze, baumRss());
    return { ergebnis, spitze };
  } finally {
    clearInterval(uhr);
  }
}

// Waits in the page until the canvas shows the page's blue block (drawn, not just sized); put
// into each page before its own scripts, as the page policy forbids compiling code later.
const BLAU_WARTEN = `window.__blauWarten = async (leinwand) => {
  for (;;) {
    const c = typeof leinwand === 'string' ? document.querySelector(leinwand) : leinwand;
    if (c && c.width > 0) {
      const x = Math.floor(c.width * 0.25), y = Math.floor(c.height * 0.45);
      const p = c.getContext('2d').getImageData(x, y, 1, 1).data;
      if (p[2] > 200 && p[0] < 60) return performance.now();
    }
    await new Promise((r) => requestAnimationFrame(r));
  }
};`;

const kelvo = new Kelvo(process.argv[2]);
const adresse = await kelvo.starten();
const ablage = join(realpathSync(kelvo.ordner), 'Ablage');
mkdirSync(join(ablage, 'A'), { recursive: true });
mkdirSync(join(ablage, 'B'), { recursive: true });
const pdf = pdfBauen(SEITEN);
writeFileSync(join(ablage, 'gross.pdf'), pdf);
for (const o of ['A', 'B']) for (let i = 0; i < 5000; i++) writeFileSync(join(ablage, o, `datei${i}.txt`), String(i));

// The bare page: pdf.js from the same package, the PDF over loopback.
const pdfjs = join(wurzel, 'ui', 'node_modules', 'pdfjs-dist', 'build');
const BAR = `<!doctype html><meta charset="utf-8"><body style="margin:0"><script type="module">
import * as pdfjs from '/pdf.min.mjs';
pdfjs.GlobalWorkerOptions.workerSrc = '/pdf.worker.min.mjs';
window.pdfjs = pdfjs;
window.bereit = true;
</script>`;
const server = createServer((a, r) => {
  const typ = a.url.endsWith('.mjs') ? 'text/javascript' : a.url.endsWith('.pdf') ? 'application/pdf' : 'text/html; charset=utf-8';
  r.writeHead(200, { 'Content-Type': typ });
  if (a.url === '/gross.pdf') r.end(pdf);
  else if (a.url.endsWith('.mjs')) r.end(readFileSync(join(pdfjs, a.url.slice(1))));
  else r.end(BAR);
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const bar = `http://127.0.0.1:${server.address().port}/`;

const browser = await browserStarten();

async function barSeite() {
  const s = await (await browser.newContext({ viewport: { width: 1400, height: 1000 } })).newPage();
  await s.addInitScript(BLAU_WARTEN);
  await s.goto(bar);
  await s.waitForFunction(() => window.bereit);
  return s;
}

async function appSeite(ordner) {
  const s = await (await browser.newContext({ viewport: { width: 1400, height: 1000 } })).newPage();
  await s.addInitScript(BLAU_WARTEN);
  await s.addInitScript((p) => localStorage.setItem('tarvex.dateien.ordner', p), ordner);
  await s.goto(adresse.voll);
  await ersteinrichtungSchliessen(s);
  await s.locator('.leiste .kachel').filter({ hasText: 'Dateien' }).click();
  await s.locator('.fv-foot').waitFor();
  return s;
}

// 1. First drawn page, the bare page and the viewer in turns.
const bloss = [];
const imBetrachter = [];
{
  const b = await barSeite();
  const s = await appSeite(ablage);
  for (let i = 0; i < RUNDEN; i++) {
    bloss.push(await b.evaluate(async () => {
      const beginn = performance.now();
      const daten = new Uint8Array(await (await fetch('/gross.pdf')).arrayBuffer());
      const aufgabe = window.pdfjs.getDocument({ data: daten, useSystemFonts: false });
      const dok = await aufgabe.promise;
      const seite = await dok.getPage(1);
      const breite = 1400 - 28;
      const ansicht = seite.getViewport({ scale: breite / seite.getViewport({ scale: 1 }).width });
      const c = document.createElement('canvas');
      c.width = Math.floor(ansicht.width);
      c.height = Math.floor(ansicht.height);
      document.body.replaceChildren(c);
      seite.render({ canvas: c, viewport: ansicht });
      const ende = await window.__blauWarten(c);
      await aufgabe.destroy();
      return ende - beginn;
    }));
    const zeile = s.locator('.fv-row').filter({ hasText: 'gross.pdf' });
    await zeile.waitFor();
    imBetrachter.push(await zeile.evaluate(async (el) => {
      const beginn = performance.now();
      el.click();
      return (await window.__blauWarten('canvas[aria-label="gross.pdf, Seite 1"]')) - beginn;
    }));
    await s.keyboard.press('Escape');
    await s.getByRole('dialog', { name: 'gross.pdf' }).waitFor({ state: 'detached' });
  }
  await b.context().close();
  await s.context().close();
}

// 2. Scrolling to the end, and 3. printing it through the viewer.
let rollen;
let druckJetzt;
{
  const s = await appSeite(ablage);
  await s.locator('.fv-row').filter({ hasText: 'gross.pdf' }).click();
  await s.locator('.kp-pdf-leiste').filter({ hasText: `${SEITEN} Seiten` }).waitFor();
  await s.evaluate(() => {
    window.__lang = [];
    new PerformanceObserver((l) => window.__lang.push(...l.getEntries().map((e) => e.duration))).observe({ type: 'longtask', buffered: false });
  });
  rollen = await spitzeMessen(() => s.evaluate(async () => {
    const feld = document.querySelector('.kp-pdf-seiten');
    const beginn = performance.now();
    while (feld.scrollTop + feld.clientHeight < feld.scrollHeight - 2) {
      feld.scrollTop += feld.clientHeight;
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    }
    return { ms: performance.now() - beginn, lang: window.__lang };
  }));
  await s.evaluate(() => {
    window.__gedruckt = 0;
    window.print = () => { window.__gedruckt = document.querySelectorAll('[data-druckbogen] img').length; };
  });
  druckJetzt = await spitzeMessen(async () => {
    await s.getByRole('button', { name: /Drucken/ }).click();
    return warteBis(() => s.evaluate(() => window.__gedruckt), 'gedruckt', 600_000);
  });
  await s.context().close();
}

// 3. Printing as before: every page at 150 dpi in a canvas of its own until printing.
let druckVorher;
{
  const s = await barSeite();
  druckVorher = await spitzeMessen(() => s.evaluate(async () => {
    const daten = new Uint8Array(await (await fetch('/gross.pdf')).arrayBuffer());
    const aufgabe = window.pdfjs.getDocument({ data: daten, useSystemFonts: false });
    const dok = await aufgabe.promise;
    const bogen = document.createElement('div');
    document.body.replaceChildren(bogen);
    for (let n = 1; n <= dok.numPages; n++) {
      const seite = await dok.getPage(n);
      const ansicht = seite.getViewport({ scale: 150 / 72 });
      const c = document.createElement('canvas');
      c.width = Math.floor(ansicht.width);
      c.height = Math.floor(ansicht.height);
      await seite.render({ canvas: c, viewport: ansicht }).promise;
      bogen.append(c);
    }
    const n = bogen.children.length;
    await aufgabe.destroy();
    return n;
  }));
  await s.context().close();
}

// 4. A folder of 5,000 files: painted list beside the bare round trip.
const liste = [];
const rund = [];
{
  const s = await appSeite(ablage);
  for (let i = 0; i < RUNDEN; i++) {
    const o = i % 2 ? 'B' : 'A';
    rund.push(await s.evaluate(async (p) => {
      const beginn = performance.now();
      await window.__KELVO__.aufrufen('ordner_lesen', { pfad: p });
      return performance.now() - beginn;
    }, join(ablage, o)));
    const zeile = s.locator('.fv-row').filter({ hasText: new RegExp(`^${o}`) }).first();
    await zeile.waitFor();
    liste.push(await zeile.evaluate(async (el) => {
      const da = () => /5\.?000 Einträge/.test(document.querySelector('.fv-foot span')?.textContent ?? '') && document.querySelector('.fv-row') !== null;
      const beginn = performance.now();
      el.click();
      // Painted once a frame began with the list in the page, in the task after that frame: a
      // list that came between a frame and that task is not painted yet.
      for (;;) {
        const gemalt = await new Promise((r) => requestAnimationFrame(() => {
          const schon = da();
          setTimeout(() => r(schon), 0);
        }));
        if (gemalt) return performance.now() - beginn;
      }
    }));
    await s.getByRole('button', { name: 'Eine Ebene höher' }).click();
    await s.locator('.fv-row').filter({ hasText: 'gross.pdf' }).waitFor();
  }
  await s.context().close();
}

await browser.close();
server.close();
await kelvo.beenden();

const lang = rollen.ergebnis.lang;
console.log(`erste Seite im Betrachter: ${ms(median(imBetrachter))} · bloss pdf.js: ${ms(median(bloss))} · Verhältnis ${(median(imBetrachter) / median(bloss)).toFixed(2)} (Ziel ≤ 1,2)`);
console.log(`die erste PDF nach dem Start: ${ms(imBetrachter[0])} · bloss pdf.js (Median): ${ms(median(bloss))} · Verhältnis ${(imBetrachter[0] / median(bloss)).toFixed(2)} (Ziel ≤ 1,2)`);
console.log(`bis ans Ende gerollt: ${ms(rollen.ergebnis.ms)}, ${lang.length} lange Aufgaben (längste ${ms(Math.max(0, ...lang))}), Spitze ${mib(rollen.spitze)}`);
console.log(`Drucken, eine Seite nach der anderen: ${druckJetzt.ergebnis} Seiten, Spitze ${mib(druckJetzt.spitze)} · alle Leinwände behalten: ${druckVorher.ergebnis} Seiten, Spitze ${mib(druckVorher.spitze)}`);
console.log(`5.000 Dateien bis zur gemalten Liste: ${ms(median(liste))} · bloss ordner_lesen: ${ms(median(rund))} · Verhältnis ${(median(liste) / median(rund)).toFixed(2)} (Ziel ≤ 1,5)`);
