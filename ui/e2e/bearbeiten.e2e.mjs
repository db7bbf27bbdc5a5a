// The editor window in Chromium against the program in browser mode with the stand-in editor
// package installed: the window frames the editor page on the editor's own origin with the
// session's key, tries to register with the core through the page's office bridge (refused in a
// browser tab: office access is bound to the desktop editor window), takes the editor's
// messages only from its frame, and Ctrl+P prints through the editor, never the window.
//   node e2e/bearbeiten.e2e.mjs <kelvo> <screenshot folder>
import { join } from 'node:path';
import { Kelvo, browserStarten, gleich, lauf, warteBis } from './harness.mjs';
import { editorpaketBauen } from './editorpaket.mjs';

const [programm, bildordner] = process.argv.slice(2);
const BEREIT = 'Bereit. „Speichern“ legt die bearbeitete Fassung hier ab; anhängen kannst du sie danach.';

const kelvo = new Kelvo(programm);
const { archiv } = editorpaketBauen(kelvo);
await kelvo.starten();
await kelvo.paketEinspielen(archiv);
const adresse = await kelvo.neuStarten();
const ursprung = `http://editor.localhost:${adresse.port}`;
const sitzung = JSON.parse(await kelvo.befehl('bearbeitung_neu', { endung: 'xlsx', name: 'Quartal.xlsx' }));

const browser = await browserStarten();
const seite = await (await browser.newContext({ viewport: { width: 1280, height: 800 } })).newPage();
const befehle = [];
seite.on('request', (r) => {
  const m = /\/ipc\/([a-z_]+)/.exec(r.url());
  if (m) befehle.push(m[1]);
});
const antworten = [];
seite.on('response', async (r) => {
  if (r.url().includes('/ipc/agent_office_register')) antworten.push(await r.text().catch(() => ''));
});
const zeile = () => seite.locator('.ef-zeile').innerText();
const knopf = (name) => seite.getByRole('button', { name, exact: true });
const rahmen = () => seite.frameLocator('iframe.ef-rahmen');

const ok = await lauf([
  ['der Rahmen trägt Ursprung, Schlüssel und Namen; die Anmeldung aus einem Browsertab weist der Kern ab', async () => {
    await seite.goto(adresse.voll);
    await seite.goto(`${adresse.basis}/index.html?fenster=bearbeiten&schluessel=${sitzung.schluessel}`);
    const f = seite.locator('iframe.ef-rahmen');
    await f.waitFor();
    gleich(await f.getAttribute('src'), `${ursprung}/bearbeiten.html?schluessel=${sitzung.schluessel}&name=Quartal.xlsx`, 'Adresse');
    gleich(await f.getAttribute('title'), 'Quartal.xlsx', 'Rahmentitel');
    gleich(await seite.locator('.ef-name').innerText(), 'Quartal.xlsx', 'Kopf');
    gleich(await seite.title(), 'Quartal.xlsx – Fenra Kelvo', 'Fenstertitel');
    // The core binds office access to a desktop editor window; a browser tab is refused, and the
    // bridge then fetches no requests.
    await warteBis(() => antworten.length > 0, 'angemeldet');
    gleich(antworten[0].includes('Office-Zugriff ist an das zugehörige Editorfenster gebunden.'), true, `Anmeldung: ${antworten[0]}`);
    gleich(befehle.includes('agent_office_requests'), false, 'Aufträge trotz Abweisung abgeholt');
    gleich(await knopf('An neue Nachricht anhängen').isDisabled(), true, 'vor dem Speichern');
  }],
  ['Meldungen zählen nur aus dem eigenen Rahmen', async () => {
    gleich(await zeile(), 'Der Editor wird geladen …', 'Anfang');
    await seite.evaluate(() => window.postMessage({ quelle: 'tarvex-editor', art: 'offen' }, '*'));
    const innen = seite.frames().find((f) => f.url().startsWith(`${ursprung}/bearbeiten.html`));
    await innen.evaluate(() => parent.postMessage({ quelle: 'tarvex-editor', art: 'offen' }, '*'));
    await warteBis(async () => (await zeile()) === BEREIT, async () => `Status: ${await zeile()}`);
    await innen.evaluate(() => parent.postMessage({ quelle: 'tarvex-editor', art: 'gespeichert', groesse: 3072 }, '*'));
    await warteBis(async () => (await zeile()) === 'Gespeichert (3 KB).', async () => `Status: ${await zeile()}`);
    gleich(await knopf('An neue Nachricht anhängen').isDisabled(), false, 'gespeichert');
    gleich(await knopf('Als Antwort anhängen').isDisabled(), true, 'ohne Herkunftsmail');
    if (bildordner) await seite.screenshot({ path: join(bildordner, 'editorfenster.png') });
  }],
  ['Strg+P druckt über den Editor, nie das Fenster selbst', async () => {
    await seite.evaluate(() => {
      window.__gedruckt = 0;
      window.print = () => { window.__gedruckt += 1; };
    });
    await seite.locator('.ef-kopf').click({ position: { x: 5, y: 5 } });
    await seite.keyboard.press('Control+p');
    // The stand-in's PDF is a placeholder: the window's PDF loader refuses it, as the bar says.
    await warteBis(async () => (await zeile()).startsWith('Kel: '), async () => `Status: ${await zeile()}`);
    gleich(await seite.evaluate(() => window.__gedruckt), 0, 'das Fenster druckte');
    gleich(await rahmen().locator('body').count(), 1, 'Editor noch da');
  }],
], { bildordner, seiteVon: () => seite });

await browser.close();
await kelvo.beenden();
process.exit(ok ? 0 : 1);
