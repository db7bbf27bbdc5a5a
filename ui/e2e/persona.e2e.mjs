// Kel's own window live: kelvo in browser mode on the seeding program's
// store, the persona window a second page of the same browser context.
// The conversation goes there with its texts, files and mail reference,
// the reference's mail opens from there in the main window, an open
// persona window keeps what it shows, docking back brings every
// composer text home, and the launcher's notification and badge follow
// a reply of the model (npm @dwmkerr/mock-llm).
//   node e2e/persona.e2e.mjs <kelvo> <screenshot folder> <seeding program>
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { Kelvo, antwortenAbwarten, browserStarten, ersteinrichtungSchliessen, gleich, lauf, mockLlmKelRegel, mockLlmStarten, sqliteAnfrage, warteBis, wartezeit } from './harness.mjs';

const [programm, bildordner, saeen] = process.argv.slice(2);

const mock = await mockLlmStarten(mockLlmKelRegel({ antwort: 'Es ist kurz nach neun.' }));

const kelvo = new Kelvo(programm);
const daten = join(kelvo.appdata, 'TARVEX');
execFileSync(saeen, [daten, '20'], { stdio: 'ignore' });
execFileSync('sqlite3', [join(daten, 'tarvex.db'),
  `INSERT OR REPLACE INTO meta(key,value) VALUES('llm_url','${mock.basis}'),('llm_modell','mock-modell')`]);
const adresse = await kelvo.starten();

const browser = await browserStarten();
const kontext = await browser.newContext({ viewport: { width: 1500, height: 950 } });
const seite = await kontext.newPage();
let fenster = null;
let neueSeiten = 0;
kontext.on('page', () => { neueSeiten += 1; });

const LANG = 'p'.repeat(4000);
const chat = (s) => s.getByRole('region', { name: 'Kel' });
const eingabe = (s) => chat(s).getByRole('textbox', { name: 'Nachricht an Kel' });
// The docked panel stays mounted while closed: its parts are read without the visibility filter.
const angedockt = {
  text: () => seite.locator('.ma-chat textarea').inputValue(),
  dateien: () => seite.locator('.ma-chat .ma-dateien li').allTextContents().then((t) => t.map((x) => x.trim())),
  bezug: () => seite.locator('.ma-chat .ma-mailbezug').count(),
  offen: () => seite.locator('.ma-chat').getAttribute('data-open'),
};
const knopf = () => seite.getByRole('button', { name: /^Kel-Chat öffnen/ });
const einfuegen = (s, text) => eingabe(s).evaluate((k, t) => {
  const d = new DataTransfer();
  d.setData('text/plain', t);
  k.dispatchEvent(new ClipboardEvent('paste', { clipboardData: d, bubbles: true, cancelable: true }));
}, text);
let betreff = '';
let zweites = 0;

async function allgemeinOeffnen(s) {
  const ziel = chat(s).getByRole('button', { name: 'Gespräch öffnen: Allgemein' });
  if (!(await ziel.isVisible())) await chat(s).getByRole('button', { name: 'Gespräche einblenden' }).click();
  await ziel.click();
}

