// The assistant's settings live: company systems under "Anbindungen" (npm
// server-everything as the MCP system, rootless nginx as a JSON search API
// that answers only the right X-API-Key), the document evaluation card and
// the block "Kel-Gespräche". Inside a private network namespace (both peers
// bind every address) with a throw-away credential store.
//   node e2e/anbindungen.e2e.mjs <kelvo> <screenshot folder>
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { abschnittOeffnen } from './abschnitt.mjs';
import {
  Kelvo, browserStarten, ersteinrichtungSchliessen, freierPort, gleich, imPrivatenNetz, lauf, schluesselbundStarten, warteBis,
} from './harness.mjs';

imPrivatenNetz(import.meta.url);

const [programm, bildordner] = process.argv.slice(2);
const wurzel = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const SCHLUESSEL = 'e2e-suchschluessel-7f3a';
const TREFFER = { results: [{ title: 'Fenra Kelvo Handbuch', url: 'https://handbuch.fenra-kelvo.de/anbindungen', content: 'Wie man Anbindungen einrichtet.' }] };

// server-everything with an empty environment: its get-env tool hands out whatever it was started with.
const mcpPort = await freierPort();
let mcpAus = '';
const mcp = spawn('/usr/bin/env', ['-i', 'PATH=/usr/bin:/bin', `PORT=${mcpPort}`, process.execPath,
  join(wurzel, 'third_party', 'node_modules', '@modelcontextprotocol', 'server-everything', 'dist', 'index.js'), 'streamableHttp'],
{ stdio: ['ignore', 'pipe', 'pipe'] });
mcp.stdout.on('data', (d) => { mcpAus += d; });
mcp.stderr.on('data', (d) => { mcpAus += d; });
await warteBis(() => mcpAus.includes(`listening on port ${mcpPort}`), () => `server-everything: ${mcpAus}`);

// nginx as root of the namespace, which must not switch to nobody.
const ngOrdner = mkdtempSync(join(tmpdir(), 'kelvo-nginx-'));
const ngPort = await freierPort();
const temp = ['client_body', 'proxy', 'fastcgi', 'uwsgi', 'scgi'].map((t) => `  ${t}_temp_path ${ngOrdner}/${t};\n`).join('');
writeFileSync(join(ngOrdner, 'nginx.conf'), `user root root;\nworker_processes 1;\npid ${ngOrdner}/nginx.pid;\nerror_log ${ngOrdner}/error.log;\n`
  + `events {}\nhttp {\n  access_log ${ngOrdner}/access.log;\n${temp}  server {\n    listen 127.0.0.1:${ngPort};\n`
  + `    location = /search {\n      default_type application/json;\n      if ($http_x_api_key != "${SCHLUESSEL}") { return 401 '{"error":"unauthorized"}'; }\n`
  + `      return 200 '${JSON.stringify(TREFFER)}';\n    }\n  }\n}\n`);
execFileSync('nginx', ['-c', join(ngOrdner, 'nginx.conf'), '-e', join(ngOrdner, 'error.log')]);

const schluesselbund = await schluesselbundStarten();
const kelvo = new Kelvo(programm);
const adresse = await kelvo.starten();
const browser = await browserStarten();
const kontext = await browser.newContext({ viewport: { width: 1500, height: 1100 } });
let seite;

const befehl = async (name, argumente) => JSON.parse(await kelvo.befehl(name, argumente));
const hinweis = () => seite.locator('.es-seite [role=status]');
const meldung = () => seite.locator('.es-seite [role=alert]');
const knopf = (name) => seite.getByRole('button', { name, exact: true });
const feld = (name) => seite.getByLabel(name, { exact: true });
async function hinweisIst(text) {
  await warteBis(async () => (await hinweis().innerText().catch(() => '')) === text,
    async () => `Hinweis: ${await hinweis().innerText().catch(() => '(keiner)')} / Meldung: ${await meldung().innerText().catch(() => '(keine)')}; erwartet ${text}`);
}
async function meldungIst(text) {
  await warteBis(async () => (await meldung().allInnerTexts()).some((t) => t.startsWith(text)),
    async () => `Meldung: ${await meldung().allInnerTexts()}; erwartet ${text}`);
}
/** The requests of a command the page sends while `f` runs. */
async function gesendet(befehlsname, f) {
  let n = 0;
  const zaehlen = (r) => r.url().endsWith(`/ipc/${befehlsname}`) && (n += 1);
  seite.on('request', zaehlen);
  try {
    await f();
  } finally {
    seite.off('request', zaehlen);
  }
  return n;
}

