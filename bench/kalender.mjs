// Calendar benchmark against kelvo in browser mode with 5,000 events seeded
// in March 2025 (100 daily series with their occurrences, single events for
// the rest):
//   1. `termine` for the loaded range through the bridge (median) and its
//      JSON size, beside the same query called directly
//      (kelvo_bench_kalender_termine), as ratios;
//   2. from the answer to the painted month grid, and paging between months
//      (frame time p95, long tasks), beside a plain DOM list of the same
//      5,000 titles; the busiest week's time grid likewise;
//   3. the `termin_holen` calls of the view: one per series master, none per
//      occurrence.
//   node bench/kalender.mjs <kelvo> <kelvo_testpostfach> [<kelvo_bench_kalender_termine>]
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { Kelvo, browserStarten, direktMessen, schlichteListe, median, wiederholtMessen } from '../ui/e2e/harness.mjs';

const [programm, saeen, direkt] = process.argv.slice(2);
const ANZAHL = 5_000;
const SERIEN = 100;
const VON = 1740355200000; // 2025-02-24 00:00 UTC
const BIS = 1743984000000; // 2025-04-07 00:00 UTC
const f = (x) => x.toFixed(2);

process.env.TZ = 'Europe/Berlin';
const kelvo = new Kelvo(programm);
const db = join(kelvo.appdata, 'TARVEX');
execFileSync(saeen, [db, '100', String(ANZAHL)], { stdio: 'ignore' });
const adresse = await kelvo.starten();
const browser = await browserStarten();
try {
  const ipc = (befehl, argumente) => kelvo.befehl(befehl, argumente);

  const direktMs = direktMessen(direkt, db);
  const { zeiten, letzte: text } =
    await wiederholtMessen(() => ipc('termine', { vonMs: VON, bisMs: BIS, konto: null }), 20);
  const termine = JSON.parse(text);
  console.log(`termine (${termine.length} im geladenen Bereich)`);
  const abfrage = direktMs.Abfrage;
  const mitJson = direktMs.AbfrageMitJson;
  console.log(`  Brücke ${f(median(zeiten))} ms, JSON ${Buffer.byteLength(text)} Byte` +
    (abfrage ? `; store_list_termine_in_range direkt ${f(abfrage.ms)} ms, Verhältnis ${f(median(zeiten) / abfrage.ms)}` : '') +
    (mitJson ? `; mit Datensätzen und JSON ${f(mitJson.ms)} ms (${mitJson.bytes} Byte), Verhältnis ${f(median(zeiten) / mitJson.ms)}` : ''));

  // The busiest week (Monday to Monday, local) of the seeded month.
  const wochen = new Map();
  for (const t of termine) {
    const d = new Date(t.beginnMs);
    d.setHours(0, 0, 0, 0);
    d.setDate(d.getDate() - ((d.getDay() + 6) % 7));
    wochen.set(d.getTime(), (wochen.get(d.getTime()) ?? 0) + 1);
  }
  const [montag, inWoche] = [...wochen].sort((a, b) => b[1] - a[1])[0];

  // The steps are handed to the page as text, which its policy would refuse to compile.
  const kontext = await browser.newContext({ viewport: { width: 1440, height: 900 }, timezoneId: 'Europe/Berlin', bypassCSP: true });
  const seite = await kontext.newPage();
  // Every command the page sends (POST /ipc/<name>), counted by name.
  const befehle = {};
  seite.on('request', (r) => {
    const name = /\/ipc\/([a-z_]+)$/.exec(new URL(r.url()).pathname)?.[1];
    if (name) befehle[name] = (befehle[name] ?? 0) + 1;
  });
  await seite.clock.setFixedTime(new Date(2025, 2, 17, 10));
  await seite.goto(adresse.voll);
  await seite.getByTestId('statuszeile').waitFor();

  // Frame times and long tasks while `schritt` runs `mal` times.
  const messen = (mal, schritt) => seite.evaluate(async ([n, s]) => {
    const lang = [];
    const beob = new PerformanceObserver((l) => l.getEntries().forEach((e) => lang.push(e.duration)));
    beob.observe({ type: 'longtask', buffered: false });
    const rahmen = [];
    const tun = new Function(`return (${s})`)();
    for (let i = 0; i < n; i++) {
      const t = performance.now();
      await tun(i);
      rahmen.push(performance.now() - t);
    }
    beob.disconnect();
    rahmen.sort((a, b) => a - b);
    return { p95: rahmen[Math.floor(rahmen.length * 0.95)], median: rahmen[Math.floor(rahmen.length / 2)], lang: lang.length };
  }, [mal, schritt.toString()]);
  // The plain list of the same titles, once to warm up, then measured.
  const schlicht = async (titel) => {
    const ms = await schlichteListe(seite, titel, 18);
    await seite.evaluate(() => document.getElementById('schlicht').remove());
    return ms;
  };

  // From the click on the calendar until the grid shows its chips.
  const erstesBild = await seite.evaluate(async () => {
    const kachel = [...document.querySelectorAll('.leiste .kachel')].find((e) => e.textContent.includes('Kalender'));
    const t = performance.now();
    kachel.click();
    while (!document.querySelector('.cal-monat [data-calendar-event-row]')) await new Promise((r) => requestAnimationFrame(r));
    return performance.now() - t;
  });
  await seite.waitForTimeout(2000);
  const titelMonat = termine.map((t) => t.titel);
  await schlicht(titelMonat);
  const schlichtMonat = await schlicht(titelMonat);
  // One month on and back, each until its grid shows chips again.
  const blaettern = async (i) => {
    const knopf = [...document.querySelectorAll('button')].find((b) => b.getAttribute('aria-label') === (i % 2 ? 'Zurück' : 'Weiter'));
    const vorher = document.querySelector('[data-testid="kalendertitel"]').textContent;
    knopf.click();
    while (document.querySelector('[data-testid="kalendertitel"]').textContent === vorher) await new Promise((r) => requestAnimationFrame(r));
    if (i % 2) while (!document.querySelector('.cal-monat [data-calendar-event-row]')) await new Promise((r) => requestAnimationFrame(r));
    await new Promise((r) => requestAnimationFrame(r));
  };
  await messen(2, blaettern);
  const monat = await messen(20, blaettern);
  console.log('Monatsraster neben einer schlichten DOM-Liste derselben 5.000 Titel');
  console.log(`  Kalender geöffnet bis zum gemalten Raster ${f(erstesBild)} ms neben der schlichten Liste ${f(schlichtMonat)} ms, Verhältnis ${f(erstesBild / schlichtMonat)}`);
  console.log(`  Blättern: Median ${f(monat.median)} ms, p95 ${f(monat.p95)} ms, ${monat.lang} lange Aufgaben`);

  // The busiest week: its grid from the click on the week number.
  const woche = await seite.evaluate(async (mo) => {
    const kw = [...document.querySelectorAll('.cal-woche')].find((w) => w.querySelector(`.cal-zelle[data-tag="${mo}"]`))?.querySelector('.cal-kw');
    const t = performance.now();
    kw.click();
    while (!document.querySelector('.cal-wochenraster .cal-block')) await new Promise((r) => requestAnimationFrame(r));
    return performance.now() - t;
  }, montag);
  const titelWoche = termine.filter((t) => t.beginnMs >= montag && t.beginnMs < montag + 7 * 86_400_000).map((t) => t.titel);
  await schlicht(titelWoche);
  const schlichtWoche = await schlicht(titelWoche);
  const wochenBlaettern = await messen(20, async (i) => {
    const knopf = [...document.querySelectorAll('button')].find((b) => b.getAttribute('aria-label') === (i % 2 ? 'Zurück' : 'Weiter'));
    const vorher = document.querySelector('[data-testid="kalendertitel"]').textContent;
    knopf.click();
    while (document.querySelector('[data-testid="kalendertitel"]').textContent === vorher) await new Promise((r) => requestAnimationFrame(r));
    while (!document.querySelector('.cal-wochenraster .cal-block')) await new Promise((r) => requestAnimationFrame(r));
    await new Promise((r) => requestAnimationFrame(r));
  });
  console.log(`Wochenraster der vollsten Woche (${inWoche} Termine)`);
  console.log(`  vom Klick bis zum gemalten Raster ${f(woche)} ms neben der schlichten Liste ${f(schlichtWoche)} ms, Verhältnis ${f(woche / schlichtWoche)}`);
  console.log(`  Blättern: Median ${f(wochenBlaettern.median)} ms, p95 ${f(wochenBlaettern.p95)} ms, ${wochenBlaettern.lang} lange Aufgaben`);

  console.log(`termin_holen: ${befehle.termin_holen ?? 0} Aufrufe bei ${SERIEN} Reihen (eins je Reihe, keins je Vorkommen)`);
} finally {
  await browser.close();
  await kelvo.beenden();
}