const schritte = [
  ['Angedockt: zwei Gespräche, ein langer Text als Datei und die geöffnete Mail als Bezug', async () => {
    await seite.goto(adresse.voll);
    await ersteinrichtungSchliessen(seite);
    const zeile = seite.locator('[data-mail-row]').first();
    await zeile.waitFor();
    await zeile.click();
    betreff = (await seite.getByRole('article', { name: 'Nachricht' }).getByRole('heading').first().innerText()).trim();
    await knopf().click();
    await eingabe(seite).waitFor();
    await eingabe(seite).fill('Entwurf Allgemein');
    await chat(seite).getByRole('button', { name: 'Neues Gespräch beginnen' }).click();
    await warteBis(async () => (await eingabe(seite).inputValue()) === '', 'leere Eingabe im neuen Gespräch');
    zweites = Number(sqliteAnfrage(join(daten, 'mitarbeiter.db'), 'SELECT max(id) FROM gespraeche'));
    if (!(zweites > 1)) throw new Error(`kein zweites Gespräch: ${zweites}`);
    await einfuegen(seite, LANG);
    await chat(seite).getByText('Langer Text als Datei angehängt.').waitFor();
    await eingabe(seite).fill('Halb fertig');
    await chat(seite).getByRole('button', { name: 'Hinzufügen' }).click();
    await chat(seite).getByRole('menuitem', { name: 'Geöffnete Mail einbeziehen' }).click();
    await chat(seite).getByRole('button', { name: `Diese Mail öffnen: ${betreff}` }).waitFor();
  }],
  ['Übergabe an das noch geschlossene Kel-Fenster bringt Text, Datei und Bezug mit', async () => {
    [fenster] = await Promise.all([
      kontext.waitForEvent('page'),
      chat(seite).getByRole('button', { name: 'Kel in eigenem Fenster öffnen' }).click(),
    ]);
    await warteBis(async () => (await eingabe(fenster).inputValue().catch(() => '')) === 'Halb fertig', 'Text im Kel-Fenster');
    gleich(await fenster.evaluate(() => new URLSearchParams(location.search).get('fenster')), 'kel', 'Fensterart');
    gleich(await chat(fenster).locator('.ma-dateien li').count(), 1, 'Dateien im Kel-Fenster');
    await chat(fenster).getByText('Eingefügter Text.txt').waitFor();
    await chat(fenster).getByRole('button', { name: `Diese Mail öffnen: ${betreff}` }).waitFor();
    await warteBis(async () => (await angedockt.offen()) === 'false', 'angedockter Chat zu');
    gleich(await eingabe(fenster).evaluate((k) => document.activeElement === k), true, 'Fokus in der Eingabe');
    // Escape in the persona window closes nothing.
    await eingabe(fenster).press('Escape');
    gleich(await chat(fenster).getAttribute('data-open'), 'true', 'Kel-Fenster nach Escape');
    gleich(fenster.isClosed(), false, 'Kel-Fenster geschlossen');
  }],
  ['Die Mail des Bezugs öffnet sich aus dem Kel-Fenster im Hauptfenster', async () => {
    const ueberschrift = seite.getByRole('article', { name: 'Nachricht' }).getByRole('heading').first();
    await seite.locator('[data-mail-row]').nth(1).click();
    await warteBis(async () => (await ueberschrift.innerText()).trim() !== betreff, 'andere Mail im Hauptfenster');
    await chat(fenster).getByRole('button', { name: `Diese Mail öffnen: ${betreff}` }).click();
    await warteBis(async () => (await ueberschrift.innerText()).trim() === betreff, async () => `Mail im Hauptfenster: ${await ueberschrift.innerText()}`);
  }],
  ['Mit offenem Kel-Fenster wird nichts übergeben, und das angedockte verliert nichts', async () => {
    const vorher = neueSeiten;
    await eingabe(fenster).fill('Halb fertig, im Fenster weiter');
    const uebergaben = antwortenAbwarten(fenster, 'kel_window_transfer', 3);
    const antwort = await seite.evaluate(() => window.__KELVO__.aufrufen('kel_window_open', {
      payload: { conversationId: 1, draft: 'Fremder Text', drafts: {}, textFiles: {}, context: null },
    }));
    gleich(antwort, null, 'kel_window_open');
    // Three rounds of the window's hand-over poll.
    await uebergaben;
    gleich(neueSeiten, vorher, 'neue Seiten');
    gleich(await eingabe(fenster).inputValue(), 'Halb fertig, im Fenster weiter', 'Text im Kel-Fenster');
    gleich(await chat(fenster).locator('.ma-dateien li').count(), 1, 'Dateien im Kel-Fenster');
    gleich(await angedockt.text(), 'Halb fertig', 'Text im angedockten Chat');
    gleich(JSON.stringify(await angedockt.dateien()), JSON.stringify(['Eingefügter Text.txt 4 KB']), 'Dateien im angedockten Chat');
    gleich(await angedockt.bezug(), 1, 'Bezug im angedockten Chat');
    // The launcher raises the open window instead of the docked panel.
    const fokus = antwortenAbwarten(seite, 'kel_window_focus', 1);
    await knopf().click();
    await fokus;
    // The answer's state change paints in the next frames.
    await seite.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    gleich(await angedockt.offen(), 'false', 'angedockter Chat nach dem Knopf');
  }],
  ['Andocken bringt alle Texte zurück', async () => {
    await allgemeinOeffnen(fenster);
    await warteBis(async () => (await eingabe(fenster).inputValue()) === 'Entwurf Allgemein', 'übergebener Entwurf des Allgemeinen Gesprächs');
    await eingabe(fenster).fill('Entwurf Allgemein, im Fenster ergänzt');
    // As the launcher does with a notification of the other conversation.
    await seite.evaluate((g) => window.dispatchEvent(new CustomEvent('kelvo-chat-oeffnen', { detail: { gespraech: g } })), zweites);
    await warteBis(async () => (await eingabe(fenster).inputValue()) === 'Halb fertig, im Fenster weiter', 'Text des zweiten Gesprächs im Kel-Fenster');
    gleich(await chat(fenster).locator('.ma-dateien li').count(), 1, 'Dateien nach dem Wechsel');
    gleich(await angedockt.offen(), 'false', 'angedockter Chat');
    const zu = fenster.waitForEvent('close');
    await chat(fenster).getByRole('button', { name: 'In Kelvo andocken' }).click();
    await zu;
    await warteBis(async () => (await angedockt.offen()) === 'true', 'angedockter Chat offen');
    await warteBis(async () => (await eingabe(seite).inputValue()) === 'Halb fertig, im Fenster weiter', 'zurückgegebener Text');
    gleich(JSON.stringify(await angedockt.dateien()), JSON.stringify(['Eingefügter Text.txt 4 KB']), 'zurückgegebene Dateien');
    await allgemeinOeffnen(seite);
    await warteBis(async () => (await eingabe(seite).inputValue()) === 'Entwurf Allgemein, im Fenster ergänzt', 'zurückgegebener Entwurf');
  }],
  ['Eine weggeklickte Meldung kommt nicht wieder; mit offenem Chat kein Abzeichen', async () => {
    await eingabe(seite).press('Escape');
    await warteBis(async () => (await angedockt.offen()) === 'false', 'Chat geschlossen');
    gleich(await kelvo.befehl('agent_senden', { text: 'Wie spät ist es?', gespraech: 1 }), '{"awaitingTopic":false,"conversationId":1}', 'agent_senden');
    const blase = seite.getByRole('status').filter({ hasText: 'Es ist kurz nach neun.' });
    await blase.waitFor({ timeout: wartezeit(60_000) });
    await seite.getByRole('button', { name: 'Kel-Chat öffnen, 1 neuer Hinweis' }).waitFor();
    await seite.getByRole('button', { name: 'Meldung ausblenden' }).click();
    await blase.waitFor({ state: 'detached' });
    // Past the closed panel's next state.
    await antwortenAbwarten(seite, 'agent_stand');
    gleich(await blase.count(), 0, 'Meldung nach dem nächsten Stand');
    gleich(await seite.locator('.ma-chatknopf .ma-abzeichen').innerText(), '1', 'Abzeichen bei geschlossenem Chat');
    await knopf().click();
    await warteBis(async () => (await angedockt.offen()) === 'true', 'Chat offen');
    await chat(seite).getByText('Es ist kurz nach neun.').waitFor();
    await seite.getByRole('button', { name: 'Kel-Chat öffnen', exact: true }).waitFor();
    gleich(await seite.locator('.ma-chatknopf .ma-abzeichen').count(), 0, 'Abzeichen bei offenem Chat');
    gleich(await blase.count(), 0, 'Meldung bei offenem Chat');
  }],
];

const gut = await lauf(schritte, { bildordner, seiteVon: () => (fenster && !fenster.isClosed() ? fenster : seite) });
await browser.close();
await kelvo.beenden();
await mock.beenden();
process.exit(gut ? 0 : 1);
