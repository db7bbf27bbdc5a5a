// The chat panel and the overview as the program serves them, in Chromium: a document
// imported into the conversation shows in the panel's document list, with its save button;
// "Übersicht" in the search palette opens the overview; once the overview has something (a
// failed background job), the rail shows its tile, which opens it.
//   node e2e/chatbereich.e2e.mjs <kelvo> <screenshot folder>
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Kelvo, browserStarten, ersteinrichtungSchliessen, gleich, lauf, sqliteAnfrage, warteBis, wartezeit } from './harness.mjs';

const [programm, bildordner] = process.argv.slice(2);

const kelvo = new Kelvo(programm);
await kelvo.starten();
const daten = join(kelvo.appdata, 'TARVEX');
const sql = (anfrage) => sqliteAnfrage(join(daten, 'mitarbeiter.db'), anfrage);
// The co-worker lays its database out after the address line.
await warteBis(() => existsSync(join(daten, 'mitarbeiter.db'))
  && sql("SELECT count(*) FROM sqlite_master WHERE name='gespraeche'") === '1'
  && sql('SELECT count(*) FROM gespraeche') === '1', 'mitarbeiter.db angelegt');
const ablage = join(kelvo.ordner, 'ablage');
mkdirSync(ablage, { recursive: true });
writeFileSync(join(ablage, 'Angebot.txt'), 'Angebot über 1.200 €');
gleich(await kelvo.befehl('agent_dokument_importieren', { gespraech: 1, pfad: join(ablage, 'Angebot.txt') }), '1', 'importiert');
const adresse = kelvo.adresse;

const browser = await browserStarten();
const seite = await (await browser.newContext({ viewport: { width: 1500, height: 950 } })).newPage();
const chat = () => seite.getByRole('region', { name: 'Kel' });
const kachel = () => seite.getByRole('navigation', { name: 'Navigation' }).getByRole('button', { name: /^Kel-Übersicht/ });
const uebersichtOffen = () => seite.getByRole('tablist', { name: 'Abschnitte der Übersicht' }).waitFor({ timeout: wartezeit(30_000) });

const ok = await lauf([
  ['Das importierte Dokument steht in der Liste des Chats', async () => {
    await seite.goto(adresse.voll);
    await ersteinrichtungSchliessen(seite);
    await seite.getByRole('button', { name: /^Kel-Chat öffnen/ }).click();
    const liste = chat().getByRole('region', { name: 'Dokumente und Arbeitspläne' });
    await liste.getByText('Angebot.txt', { exact: true }).waitFor({ timeout: wartezeit(30_000) });
    await liste.getByRole('button', { name: 'Datei speichern' }).waitFor();
    if (bildordner) await seite.screenshot({ path: join(bildordner, 'chat-dokumente.png') });
  }],
  ['"Übersicht" in der Suchpalette öffnet die Übersicht', async () => {
    await seite.getByRole('button', { name: /Suchen oder Befehl eingeben/ }).click();
    const palette = seite.getByRole('dialog', { name: 'Suche' });
    await palette.getByRole('textbox', { name: 'Suchbegriff' }).fill('über');
    await palette.getByRole('region', { name: 'Befehle' }).getByRole('button', { name: 'Übersicht' }).click();
    await palette.waitFor({ state: 'detached' });
    await uebersichtOffen();
  }],
  ['Mit Inhalt zeigt die Leiste die Kachel, sie öffnet die Übersicht', async () => {
    sql(`INSERT INTO arbeit(art,inhalt,status,zeit,gespraech) VALUES('ereignis','{"failure":{"message":"IMAP nicht erreichbar"}}','fehler',${Date.now()},1)`);
    // A fresh page asks at once; the running one would within its 30 s.
    await seite.reload();
    await ersteinrichtungSchliessen(seite);
    await kachel().waitFor({ timeout: wartezeit(60_000) });
    await kachel().click();
    await uebersichtOffen();
    await seite.getByText('IMAP nicht erreichbar').first().waitFor();
    if (bildordner) await seite.screenshot({ path: join(bildordner, 'uebersicht-kachel.png') });
  }],
], { bildordner, seiteVon: () => seite });

await browser.close();
await kelvo.beenden();
process.exit(ok ? 0 : 1);
