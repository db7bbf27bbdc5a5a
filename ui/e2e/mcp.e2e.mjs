// MCP access and approvals live: kelvo in browser mode inside a private
// network namespace (the server's port 38473 is fixed) with a throw-away
// credential store; outside AI programs are the MCP SDK's own clients
// (shell/mcp/testdata/mcp_senden.mjs), each a process of its own.
//   node e2e/mcp.e2e.mjs <kelvo> <screenshot folder>
import { execFileSync, spawn } from 'node:child_process';
import { createServer } from 'node:net';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { abschnittOeffnen } from './abschnitt.mjs';
import { Kelvo, browserStarten, ersteinrichtungSchliessen, gleich, imPrivatenNetz, lauf, schluesselbundStarten, stilUndVariable, warteBis } from './harness.mjs';

imPrivatenNetz(import.meta.url);

const [programm, bildordner] = process.argv.slice(2);
const wurzel = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const SDK = join(wurzel, 'third_party', 'node_modules', '@modelcontextprotocol', 'sdk');
const KLIENT = join(wurzel, 'shell', 'mcp', 'testdata', 'mcp_senden.mjs');
const URL_MCP = 'http://127.0.0.1:38473/mcp';
const ABGELEHNT = 'Aufruf im Fenra Kelvo-Fenster abgelehnt oder abgebrochen.';
const TITEL = 'MCP: Externes Programm möchte Änderungen ausführen';

const schluesselbund = await schluesselbundStarten();
const kelvo = new Kelvo(programm);
const adresse = await kelvo.starten();
const browser = await browserStarten();
const kontext = await browser.newContext({ viewport: { width: 1500, height: 1000 } });
let seite;
const klienten = [];

const meta = () => execFileSync('sqlite3', ['-readonly', '-cmd', '.timeout 10000', join(kelvo.appdata, 'TARVEX', 'tarvex.db'),
  "SELECT value FROM meta WHERE key = 'mcp.config.v1'"], { encoding: 'utf8' }).trim();
const befehl = async (name, argumente) => JSON.parse(await kelvo.befehl(name, argumente));
const zeile = () => seite.getByLabel('Serverzustand');
const schalter = () => seite.getByRole('switch', { name: 'MCP aktivieren' });
const recht = (label) => seite.getByRole('group', { name: 'Freigegebene Datenbereiche' }).getByLabel(label, { exact: true });
const speichern = () => seite.getByRole('button', { name: 'Speichern', exact: true });
const panel = () => seite.getByRole('dialog', { name: TITEL });
const abschnitte = () => panel().locator('.mcp-frage');

/** A client process calling mail.senden with the subject; `ergebnis()` waits for its answer. */
function klientStarten(schluessel, betreff) {
  const p = spawn(process.execPath, [KLIENT, URL_MCP, schluessel, SDK, betreff], { stdio: ['ignore', 'pipe', 'pipe'] });
  let aus = '';
  p.stdout.on('data', (d) => { aus += d; });
  p.stderr.on('data', (d) => { aus += d; });
  const ende = new Promise((r) => p.once('exit', r));
  klienten.push(p);
  return {
    prozess: p,
    ergebnis: async () => {
      await ende;
      return JSON.parse(aus.trim().split('\n').at(-1));
    },
    aus: () => aus,
  };
}

/** Holds the page's requests of a command until `freigeben()`; `length` counts them. */
async function anhalten(name) {
  const liste = [];
  let halten = true;
  const muster = `**/ipc/${name}`;
  const weiter = (r) => (halten ? liste.push(r) : r.continue());
  await seite.route(muster, weiter);
  return {
    get length() { return liste.length; },
    freigeben: async () => {
      halten = false;
      for (const r of liste.splice(0)) await r.continue();
      await seite.unroute(muster, weiter);
    },
  };
}

let labels;
let schluessel;

async function zeilenText(soll) {
  await warteBis(async () => (await zeile().innerText()) === soll, async () => `Serverzeile: ${await zeile().innerText()} statt ${soll}`);
}

