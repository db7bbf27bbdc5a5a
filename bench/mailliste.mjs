// Mail list benchmark against kelvo in browser mode with 50,000 seeded mails:
//   1. `messages_page` of 1,000 and 10,000 through the bridge (median) and its
//      JSON size, beside the same page query called directly
//      (kelvo_bench_mailliste), as a ratio;
//   2. the mail list with 1,000, 10,000 and 50,000 rows: time until the rows
//      are shown and scrolling (frame time p95, long tasks) beside a plain
//      DOM list of the same rows, as ratios.
//   node bench/mailliste.mjs <kelvo> <kelvo_testpostfach> [<kelvo_bench_mailliste>]
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { Kelvo, browserStarten } from '../ui/e2e/harness.mjs';

const [programm, saeen, direkt] = process.argv.slice(2);
const ANZAHL = 50_000;
const median = (w) => [...w].sort((a, b) => a - b)[Math.floor(w.length / 2)];
const f = (x) => x.toFixed(2);

const kelvo = new Kelvo(programm);
const db = join(kelvo.appdata, 'TARVEX');
execFileSync(saeen, [db, String(ANZAHL)], { stdio: 'ignore' });
const adresse = await kelvo.starten();
const browser = await browserStarten();
try {
  async function ipc(befehl, argumente) {
    const r = await fetch(`${adresse.basis}/ipc/${befehl}`, {
      method: 'POST',
      headers: { Authorization: `Bearer ${adresse.schluessel}`, 'X-Kelvo-Fenster': 'main', 'Content-Type': 'application/json' },
      body: JSON.stringify(argumente),
    });
    return r.text();
  }
  let direktMs = {};
  if (direkt) {
    const aus = JSON.parse(execFileSync(direkt, ['--benchmark_format=json'], { env: { ...process.env, KELVO_BENCH_DB: join(db, 'tarvex.db') } }));
    for (const b of aus.benchmarks) direktMs[b.name.split('/')[1]] = { ms: b.real_time, bytes: b.json_bytes };
  }
  console.log('messages_page (50.000 im Ordner)');
  for (const limit of [1000, 10000]) {
    const zeiten = [];
    let groesse = 0;
    for (let i = 0; i < 22; i++) {
      const t = performance.now();
      const text = await ipc('messages_page', { folder: 'INBOX', account: null, offset: 0, limit });
      if (i >= 2) zeiten.push(performance.now() - t);
      groesse = Buffer.byteLength(text);
    }
    const d = direktMs[String(limit)];
    console.log(`  ${limit}: Brücke ${f(median(zeiten))} ms, JSON ${groesse} Byte` +
      (d ? `; direkt ${f(d.ms)} ms, Verhältnis ${f(median(zeiten) / d.ms)}` : ''));
  }

  const seite = await (await browser.newContext({ viewport: { width: 1400, height: 900 } })).newPage();
  await seite.goto(adresse.voll);
  await seite.locator('.kp-zaehler').filter({ hasText: /^1\.000 von/ }).waitFor({ timeout: 60_000 });
  // Frame times and long tasks while the list scrolls from top to bottom in 40 steps.
  const scrollen = (auswahl) => seite.evaluate(async (sel) => {
    const el = document.querySelector(sel);
    const lang = [];
    const beob = new PerformanceObserver((l) => l.getEntries().forEach((e) => lang.push(e.duration)));
    beob.observe({ type: 'longtask', buffered: false });
    const rahmen = [];
    let zuletzt = performance.now();
    for (let i = 1; i <= 40; i++) {
      el.scrollTop = (el.scrollHeight * i) / 40;
      await new Promise((r) => requestAnimationFrame(r));
      const jetzt = performance.now();
      rahmen.push(jetzt - zuletzt);
      zuletzt = jetzt;
    }
    beob.disconnect();
    rahmen.sort((a, b) => a - b);
    return { p95: rahmen[Math.floor(rahmen.length * 0.95)], lang: lang.length };
  }, auswahl);
  const ebene = async (n) => {
    const t = performance.now();
    while ((await seite.locator('[data-mail-row]').count()) < n) {
      await seite.locator('.kp-mehr:not([disabled])').click({ timeout: 60_000 });
      await seite.waitForFunction((z) => document.querySelectorAll('[data-mail-row]').length >= z || !!document.querySelector('.kp-mehr:not([disabled])'), 0);
    }
    return performance.now() - t;
  };
  console.log('Nachrichtenliste neben einer schlichten DOM-Liste');
  for (const n of [1000, 10000, 50000]) {
    const laden = n === 1000 ? 0 : await ebene(n);
    const liste = await scrollen('.kp-listenkoerper');
    const schlicht = await seite.evaluate(async (anzahl) => {
      const rows = [...document.querySelectorAll('[data-mail-row]')].slice(0, anzahl).map((r) => r.innerText);
      const box = document.createElement('div');
      box.id = 'schlicht';
      box.style.cssText = 'position:fixed;inset:0;overflow:auto;background:#fff;z-index:99';
      const t = performance.now();
      for (const text of rows) {
        const d = document.createElement('div');
        d.style.cssText = 'height:66px;border-bottom:1px solid #ddd';
        d.textContent = text;
        box.append(d);
      }
      document.body.append(box);
      box.getBoundingClientRect();
      await new Promise((r) => requestAnimationFrame(r));
      return performance.now() - t;
    }, n);
    const schlichtScroll = await scrollen('#schlicht');
    await seite.evaluate(() => document.getElementById('schlicht').remove());
    console.log(`  ${n} Zeilen: nachladen ${f(laden)} ms; Scrollen p95 ${f(liste.p95)} ms (${liste.lang} lange Aufgaben) ` +
      `neben ${f(schlichtScroll.p95)} ms, Verhältnis ${f(liste.p95 / schlichtScroll.p95)}; schlichte Liste aufbauen ${f(schlicht)} ms`);
  }
} finally {
  await browser.close();
  await kelvo.beenden();
}
