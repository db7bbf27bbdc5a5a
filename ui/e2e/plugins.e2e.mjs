// Plugins in the main window live: a signed test package is installed through
// the program and taken up by a restart; its contributions show in the title
// bar, the rail and the settings, its pages speak the bridge by real window
// messages between origins, and a tool call that needs approval waits for the
// user's answer. Two packages on one origin and one of another UI contract,
// put into the data folder beside it, contribute nothing.
//   node e2e/plugins.e2e.mjs <kelvo> <screenshot folder>
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Kelvo, browserStarten, ersteinrichtungSchliessen, gleich, lauf, paketSignieren, warteBis } from './harness.mjs';

const [programm, bildordner] = process.argv.slice(2);
const wurzel = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const kelvo = new Kelvo(programm);
const werkstatt = join(kelvo.ordner, 'werkstatt');
const daten = join(kelvo.appdata, 'TARVEX');
const sha = (t) => createHash('sha256').update(t).digest('hex');

// The folder the plugin's file tool asks for.
const ablage = join(kelvo.ordner, 'ablage');
mkdirSync(ablage, { recursive: true });
writeFileSync(join(ablage, 'bericht.txt'), 'Bericht');

const beitrag = (id, ort, titel) => ({ id, ort, titel, icon: 'puzzle-piece', seite: 'seite.html' });
// Every page shows its tools, a request without a name and its context; the
// sidebar page asks for the folder on a click.
const SEITE = '<!doctype html><html><head><meta charset="utf-8"><title>Testplugin</title></head><body>'
  + '<p id="werkzeuge">…</p><p id="ohne">…</p><p id="kontext">…</p><button id="ordner">Ordner</button><p id="ordnerwert">…</p>'
  + '<script src="app.js"></script></body></html>';
const APP = [
  "const host = new URLSearchParams(location.search).get('host');",
  "const setzen = (id, t) => { document.getElementById(id).textContent = t; };",
  "const zeigen = (id, p) => p.then((w) => setzen(id, 'wert:' + JSON.stringify(w)), (e) => setzen(id, 'fehler:' + e.message));",
  "zeigen('werkzeuge', TARVEX.werkzeuge().then((l) => l.map((w) => w.name)));",
  "zeigen('kontext', TARVEX.kontext());",
  "const marke = crypto.randomUUID();",
  "addEventListener('message', (e) => { if (e.origin === host && e.data && e.data.marke === marke) setzen('ohne', JSON.stringify({ ok: e.data.ok, fehler: e.data.fehler })); });",
  "parent.postMessage({ tarvex: 1, marke, art: 'rufen' }, host);",
  `document.getElementById('ordner').onclick = () => zeigen('ordnerwert', TARVEX.rufen('dateien.ordner', { pfad: ${JSON.stringify(ablage)} }));`,
].join('\n');

function paketordner(ziel, manifest) {
  mkdirSync(ziel, { recursive: true });
  let liste = '';
  for (const [name, inhalt] of [['seite.html', SEITE], ['app.js', APP]]) {
    writeFileSync(join(ziel, name), inhalt);
    liste += `${sha(inhalt)}  ${name}\n`;
  }
  writeFileSync(join(ziel, 'dateien.sha256'), liste);
  writeFileSync(join(ziel, 'plugin.json'), JSON.stringify({ fassung: '1.0.0', einstieg: 'seite.html', vertrag: 2, lizenz: 'MIT', ...manifest, pruefsumme: `sha256:${sha(liste)}` }));
}

// The package to install: one contribution per place.
const quelle = join(werkstatt, 'testplugin');
paketordner(quelle, {
  kennung: 'testplugin', name: 'Testplugin', schema: 'plugtest', rechte: ['dateien-lesen', 'mail-lesen'],
  ui: { vertrag: 1, beitraege: [beitrag('knopf', 'werkzeugleiste', 'Knopf'), beitrag('leiste', 'sidebar', 'Leiste'),
    beitrag('mail', 'mail-kontext', 'Mailblick'), beitrag('einst', 'einstellungen', 'Einst')] },
});
const archiv = join(werkstatt, 'testplugin.zip');
execFileSync(join(wurzel, 'app', 'plugins', 'testdata', 'paket_bauen.py'), [archiv, quelle]);
paketSignieren(archiv, werkstatt, daten);

