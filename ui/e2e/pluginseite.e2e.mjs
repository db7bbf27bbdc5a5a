// A plugin page in a real browser: served at its own origin, framed by a page of the main
// origin, its SDK posting requests to the parent and taking answers and the design only from
// there, and its own scripts kept off the network.
//   node e2e/pluginseite.e2e.mjs <kelvo> <screenshot folder>
import { createHash } from 'node:crypto';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Kelvo, browserStarten, gleich, lauf, warteBis } from './harness.mjs';

const [programm, bildordner] = process.argv.slice(2);
const kelvo = new Kelvo(programm);

// An installed plugin with one page, as the installation leaves it.
const dateien = {
  'index.html': '<!doctype html><html><head><title>P</title></head><body><p id=aus>…</p><p id=zwei>…</p><script src=app.js></script></body></html>',
  'app.js': [
    "const zeigen = (id, p) => p.then((w) => { document.getElementById(id).textContent = 'wert:' + JSON.stringify(w); },",
    "  (e) => { document.getElementById(id).textContent = 'fehler:' + e.message; });",
    "zeigen('aus', TARVEX.rufen('mail.ordner', { konto: 'a' }));",
    "zeigen('zwei', TARVEX.rufen('gibt.es.nicht'));",
    "fetch('/index.html').then(() => { document.body.dataset.netz = 'offen'; }, () => { document.body.dataset.netz = 'zu'; });",
  ].join('\n'),
};
const sha = (t) => createHash('sha256').update(t).digest('hex');
const version = join(kelvo.appdata, 'TARVEX', 'plugins', 'seiten', '1.0.0');
mkdirSync(version, { recursive: true });
let liste = '';
for (const [name, inhalt] of Object.entries(dateien)) {
  writeFileSync(join(version, name), inhalt);
  liste += `${sha(inhalt)}  ${name}\n`;
}
writeFileSync(join(version, 'dateien.sha256'), liste);
writeFileSync(join(version, 'plugin.json'), JSON.stringify({
  kennung: 'seiten', name: 'Seiten', fassung: '1.0.0', schema: 'plugseiten', einstieg: 'index.html', vertrag: 2,
  rechte: ['mail-lesen'], pruefsumme: `sha256:${sha(liste)}`,
  ui: { vertrag: 1, beitraege: [{ id: 'a', ort: 'sidebar', titel: 'Seiten', icon: 'stern', seite: 'index.html' }] },
}));
writeFileSync(join(kelvo.appdata, 'TARVEX', 'plugins', 'seiten', 'aktuell.txt'), '1.0.0\n');

const adresse = await kelvo.starten();
const browser = await browserStarten();
const kontext = await browser.newContext();
let seite;
const ursprung = `http://plugseiten.localhost:${adresse.port}`;

const schritte = [
  ['Gerahmt: Anfragen an das Hauptfenster, Antworten und Design nur von dort', async () => {
    seite = await kontext.newPage();
    await seite.goto(`${adresse.basis}/`);
    await seite.evaluate(({ ursprung, host }) => {
      window.anfragen = [];
      window.addEventListener('message', (e) => {
        if (e.origin !== ursprung || !e.data || e.data.tarvex !== 1) return;
        window.anfragen.push(e.data);
        const antwort = e.data.art === 'ansicht'
          ? { ok: true, wert: { art: 'tarvex-design', farben: { fg: 'rgb(255, 0, 0)', 'f-g': 'blue', bg0: 'kein' }, masse: { rowPy: '9px', sideW: '600px' }, theme: 'light' } }
          : e.data.name === 'mail.ordner' ? { ok: true, wert: { ordner: [e.data.argumente.konto] } } : { ok: false, fehler: 'Nein.' };
        e.source.postMessage({ tarvex: 1, marke: e.data.marke, ...antwort }, e.origin);
      });
      const f = document.createElement('iframe');
      f.id = 'plugin';
      f.setAttribute('sandbox', 'allow-scripts allow-same-origin');
      f.src = `${ursprung}/index.html?host=${encodeURIComponent(host)}&beitrag=a`;
      document.body.appendChild(f);
    }, { ursprung, host: adresse.basis });
    const rahmen = seite.frameLocator('#plugin');
    await warteBis(async () => (await rahmen.locator('#aus').innerText()) !== '…', 'Antwort im Rahmen');
    gleich(await rahmen.locator('#aus').innerText(), 'wert:{"ordner":["a"]}', 'Wert');
    await warteBis(async () => (await rahmen.locator('#zwei').innerText()) !== '…', 'Fehler im Rahmen');
    gleich(await rahmen.locator('#zwei').innerText(), 'fehler:Nein.', 'Fehler');
    const anfragen = await seite.evaluate(() => window.anfragen);
    const rufe = anfragen.filter((a) => a.art === 'rufen');
    gleich(JSON.stringify(rufe.map((a) => [a.name, a.argumente])), '[["mail.ordner",{"konto":"a"}],["gibt.es.nicht",{}]]', 'Rufe');
    if (!anfragen.some((a) => a.art === 'ansicht')) throw new Error('keine Ansicht erfragt');
    for (const a of anfragen) if (!/^[0-9a-f-]{36}$/.test(a.marke)) throw new Error(`Marke ${a.marke}`);
    const stil = await rahmen.locator('html').evaluate((h) => [h.style.getPropertyValue('--fg'), h.style.getPropertyValue('--f-g'),
      h.style.getPropertyValue('--bg0'), h.style.getPropertyValue('--rowPy'), h.style.getPropertyValue('--sideW'), h.style.colorScheme]);
    gleich(JSON.stringify(stil), '["rgb(255, 0, 0)","","","9px","","light"]', 'Design');
    await warteBis(async () => (await rahmen.locator('body').getAttribute('data-netz')) !== null, 'Netzversuch');
    gleich(await rahmen.locator('body').getAttribute('data-netz'), 'zu', 'fetch der Seite');
    gleich(await rahmen.locator('html').evaluate(() => Object.isFrozen(window.TARVEX) && window.TARVEX.version), 1, 'TARVEX');
  }],
  ['Ungerahmt: jede Anfrage scheitert', async () => {
    const direkt = await kontext.newPage();
    await direkt.goto(`${ursprung}/index.html`);
    await warteBis(async () => (await direkt.locator('#aus').innerText()) !== '…', 'Antwort');
    gleich(await direkt.locator('#aus').innerText(), 'fehler:Bitte in Fenra Kelvo öffnen.', 'ohne Rahmen');
    await direkt.close();
  }],
];

let gut = false;
try {
  gut = await lauf(schritte, { bildordner, seiteVon: () => seite });
} finally {
  await browser.close();
  await kelvo.beenden();
}
process.exit(gut ? 0 : 1);
