// Kel's desktop requests live: the model (npm @dwmkerr/mock-llm) answers
// with `desktop.*` tool calls, the main window carries them out in Chromium
// and reports each outcome; the outcomes are read where the page sends them
// and the conversation's notices back from `agent_stand`.
//   node e2e/auftraege.e2e.mjs <kelvo> <screenshot folder>
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Kelvo, browserStarten, ersteinrichtungSchliessen, gleich, lauf, mockLlmKelRegel, mockLlmStarten, sqliteAnfrage, warteBis, wartezeit } from './harness.mjs';

const [programm, bildordner] = process.argv.slice(2);

const SETZEN = 'Stell die Oberfläche hell.';
const WAEHLEN = 'Nimm zwei Dateien.';
const ABBRECHEN = 'Such eine Datei aus.';
const ERWEITERUNGEN = 'Zeig mir die Erweiterungen.';
// The second cycle of a job is told by the tool's name among its steps.
const schritt = (auftrag, werkzeug, argumente, antwort) => mockLlmKelRegel({ antwort: '', werkzeug, argumente: JSON.stringify(argumente) }, { auftrag })
  + mockLlmKelRegel({ antwort }, { auftrag, nach: werkzeug });
const mock = await mockLlmStarten(mockLlmKelRegel({ antwort: 'Gern.' })
  + schritt(SETZEN, 'desktop.set_preferences', { theme: 'light', density: 'weit' }, 'Ist hell.')
  + schritt(WAEHLEN, 'desktop.choose_file', {}, 'Beide übernommen.')
  + schritt(ABBRECHEN, 'desktop.choose_file', {}, 'Dann nicht.')
  + schritt(ERWEITERUNGEN, 'desktop.open_settings', { section: 'plugins' }, 'Da sind sie.'));

const kelvo = new Kelvo(programm);
const daten = join(kelvo.appdata, 'TARVEX');
const ablage = join(kelvo.ordner, 'ablage');
mkdirSync(ablage, { recursive: true });
writeFileSync(join(ablage, 'a.txt'), 'Erste Datei');
writeFileSync(join(ablage, 'b.txt'), 'Zweite Datei');

// A first start lays the data folder out; the model setting goes in between.
await kelvo.starten();
await kelvo.anhalten();
execFileSync('sqlite3', [join(daten, 'tarvex.db'),
  `INSERT OR REPLACE INTO meta(key,value) VALUES('llm_url','${mock.basis}'),('llm_modell','mock-modell')`]);
const adresse = await kelvo.starten();

const browser = await browserStarten();
const seite = await (await browser.newContext({ viewport: { width: 1400, height: 900 } })).newPage();
// What the page reports, and how often it asks the queue.
const ergebnisse = [];
let abfragen = 0;
let staende = 0;
// The picker starts in the test's folder; the accent is one of the user's.
await seite.addInitScript((ordner) => {
  localStorage.setItem('tarvex.anhang.ordner', ordner);
  localStorage.setItem('kp.akzent', 'rose');
}, ablage);
await seite.route('**/ipc/agent_desktop_complete', (r) => {
  ergebnisse.push(JSON.parse(r.request().postData()));
  return r.continue();
});
await seite.route('**/ipc/agent_desktop_requests', (r) => { abfragen += 1; return r.continue(); });
await seite.route('**/ipc/sync_stand', (r) => { staende += 1; return r.continue(); });
const senden = async (text, gespraech = 1) => gleich(JSON.parse(await kelvo.befehl('agent_senden', { text, gespraech })).conversationId, gespraech, `agent_senden ${text}`);
const ergebnis = (n) => warteBis(() => ergebnisse.length >= n && ergebnisse[n - 1], `Ergebnis ${n}: ${JSON.stringify(ergebnisse)}`, 90_000);
const hinweise = async (gespraech = 1) => JSON.stringify(JSON.parse(await kelvo.befehl('agent_stand', { gespraech, lean: false })).nachrichten);
const sql = (anfrage) => sqliteAnfrage(join(daten, 'mitarbeiter.db'), anfrage);
const waehler = () => seite.getByText('Dokument für Kel auswählen');