// Packages as an installation leaves them: two on one origin, one of UI contract 2.
for (const [kennung, name, schema, vertrag] of [['doppel-a', 'Doppel A', 'plugdoppelt', 1], ['doppel-b', 'Doppel B', 'plugdoppelt', 1], ['neuvertrag', 'Neuvertrag', 'plugneu', 2]]) {
  paketordner(join(daten, 'plugins', kennung, '1.0.0'), {
    kennung, name, schema, rechte: [], ui: { vertrag, beitraege: [beitrag('knopf', 'werkzeugleiste', 'Knopf'), beitrag('leiste', 'sidebar', 'Leiste')] },
  });
  writeFileSync(join(daten, 'plugins', kennung, 'aktuell.txt'), '1.0.0\n');
}

await kelvo.starten();
await kelvo.paketEinspielen(archiv);
const adresse = await kelvo.neuStarten();
const ursprung = `http://plugtest.localhost:${adresse.port}`;

const browser = await browserStarten();
const seite = await (await browser.newContext({ viewport: { width: 1400, height: 900 } })).newPage();
const rahmen = (titel) => seite.locator(`iframe[title="${titel}"]`);
const inhalt = (titel) => seite.frameLocator(`iframe[title="${titel}"]`);
const frameVon = async (titel) => (await rahmen(titel).elementHandle()).contentFrame();
const warteText = (titel, id, text) => warteBis(async () => (await inhalt(titel).locator(`#${id}`).innerText()) !== '…' || null, `${titel} #${id}`)
  .then(async () => gleich(await inhalt(titel).locator(`#${id}`).innerText(), text, `${titel} #${id}`));

