// Interface benchmark, one Chromium run against kelvo in browser mode:
//   1. `sync_stand` through the bridge (p50, p99) beside fetching the page's
//      own HTML from the same server (the asset server sends whole files, so
//      the reference is the smallest file it serves; both sizes printed), as
//      a ratio;
//   2. first render of the main window in sample mode beside a page with an
//      empty React root, as a ratio;
//   3. CPU time of kelvo and of the page over 60 s of the main window's polling.
//   node bench/oberflaeche.mjs <kelvo>   (KELVO_BENCH_SEKUNDEN shortens step 3)
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Kelvo, browserStarten, cpuSekunden } from '../ui/e2e/harness.mjs';

const wurzel = join(dirname(fileURLToPath(import.meta.url)), '..');
const ausUi = createRequire(join(wurzel, 'ui', 'package.json'));
const RUFE = 2000;
const RUNDEN = 15;
const SEKUNDEN = Number(process.env.KELVO_BENCH_SEKUNDEN || 60);

function quantil(werte, q) {
  const s = [...werte].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(q * s.length))];
}
const ms = (x) => `${x.toFixed(3)} ms`;

// The comparison page: React with an empty root, bundled like the interface.
async function leereSeite() {
  const esbuild = ausUi('esbuild');
  const ergebnis = await esbuild.build({
    stdin: {
      contents: "import { createRoot } from 'react-dom/client'; import { createElement } from 'react';" +
        "createRoot(document.getElementById('root')).render(createElement('div', { id: 'leer' }));",
      resolveDir: join(wurzel, 'ui'),
    },
    bundle: true, minify: true, format: 'esm', write: false, define: { 'process.env.NODE_ENV': '"production"' },
  });
  return ergebnis.outputFiles[0].text;
}

const kelvo = new Kelvo(process.argv[2]);
const adresse = await kelvo.starten();
const browser = await browserStarten();
try {
  const kontext = await browser.newContext();
  const seite = await kontext.newPage();

  // 1. The bridge against one byte of a static file.
  await seite.goto(adresse.voll);
  await seite.getByTestId('statuszeile').waitFor();
  const zeiten = await seite.evaluate(async ({ n }) => {
    const b = window.__KELVO__;
    const bruecke = [];
    const datei = [];
    const antwort = JSON.stringify(await b.aufrufen('sync_stand')).length;
    const seite = (await (await fetch('/', { cache: 'no-store' })).arrayBuffer()).byteLength;
    for (let i = 0; i < 50; i++) await b.aufrufen('sync_stand');
    for (let i = 0; i < n; i++) {
      let t = performance.now();
      await b.aufrufen('sync_stand');
      bruecke.push(performance.now() - t);
      t = performance.now();
      const r = await fetch('/', { cache: 'no-store' });
      await r.arrayBuffer();
      datei.push(performance.now() - t);
    }
    return { bruecke, datei, antwort, seite };
  }, { n: RUFE });
  const b50 = quantil(zeiten.bruecke, 0.5);
  const b99 = quantil(zeiten.bruecke, 0.99);
  const d50 = quantil(zeiten.datei, 0.5);
  const d99 = quantil(zeiten.datei, 0.99);
  console.log(`sync_stand über die Brücke (${RUFE} Rufe, ${zeiten.antwort} Bytes JSON): p50 ${ms(b50)}, p99 ${ms(b99)}`);
  console.log(`die Seite selbst (${zeiten.seite} Bytes HTML):     p50 ${ms(d50)}, p99 ${ms(d99)}`);
  console.log(`Verhältnis Brücke / Datei:            p50 ${(b50 / d50).toFixed(2)}, p99 ${(b99 / d99).toFixed(2)}`);

  // 2. First render in sample mode against an empty React root.
  const leer = await leereSeite();
  await kontext.route(`${adresse.basis}/__vergleich/**`, (r) => r.request().url().endsWith('.js')
    ? r.fulfill({ contentType: 'text/javascript', body: leer })
    : r.fulfill({ contentType: 'text/html', body: '<!doctype html><html lang="de"><body><div id="root"></div><script type="module" src="./leer.js"></script></body></html>' }));
  const erstesBild = async (url, auswahl) => {
    const s = await kontext.newPage();
    await s.goto(url, { waitUntil: 'commit' });
    await s.waitForSelector(auswahl, { state: 'attached' });
    const t = await s.evaluate(() => performance.now());
    await s.close();
    return t;
  };
  const haupt = [];
  const react = [];
  for (let i = 0; i < RUNDEN; i++) {
    haupt.push(await erstesBild(`${adresse.basis}/`, '[data-testid="statuszeile"]'));
    react.push(await erstesBild(`${adresse.basis}/__vergleich/leer.html`, '#leer'));
  }
  const h = quantil(haupt, 0.5);
  const r = quantil(react, 0.5);
  console.log(`erstes Bild Hauptfenster (Attrappen): ${ms(h)} (Median von ${RUNDEN})`);
  console.log(`erstes Bild leere React-Wurzel:       ${ms(r)}`);
  console.log(`Verhältnis:                            ${(h / r).toFixed(2)}`);

  // 3. CPU over the main window's polling, with no other page open.
  await seite.close();
  const live = await kontext.newPage();
  const cdp = await kontext.newCDPSession(live);
  await cdp.send('Performance.enable');
  await live.goto(adresse.voll);
  await live.getByTestId('statuszeile').waitFor();
  await live.waitForTimeout(2000);
  const metrik = async () => Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
  const vorher = await metrik();
  const kernVorher = cpuSekunden(kelvo.prozess.pid);
  await live.waitForTimeout(SEKUNDEN * 1000);
  const nachher = await metrik();
  const kern = cpuSekunden(kelvo.prozess.pid) - kernVorher;
  console.log(`CPU über ${SEKUNDEN} s Hauptfenster: kelvo ${kern.toFixed(2)} s, Seite ${(nachher.TaskDuration - vorher.TaskDuration).toFixed(2)} s ` +
    `(davon Skript ${(nachher.ScriptDuration - vorher.ScriptDuration).toFixed(2)} s)`);
} finally {
  await browser.close();
  await kelvo.beenden();
}