const schritte = [
  ['Ohne Verbindungen: der leere Zustand', async () => {
    seite = await kontext.newPage();
    await seite.goto(adresse.voll);
    await ersteinrichtungSchliessen(seite);
    await abschnittOeffnen(seite, 'Anbindungen');
    await seite.getByText('Noch keine Unternehmenssysteme eingerichtet. Kelvos Bürofunktionen stehen unabhängig davon bereit.').waitFor();
    await seite.getByRole('heading', { name: 'Eigene Systeme anbinden' }).waitFor();
  }],
  ['Eigene Internetsuche als inaktive Verbindung speichern', async () => {
    await knopf('Eigene Internetsuche').click();
    await knopf('Verbindung speichern').click();
    await hinweisIst('Als inaktive Verbindung gespeichert. Du kannst das System später anschließen.');
    await knopf('Internetsuche · Vorbereitet').waitFor();
    const [g] = (await befehl('anbindungen_stand')).verbindungen;
    const v = g.verbindung;
    gleich(`${v.kennung} ${v.art} ${v.werkzeuge.length}`, 'internetsuche internet 1', 'Verbindung');
    const w = v.werkzeuge[0];
    gleich(`${w.kennung} ${w.methode} ${w.pfad} ${JSON.stringify(w.parameter)}`, 'suchen GET search {"format":"format","q":"frage"}', 'Werkzeug');
  }],
  ['Eine offene Definition: Speichern sendet nichts, falsche Eingaben bleiben stehen', async () => {
    await knopf('Werkzeug ergänzen').click();
    const definition = feld('Werkzeugdefinition');
    await definition.waitFor();
    const n = await gesendet('anbindung_speichern', async () => {
      // Marked inactive, yet a click still says why.
      gleich(await knopf('Verbindung speichern').getAttribute('aria-disabled'), 'true', 'Speichern inaktiv');
      await knopf('Verbindung speichern').click({ force: true });
      await meldungIst('Bitte zuerst die bearbeitete Werkzeugdefinition übernehmen oder schließen.');
    });
    gleich(n, 0, 'gesendete Speicherungen');
    const ohneWirkung = JSON.stringify({ kennung: 'suchen2', schema: { type: 'object' } }, null, 2);
    await definition.fill(ohneWirkung);
    await knopf('Definition übernehmen').click();
    await meldungIst('Bitte eine vollständige Werkzeugdefinition mit Kennung, Schema und Wirkung angeben.');
    gleich(await definition.inputValue(), ohneWirkung, 'Text nach der Ablehnung');
    const kaputt = '{"kennung": "suchen2",';
    const parser = await seite.evaluate((t) => { try { JSON.parse(t); return ''; } catch (e) { return e.message; } }, kaputt);
    await definition.fill(kaputt);
    await knopf('Definition übernehmen').click();
    await meldungIst(parser);
    gleich(await definition.inputValue(), kaputt, 'Text nach dem JSON-Fehler');
    await knopf('Schließen').click();
    await definition.waitFor({ state: 'detached' });
    gleich(await seite.evaluate(() => document.activeElement?.textContent), 'Definition', 'Fokus nach dem Schließen');
    await knopf('Änderungen verwerfen').click();
    await seite.getByText('Änderungen werden erst beim Speichern wirksam.').waitFor();
  }],
  ['Die Kennung „Firma-Wissen“ wird gesendet, die Ablehnung des Kerns erscheint', async () => {
    await knopf('Weitere Verbindung').click();
    await feld('Name').fill('Firma');
    await feld('Kennung').fill('Firma-Wissen');
    const n = await gesendet('anbindung_speichern', async () => {
      await knopf('Verbindung speichern').click();
      await meldungIst('Anbindung braucht eine eindeutige Kennung');
    });
    gleich(n, 1, 'gesendete Speicherungen');
    gleich(await feld('Kennung').inputValue(), 'Firma-Wissen', 'Kennung nach der Ablehnung');
    await knopf('Änderungen verwerfen').click();
  }],
  ['MCP-Verbindung zu server-everything: Werkzeuge laden, alle aus', async () => {
    await knopf('Weitere Verbindung').click();
    await feld('Name').fill('Alles');
    await feld('Kennung').fill('alles');
    await feld('Verbindung').selectOption('mcp');
    await feld('MCP-Adresse').fill(`http://127.0.0.1:${mcpPort}/mcp`);
    await knopf('Verbindung speichern').click();
    await hinweisIst('Als inaktive Verbindung gespeichert. Du kannst das System später anschließen.');
    await knopf('Werkzeuge laden').click();
    await hinweisIst('Werkzeuge geladen. Angaben zu reinen Lesezugriffen werden übernommen; neue Werkzeuge bleiben ausgeschaltet. Deine Auswahl bleibt bei unveränderten Werkzeugen erhalten. Prüfe die Vorschläge und speichere die Verbindung.');
    const optionen = await feld('Zugriff filtern').locator('option').allInnerTexts();
    gleich(optionen.join(' | '), 'Alle (13) | Lesend (9) | Schreibend (4)', 'Zugriffsfilter');
    const haken = seite.getByRole('region', { name: 'Werkzeugliste' }).getByRole('checkbox');
    gleich(await haken.count(), 13, 'Zeilen');
    for (const h of await haken.all()) gleich(await h.isChecked(), false, 'Werkzeug eingeschaltet');
    await knopf('Änderungen verwerfen').click();
  }],
  ['Die REST-Suche mit Schlüssel: die Leseabfrage zeigt die Treffer, der Schlüssel bleibt im Anmeldespeicher', async () => {
    await knopf('Internetsuche · Vorbereitet').click();
    await seite.getByText('Zugang und Verbindung bearbeiten').click();
    await feld('Basisadresse der API').fill(`http://127.0.0.1:${ngPort}/`);
    await feld('Anmeldung').selectOption('header');
    await feld('Zugangsschlüssel').fill(SCHLUESSEL);
    await seite.getByLabel('Verbindung und ausgewählte Werkzeuge für Kel aktivieren').check();
    await knopf('Verbindung speichern').click();
    await hinweisIst('Gespeichert. Die eingeschalteten Werkzeuge stehen Kel zur Verfügung.');
    await knopf('Internetsuche · 1 Werkzeug aktiv').waitFor();
    gleich(JSON.parse(await feld('Testargumente').inputValue()).frage, 'Meine erste Suchfrage', 'Testargumente');
    await knopf('Leseabfrage ausführen').click();
    await hinweisIst('Die gespeicherte Leseabfrage wurde beantwortet. Bitte Datenzuordnung und Quellen prüfen.');
    const ergebnis = await seite.getByLabel('Ergebnis der Leseabfrage').innerText();
    gleich(ergebnis.includes('Fenra Kelvo Handbuch') && ergebnis.includes('https://handbuch.fenra-kelvo.de/anbindungen'), true, `Treffer in ${ergebnis}`);
    const stand = await kelvo.befehl('anbindungen_stand');
    gleich(stand.includes('"hatSchluessel":true'), true, 'hatSchluessel');
    gleich(stand.includes(SCHLUESSEL), false, 'Schlüssel in anbindungen_stand');
    gleich((await seite.content()).includes(SCHLUESSEL), false, 'Schlüssel in der Seite');
    let imOrdner = '';
    try {
      imOrdner = execFileSync('grep', ['-rla', SCHLUESSEL, kelvo.appdata], { encoding: 'utf8' });
    } catch {
      // grep finds nothing: exit code 1.
    }
    gleich(imOrdner, '', 'Schlüssel im Datenordner');
    // nginx saw the key in the header, and answered the right one only.
    gleich(readFileSync(join(ngOrdner, 'access.log'), 'utf8').includes('GET /search?'), true, 'Suchanfrage bei nginx');
  }],
  ['Verbindung und Schlüssel entfernen', async () => {
    await knopf('Verbindung und Schlüssel entfernen').click();
    await hinweisIst('Verbindung und Zugangsschlüssel entfernt.');
    await knopf('Internetsuche · 1 Werkzeug aktiv').waitFor({ state: 'detached' });
    const stand = await befehl('anbindungen_stand');
    gleich(stand.verbindungen.map((g) => g.verbindung.kennung).join(','), 'alles', 'verbliebene Verbindungen');
  }],
  ['Dokumentauswertung: frisch ausgeschaltet, eine HTTP-Adresse ohne Haken wird abgelehnt und nichts gespeichert', async () => {
    const frisch = await kelvo.befehl('agent_dataloader_stand');
    const s = JSON.parse(frisch);
    gleich(`${s.einstellungen.aktiv} ${s.einstellungen.httpErlaubt} ${s.hatSchluessel}`, 'false false false', 'frischer Stand');
    gleich(s.einstellungen.basisUrl.startsWith('https://') && s.einstellungen.basisUrl.endsWith('/v1/dataloader'), true, `Vorgabe ${s.einstellungen.basisUrl}`);
    await seite.getByText('Dokumentauswertung einrichten').click();
    const karte = seite.getByRole('region', { name: 'Dokumentauswertung' });
    await karte.getByText('Dienstadresse anpassen').click();
    await karte.getByLabel('Basisadresse').fill('http://intern.example/v1/dataloader');
    await karte.getByRole('button', { name: 'Dokumentauswertung speichern' }).click();
    await karte.getByRole('alert').getByText('OpenDataLoader braucht HTTPS und eine Adresse ohne Zugangsdaten, Suchparameter oder Fragment.').waitFor();
    gleich(await kelvo.befehl('agent_dataloader_stand'), frisch, 'Stand nach der Ablehnung');
  }],
  ['Kel-Gespräche: acht Zeilen, die Suche findet archivierte und öffnet sie wieder', async () => {
    for (let i = 1; i <= 9; i++) await befehl('agent_gespraech_neu', { titel: `Projekt ${i}`, fortsetzen: null });
    const altId = await befehl('agent_gespraech_neu', { titel: 'Altes Angebot', fortsetzen: null });
    gleich(await kelvo.befehl('agent_gespraech_aendern', { id: altId, titel: 'Altes Angebot', archiviert: true }), 'null', 'archivieren');
    await abschnittOeffnen(seite, 'Assistent');
    const block = seite.getByRole('region', { name: 'Kel-Gespräche' });
    await block.getByText('9 offen · 1 archiviert').waitFor();
    await block.getByRole('heading', { name: 'Zuletzt begonnen' }).waitFor();
    gleich(await block.getByRole('listitem').count(), 8, 'Zeilen');
    await block.getByText('Ein weiteres – die Suche findet sie.').waitFor();
    const suche = block.getByLabel('Gespräch suchen');
    await suche.fill('xyz');
    await block.getByText('Kein Gespräch mit „xyz“ im Titel.').waitFor();
    await suche.fill('altes angebot');
    const zeile = block.getByRole('listitem').filter({ hasText: 'Altes Angebot' });
    await zeile.getByText('archiviert – ein Klick öffnet es wieder', { exact: false }).waitFor();
    await zeile.getByRole('button', { name: /Altes Angebot/ }).click();
    await warteBis(async () => {
      const g = (await befehl('agent_stand', { gespraech: 1, lean: false })).gespraeche.find((x) => x.id === altId);
      return g && g.archiviert === false;
    }, 'wieder offen');
    const chat = seite.locator('section.ma-chat[data-open="true"]');
    await warteBis(async () => (await chat.locator('.ma-thema').innerText().catch(() => '')) === 'Altes Angebot', 'Chat zeigt das Gespräch');
  }],
];

let gut = false;
try {
  gut = await lauf(schritte, { bildordner, seiteVon: () => seite });
} finally {
  await browser.close();
  await kelvo.beenden();
  await schluesselbund.beenden();
  const ngPid = Number(readFileSync(join(ngOrdner, 'nginx.pid'), 'utf8').trim());
  if (ngPid) process.kill(ngPid, 'SIGTERM');
  mcp.kill('SIGTERM');
  rmSync(ngOrdner, { recursive: true, force: true });
}
process.exit(gut ? 0 : 1);