const schritte = [
  ['Hell und weit: Thema und Dichte wechseln, der Akzent bleibt, gemeldet wird {opened:true}', async () => {
    await seite.goto(adresse.voll);
    await ersteinrichtungSchliessen(seite);
    await senden(SETZEN);
    const e = await ergebnis(1);
    gleich(JSON.stringify(e.result), '{"opened":true}', 'Ergebnis');
    await warteBis(async () => (await seite.locator('html').getAttribute('data-theme')) === 'light', 'helles Thema');
    gleich(await seite.locator('html').getAttribute('data-dens'), 'weit', 'Dichte');
    gleich(await seite.locator('html').getAttribute('data-ac'), 'rose', 'Akzent');
    await warteBis(async () => (await hinweise()).includes('Ist hell.'), hinweise);
  }],
  ['Zwei gewählte Dateien werden in der gewählten Reihenfolge übernommen', async () => {
    await senden(WAEHLEN);
    await waehler().waitFor({ timeout: wartezeit(90_000) });
    await seite.getByRole('row', { name: /b\.txt/ }).click();
    await seite.getByRole('row', { name: /a\.txt/ }).click();
    await seite.getByRole('button', { name: 'Anhängen' }).click();
    const e = await ergebnis(2);
    gleich(e.result.importedDocuments?.length, 2, `übernommen: ${JSON.stringify(e.result)}`);
    await warteBis(async () => (await hinweise()).includes('2 ausgewählte Datei(en)'), hinweise);
    const namen = e.result.importedDocuments.map((id) => sql(`SELECT name FROM arbeitsdokumente WHERE id=${Number(id)}`));
    gleich(JSON.stringify(namen), '["b.txt","a.txt"]', 'Reihenfolge');
    await warteBis(async () => (await hinweise()).includes('Beide übernommen.'), hinweise);
  }],
  ['Solange der Dateiwähler offen ist, wird kein Auftrag abgeholt; geschlossen meldet er {cancelled:true}', async () => {
    // A conversation of its own: the other one's steps name the same tool.
    const zweites = JSON.parse(await kelvo.befehl('agent_gespraech_neu', { titel: 'Auswahl' }));
    const nummer = typeof zweites === 'number' ? zweites : zweites.id;
    await senden(ABBRECHEN, nummer);
    await waehler().waitFor({ timeout: wartezeit(90_000) });
    const vorher = abfragen;
    const bis = staende + 3;
    await warteBis(() => staende >= bis, 'drei Abfragen des Stands');
    gleich(abfragen, vorher, 'Abholungen bei offenem Wähler');
    await seite.keyboard.press('Escape');
    const e = await ergebnis(3);
    gleich(JSON.stringify(e.result), '{"cancelled":true}', 'Ergebnis');
    await warteBis(async () => (await hinweise(nummer)).includes('Auswahl abgebrochen'), () => hinweise(nummer));
    await warteBis(() => abfragen > vorher, 'Abholung danach');
    await warteBis(async () => (await hinweise(nummer)).includes('Dann nicht.'), () => hinweise(nummer));
  }],
  ['Die Einstellungen öffnen sich beim gewünschten Abschnitt', async () => {
    await senden(ERWEITERUNGEN);
    const e = await ergebnis(4);
    gleich(JSON.stringify(e.result), '{"opened":true}', 'Ergebnis');
    await seite.getByRole('navigation', { name: 'Einstellungen' }).getByRole('button', { name: 'Erweiterungen' }).and(seite.locator('[aria-current="page"]')).waitFor();
  }],
];

let gut = false;
try {
  gut = await lauf(schritte, { bildordner, seiteVon: () => seite });
} finally {
  await browser.close();
  await kelvo.beenden();
  await mock.beenden?.();
}
process.exit(gut ? 0 : 1);