const schritte = [
  ['Nur das eigene Paket trägt bei: Titelleiste und Leiste', async () => {
    await seite.goto(adresse.voll);
    await ersteinrichtungSchliessen(seite);
    await seite.getByRole('button', { name: 'Knopf · Testplugin' }).waitFor();
    await seite.getByRole('navigation', { name: 'Navigation' }).getByRole('button', { name: 'Leiste · Testplugin' }).waitFor();
    const fremde = await seite.locator('button[aria-label$=" · Doppel A"], button[aria-label$=" · Doppel B"], button[aria-label$=" · Neuvertrag"]').count();
    gleich(fremde, 0, 'Knöpfe der anderen Pakete');
    // Without the relay plugin the rail has no spam tile.
    gleich(await seite.getByRole('navigation', { name: 'Navigation' }).getByRole('button', { name: 'Spam' }).count(), 0, 'Spam-Kachel ohne Relay-Plugin');
  }],
  ['Der Knopf der Titelleiste öffnet die Seite im Bereich Plugin', async () => {
    await seite.getByRole('button', { name: 'Knopf · Testplugin' }).click();
    await rahmen('Knopf').waitFor();
    const src = await rahmen('Knopf').getAttribute('src');
    gleich(src, `${ursprung}/seite.html?host=${encodeURIComponent(adresse.basis)}&beitrag=knopf`, 'Adresse des Rahmens');
    gleich(await rahmen('Knopf').getAttribute('data-tarvex-plugin'), 'testplugin', 'Plugin des Rahmens');
  }],
  ['Die Seite der Leiste spricht über die Brücke: Werkzeuge, ein Ruf ohne Namen, kein Kontext', async () => {
    await seite.getByRole('button', { name: 'Leiste · Testplugin' }).click();
    await warteText('Leiste', 'ohne', '{"ok":false,"fehler":"Ohne Werkzeugnamen geht das nicht."}');
    await warteBis(async () => (await inhalt('Leiste').locator('#werkzeuge').innerText()).includes('"dateien.ordner"'), 'Werkzeugliste');
    await warteText('Leiste', 'kontext', 'wert:{}');
    const stil = await (await frameVon('Leiste')).evaluate(() => [getComputedStyle(document.documentElement).getPropertyValue('--fg') !== '', document.documentElement.style.colorScheme]);
    gleich(JSON.stringify(stil), '[true,"dark"]', 'Design im Rahmen');
  }],
  ['Ein Werkzeug mit Zustimmung: ein Klick daneben lehnt ab, „Zulassen“ führt aus', async () => {
    await inhalt('Leiste').locator('#ordner').click();
    const dialog = seite.getByRole('alertdialog', { name: 'Das braucht deine Zustimmung' });
    await dialog.waitFor();
    await dialog.getByText('Testplugin · dateien.ordner').waitFor();
    await seite.mouse.click(5, 5);
    await dialog.waitFor({ state: 'detached' });
    await warteBis(async () => (await inhalt('Leiste').locator('#ordnerwert').innerText()) !== '…', 'Antwort nach Ablehnen');
    const abgelehnt = await inhalt('Leiste').locator('#ordnerwert').innerText();
    gleich(abgelehnt.includes('bericht.txt'), false, `abgelehnt: ${abgelehnt}`);
    await inhalt('Leiste').locator('#ordner').click();
    await dialog.waitFor();
    await dialog.getByRole('button', { name: 'Zulassen' }).click();
    await warteBis(async () => (await inhalt('Leiste').locator('#ordnerwert').innerText()).includes('bericht.txt'), 'Ordnerinhalt nach Zulassen');
  }],
  ['Eine andere Erscheinung erreicht die Seite', async () => {
    await seite.getByRole('button', { name: 'Ansicht' }).click();
    await seite.getByRole('button', { name: 'Hell' }).click();
    const f = await frameVon('Leiste');
    await warteBis(async () => (await f.evaluate(() => document.documentElement.style.colorScheme)) === 'light', 'helles Design im Rahmen');
    await seite.getByRole('button', { name: 'Dunkel' }).click();
    await seite.keyboard.press('Escape');
  }],
  ['Ein Eintrag des Mailmenüs bringt die Nachricht als Kontext mit', async () => {
    await seite.evaluate(() => window.dispatchEvent(new CustomEvent('tarvex-plugin-oeffnen', { detail: { plugin: 'testplugin', beitrag: 'mail', kontext: { id: 'm1', konto: 'a@kelvo.test' } } })));
    await warteText('Mailblick', 'kontext', 'wert:{"id":"m1","konto":"a@kelvo.test"}');
  }],
  ['Die Einstellungsseite setzt ihre Höhe nur gültig und nur aus dem eigenen Rahmen', async () => {
    await seite.getByRole('button', { name: 'Einstellungen', exact: true }).click();
    await seite.getByRole('group', { name: 'Pakete' }).getByRole('button', { name: 'Einst' }).click();
    await rahmen('Einst').waitFor();
    const hoehe = () => rahmen('Einst').evaluate((f) => f.style.height);
    gleich(await hoehe(), '540px', 'Höhe am Anfang');
    const senden = (f, hoehen) => f.evaluate((h) => {
      const host = new URLSearchParams(location.search).get('host');
      for (const height of h) parent.postMessage({ art: 'tarvex-content-size', beitrag: 'einst', height }, host);
      // After the answer to a later request the reports before it were taken.
      return TARVEX.werkzeuge().then(() => true);
    }, hoehen);
    const eigen = await frameVon('Einst');
    await senden(eigen, [0, 200000, 'x']);
    gleich(await hoehe(), '540px', 'Höhe nach ungültigen Meldungen');
    // Another frame of the same origin on this page.
    await seite.evaluate(({ ursprung, host }) => {
      const f = document.createElement('iframe');
      f.title = 'Fremd';
      f.src = `${ursprung}/seite.html?host=${encodeURIComponent(host)}&beitrag=leiste`;
      document.body.appendChild(f);
    }, { ursprung, host: adresse.basis });
    await warteText('Fremd', 'kontext', 'wert:{}');
    await senden(await frameVon('Fremd'), [700]);
    gleich(await hoehe(), '540px', 'Höhe nach der Meldung eines anderen Rahmens');
    await senden(eigen, [812.5]);
    await warteBis(async () => (await hoehe()) === '813px', async () => `Höhe ${await hoehe()}`);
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