const schritte = [
  ['Frisch: Server aus, alles gesperrt bis mcp_stand antwortet', async () => {
    seite = await kontext.newPage();
    await seite.goto(adresse.voll);
    await ersteinrichtungSchliessen(seite);
    const gehalten = await anhalten('mcp_stand');
    await abschnittOeffnen(seite, 'MCP');
    await warteBis(() => gehalten.length > 0, 'mcp_stand gefragt');
    gleich(await zeile().innerText(), `Server aus · ${URL_MCP}`, 'Zeile vor dem Stand');
    gleich(await schalter().isDisabled(), true, 'Schalter vor dem Stand gesperrt');
    gleich(await speichern().isDisabled(), true, 'Speichern vor dem Stand gesperrt');
    await gehalten.freigeben();
    await warteBis(async () => !(await schalter().isDisabled()), 'Schalter offen');
    gleich(await zeile().innerText(), `Server aus · ${URL_MCP}`, 'Zeile nach dem Stand');
    labels = Object.fromEntries((await befehl('mcp_stand')).rechte);
  }],
  ['Aktivieren mit beiden Mail-Rechten und Entwürfen: gespeichert, Server läuft', async () => {
    await schalter().check();
    await recht(labels['mail-lesen']).check();
    await recht(labels['mail-schreiben']).check();
    await seite.getByRole('group', { name: 'Ohne Einzelfrage erlauben' }).getByLabel('E-Mail-Entwürfe speichern').check();
    // On the dark theme the boxes take the app's accent, not the browser's light default.
    gleich(await seite.evaluate(() => document.documentElement.dataset.theme), 'dark', 'Thema');
    const farbe = await stilUndVariable(recht(labels['mail-lesen']), 'accent-color', '--ac');
    gleich(farbe.ist, farbe.soll, 'Farbe der Kästchen');
    await speichern().click();
    await zeilenText(`Server läuft · ${URL_MCP}`);
    gleich(meta(), '{"aktiv":true,"rechte":["mail-lesen","mail-schreiben"],"automatisch":["mail.entwurf"]}', 'mcp.config.v1');
  }],
  ['Das Schreibrecht abwählen nimmt die Entwürfe mit; die Mail-Gruppe zählt neu', async () => {
    const entwurf = seite.getByRole('group', { name: 'Ohne Einzelfrage erlauben' }).getByLabel('E-Mail-Entwürfe speichern');
    await recht(labels['mail-schreiben']).uncheck();
    gleich(await entwurf.isChecked(), false, 'Entwürfe nach dem Abwählen');
    gleich(await entwurf.isDisabled(), true, 'Entwürfe ohne Recht gesperrt');
    await speichern().click();
    await warteBis(() => meta() === '{"aktiv":true,"rechte":["mail-lesen"],"automatisch":[]}', () => `mcp.config.v1: ${meta()}`);
    await zeilenText(`Server läuft · ${URL_MCP}`);
    // The group's heading against its own rows on the page and the core's rights: only the
    // reading tools of the mail group stay released.
    const werkzeuge = (await befehl('mcp_stand')).werkzeuge.filter((w) => w.recht.startsWith('mail-'));
    const lesend = werkzeuge.filter((w) => w.recht === 'mail-lesen').map((w) => w.name).sort();
    const gruppe = seite.locator('details.mcp-bereich').filter({ hasText: /^Mail · / });
    const zeilen = gruppe.locator('li');
    // The page shows the saved rights once it has read the state again after saving.
    let texte = [];
    let freiAufDerSeite = [];
    await warteBis(async () => {
      texte = await zeilen.allTextContents();
      freiAufDerSeite = texte.filter((t) => /\(freigegeben(, [^()]*)?\)$/.test(t.trim())).map((t) => t.split(' · ')[0]).sort();
      return texte.length === werkzeuge.length && JSON.stringify(freiAufDerSeite) === JSON.stringify(lesend);
    }, () => `${texte.length} Zeilen statt ${werkzeuge.length}, freigegeben ${JSON.stringify(freiAufDerSeite)} statt ${JSON.stringify(lesend)}`);
    if (lesend.length === 0 || lesend.length === werkzeuge.length) throw new Error(`Mail-Gruppe: ${lesend.length} von ${werkzeuge.length} lesend`);
    const titel = (await gruppe.locator('summary').innerText()).trim();
    gleich(titel, `Mail · ${freiAufDerSeite.length} von ${texte.length} Werkzeugen freigegeben`, 'Überschrift der Mail-Gruppe');
    console.log(`     ${titel}`);
  }],
  ['Schlüssel zeigen, verbergen und erneuern: der alte bekommt 401', async () => {
    schluessel = await befehl('mcp_schluessel');
    await seite.getByRole('button', { name: 'Zugriffsschlüssel anzeigen' }).click();
    await warteBis(async () => (await seite.getByLabel('Zugriffsschlüssel', { exact: true }).innerText().catch(() => '')) === schluessel, 'Schlüssel gezeigt');
    await seite.getByRole('button', { name: 'Schlüssel verbergen' }).click();
    await seite.getByLabel('Zugriffsschlüssel', { exact: true }).waitFor({ state: 'detached' });
    await seite.getByRole('button', { name: 'Zugriffsschlüssel anzeigen' }).click();
    await seite.getByRole('button', { name: 'Schlüssel erneuern' }).click();
    await warteBis(async () => {
      const gezeigt = await seite.getByLabel('Zugriffsschlüssel', { exact: true }).innerText().catch(() => '');
      return gezeigt !== '' && gezeigt !== schluessel;
    }, 'neuer Schlüssel gezeigt');
    const neu = await befehl('mcp_schluessel');
    gleich(await seite.getByLabel('Zugriffsschlüssel', { exact: true }).innerText(), neu, 'gezeigter Schlüssel');
    const mit = async (k) => (await fetch(URL_MCP, { headers: { Authorization: `Bearer ${k}` } })).status;
    await zeilenText(`Server läuft · ${URL_MCP}`);
    gleich(await mit(schluessel), 401, 'alter Schlüssel');
    gleich(await mit(neu), 405, 'neuer Schlüssel');
    schluessel = neu;
    gleich(meta().includes(neu), false, 'Schlüssel in den Einstellungen');
  }],
  ['Die Projektdatei-Anleitung mit zwei Leerzeichen Einzug', async () => {
    await seite.getByText('Coding-Assistent mit Projektdatei .mcp.json').click();
    gleich(await seite.getByLabel('Projektdatei .mcp.json').innerText(), JSON.stringify(
      { mcpServers: { fenra_kelvo: { type: 'http', url: URL_MCP, headers: { Authorization: 'Bearer ${FENRA_KELVO_MCP_TOKEN}' } } } }, null, 2), 'Projektdatei');
  }],
  ['Ein wartendes mail.senden: Ablehnen gibt dem Programm die Absage', async () => {
    await recht(labels['mail-schreiben']).check();
    await speichern().click();
    await warteBis(() => meta() === '{"aktiv":true,"rechte":["mail-lesen","mail-schreiben"],"automatisch":[]}', () => `mcp.config.v1: ${meta()}`);
    await zeilenText(`Server läuft · ${URL_MCP}`);
    const k = klientStarten(schluessel, 'Hallo');
    await warteBis(async () => (await abschnitte().count()) === 1, () => `keine Rückfrage: ${k.aus()}`);
    const text = await abschnitte().first().locator('.mcp-fragetext').innerText();
    gleich(text.startsWith('Eine Nachricht an a@b.de senden — Betreff „Hallo“. Sie verlässt damit das Haus.'), true, `Fragetext ${text}`);
    await abschnitte().first().getByText('mail.senden', { exact: true }).waitFor();
    gleich(await abschnitte().first().locator('pre').innerText(), JSON.stringify({ an: ['a@b.de'], betreff: 'Hallo', text: 'x' }, null, 2), 'Argumente');
    await abschnitte().first().getByRole('button', { name: 'Ablehnen' }).click();
    const r = await k.ergebnis();
    gleich(r.isError, true, 'isError');
    gleich(r.content[0].text, ABGELEHNT, 'Absage');
    await panel().waitFor({ state: 'detached' });
  }],
  ['Zwei Aufrufe zugleich: jeder bleibt an seiner Stelle; Einmal erlauben gibt die eigene Antwort des Werkzeugs', async () => {
    const erste = klientStarten(schluessel, 'Erste');
    await warteBis(async () => (await abschnitte().count()) === 1, () => `keine erste Rückfrage: ${erste.aus()}`);
    const zweite = klientStarten(schluessel, 'Zweite');
    await warteBis(async () => (await abschnitte().count()) === 2, () => `keine zweite Rückfrage: ${zweite.aus()}`);
    let abfragen = 0;
    const zaehlen = (antwort) => antwort.url().endsWith('/ipc/mcp_fragen') && (abfragen += 1);
    seite.on('response', zaehlen);
    const reihe = async () => (await abschnitte().locator('.mcp-fragetext').allInnerTexts()).map((t) => (t.includes('„Erste“') ? 'Erste' : t.includes('„Zweite“') ? 'Zweite' : t));
    for (let runde = 0; runde < 4; runde++) {
      const bis = abfragen + 1;
      await warteBis(() => abfragen >= bis, 'nächste Abfrage');
      gleich((await reihe()).join(','), 'Erste,Zweite', `Reihenfolge nach Abfrage ${runde + 1}`);
    }
    seite.off('response', zaehlen);
    await abschnitte().nth(1).getByRole('button', { name: 'Einmal erlauben' }).click();
    const r = await zweite.ergebnis();
    gleich(JSON.stringify(r).includes(ABGELEHNT), false, `eigene Antwort statt Absage: ${JSON.stringify(r)}`);
    await warteBis(async () => (await abschnitte().count()) === 1, 'nur die erste bleibt');
    gleich((await reihe()).join(','), 'Erste', 'verbliebene Rückfrage');
    // The first program gives up: its question goes with it.
    erste.prozess.kill('SIGKILL');
    await panel().waitFor({ state: 'detached' });
    gleich(await kelvo.befehl('mcp_fragen'), '[]', 'mcp_fragen nach dem Aufgeben');
  }],
  ['Eine inzwischen beantwortete Rückfrage entscheiden zeigt den Hinweis', async () => {
    const k = klientStarten(schluessel, 'Spät');
    await warteBis(async () => (await abschnitte().count()) === 1, () => `keine Rückfrage: ${k.aus()}`);
    // The panel's next poll waits while the question is answered elsewhere.
    const gehalten = await anhalten('mcp_fragen');
    await warteBis(() => gehalten.length > 0, 'Abfrage angehalten');
    const [frage] = await befehl('mcp_fragen');
    gleich(await kelvo.befehl('mcp_antworten', { marke: frage.marke, ja: false }), 'null', 'Antwort daneben');
    await abschnitte().first().getByRole('button', { name: 'Ablehnen' }).click();
    await panel().getByRole('alert').getByText('Die MCP-Rückfrage ist abgelaufen oder bereits beantwortet.').waitFor();
    await gehalten.freigeben();
    gleich((await k.ergebnis()).content[0].text, ABGELEHNT, 'Absage');
    await warteBis(async () => (await abschnitte().count()) === 0, 'Abschnitt weg');
  }],
  ['Port 38473 belegt: die Meldung nennt den Grund, die Zeile sagt Server aus', async () => {
    await schalter().uncheck();
    await speichern().click();
    await zeilenText(`Server aus · ${URL_MCP}`);
    const belegt = createServer();
    await new Promise((r) => belegt.listen(38473, '127.0.0.1', r));
    try {
      await schalter().check();
      await speichern().click();
      const meldung = seite.locator('.es-seite [role=alert]');
      await warteBis(async () => (await meldung.innerText().catch(() => '')).startsWith('MCP konnte nicht gestartet werden: '),
        async () => `Meldung: ${await meldung.innerText().catch(() => '(keine)')}`);
      await zeilenText(`Server aus · ${URL_MCP}`);
    } finally {
      await new Promise((r) => belegt.close(r));
    }
  }],
];

let gut = false;
try {
  gut = await lauf(schritte, { bildordner, seiteVon: () => seite });
} finally {
  for (const k of klienten) if (k.exitCode === null) k.kill('SIGKILL');
  await browser.close();
  await kelvo.beenden();
  await schluesselbund.beenden();
}
process.exit(gut ? 0 : 1);
