// Checks the Graph fake against Microsoft's own packages: every mailbox
// fixture typed with @microsoft/microsoft-graph-types (tsc --strict), and
// @microsoft/microsoft-graph-client driving the running fake (paging, a delta
// round, a $batch, a /$value, a MIME sendMail). Exit code 0 when all holds.
//
//   node graph/testdata/graph_pruefen.mjs     (from the source folder)
import { spawn, execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';

const quelle = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const drittanbieter = path.join(quelle, 'third_party/node_modules');
const tsc = path.join(quelle, 'ui/node_modules/typescript/bin/tsc');
const arbeit = fs.mkdtempSync(path.join(os.tmpdir(), 'graph-pruefen-'));
const fehler = [];
const pruefe = (bedingung, was) => { if (!bedingung) fehler.push(was); };

// Fixtures and the type each is checked as. Bad-input fixtures that break the
// types on purpose are not listed here.
const KOPF = `import type * as G from '@microsoft/microsoft-graph-types';
type OData = { '@odata.type'?: string; '@odata.nextLink'?: string; '@odata.deltaLink'?: string;
  '@removed'?: { reason: string } };
type Ordner = G.MailFolder & { kinder?: Ordner[] };
type Anhang = (G.FileAttachment | G.ItemAttachment) & OData & { roh?: string };
// Graph v1.0 has no notes resource and the package no note type: this one is
// written from what the provider reads of a note.
interface Notiz { id?: string; subject?: string; body?: G.ItemBody; createdDateTime?: string;
  lastModifiedDateTime?: string }
type Kontaktordner = G.ContactFolder & { kinder?: Kontaktordner[] };
type Postfach = { seite?: number; bekannt?: Record<string, string>; ordner: Ordner[];
  nachrichten?: Record<string, ((G.Message | G.EventMessage) & OData)[]>; anhaenge?: Record<string, Anhang[]>;
  kalender?: G.Calendar[]; termine?: Record<string, G.Event[]>; listen?: G.TodoTaskList[];
  aufgaben?: Record<string, G.TodoTask[]>; standardKontakte?: string; kontakte?: G.Contact[]; bilder?: string[];
  kontaktordner?: Kontaktordner[]; notizen?: Notiz[]; regeln?: G.MessageRule[];
  abwesenheit?: G.AutomaticRepliesSetting };
`;
const FIXTURES = [
  ['graph/testdata/postfach.json', 'Postfach'],
  ['graph/testdata/pim.json', 'Postfach'],
];

function typenPruefen() {
  fs.symlinkSync(drittanbieter, path.join(arbeit, 'node_modules'));
  let ts = KOPF;
  FIXTURES.forEach(([datei, typ], i) => {
    const json = fs.readFileSync(path.join(quelle, datei), 'utf8');
    ts += `// ${datei}\nexport const f${i}: ${typ} = ${json.trim()};\n`;
  });
  const ziel = path.join(arbeit, 'fixtures.ts');
  fs.writeFileSync(ziel, ts);
  try {
    execFileSync(process.execPath, [tsc, '--noEmit', '--strict', '--target', 'es2022', '--module', 'nodenext',
      '--moduleResolution', 'nodenext', ziel], { cwd: arbeit, encoding: 'utf8' });
  } catch (e) {
    fehler.push(`Fixtures passen nicht zu den Graph-Typen:\n${e.stdout ?? ''}${e.stderr ?? ''}`);
  }
}

const schluessel = path.join(arbeit, 'key.pem');
const zertifikat = path.join(arbeit, 'cert.pem');

async function fakeStarten(fixture = 'graph/testdata/postfach.json') {
  if (!fs.existsSync(zertifikat)) {
    execFileSync('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
      '-days', '2', '-subj', '/CN=kelvo-test', '-addext', 'subjectAltName=IP:127.0.0.1', '-keyout', schluessel,
      '-out', zertifikat], { stdio: 'ignore' });
  }
  const fake = spawn(process.execPath, [path.join(quelle, 'graph/testdata/graph_fake.mjs'), schluessel, zertifikat,
    path.join(quelle, fixture)], { stdio: ['pipe', 'pipe', 'inherit'] });
  const zeile = await new Promise((fertig) => readline.createInterface({ input: fake.stdout }).once('line', fertig));
  return { fake, basis: `https://127.0.0.1:${zeile.trim()}` };
}

function clientBauen(basis, token) {
  const require = createRequire(path.join(drittanbieter, 'x.js'));
  const graph = require('@microsoft/microsoft-graph-client');
  const client = graph.Client.init({
    authProvider: (done) => done(null, token), baseUrl: basis, defaultVersion: 'v1.0',
    customHosts: new Set(['127.0.0.1']),
  });
  return { client, ...graph };
}

// Calendar view with the UTC preference, To Do lists and tasks, contacts page
// by page, the automatic replies written through mailboxSettings.
async function pimFahren(basis) {
  const { client, PageIterator } = clientBauen(basis, 'kp-client-2');
  const ansicht = await client.api('/me/calendars/K1/calendarView')
    .query({ startDateTime: '2024-04-01T00:00:00Z', endDateTime: '2024-06-01T00:00:00Z' })
    .header('Prefer', 'outlook.timezone="UTC"').top(100).get();
  const termine = [];
  await new PageIterator(client, ansicht, (t) => { termine.push(t.id); return true; },
    { headers: { Prefer: 'outlook.timezone="UTC"' } }).iterate();
  pruefe(termine.join() === 'E1,E2,E3', `Kalenderansicht: ${termine}`);
  try {
    await client.api('/me/calendars/K1/calendarView').get();
    fehler.push('Kalenderansicht ohne Prefer angenommen');
  } catch (e) {
    pruefe(e.statusCode === 400, `ohne Prefer: ${e.statusCode}`);
  }
  const listen = await client.api('/me/todo/lists').get();
  pruefe(listen.value.some((l) => l.wellknownListName === 'defaultList'), 'keine Standardliste');
  const aufgaben = [];
  await new PageIterator(client, await client.api('/me/todo/lists/L3/tasks').get(),
    (a) => { aufgaben.push(a.title); return true; }).iterate();
  pruefe(aufgaben.join() === 'Brot,Milch,Käse', `Aufgaben: ${aufgaben}`);
  const kontakte = [];
  await new PageIterator(client, await client.api('/me/contacts').top(100).get(),
    (k) => { kontakte.push(k.id); return true; }).iterate();
  pruefe(kontakte.join() === 'C1,C2,C3', `Kontakte: ${kontakte}`);
  await client.api('/me/mailboxSettings').patch({ automaticRepliesSetting: { status: 'alwaysEnabled' } });
  const abwesenheit = await client.api('/me/mailboxSettings/automaticRepliesSetting').get();
  pruefe(abwesenheit.status === 'alwaysEnabled', `Abwesenheit: ${abwesenheit.status}`);
}

async function clientFahren(basis) {
  const token = 'kp-client-1';
  const { client, PageIterator, BatchRequestContent, BatchResponseContent, ResponseType } = clientBauen(basis, token);
  const protokoll = async () => (await fetch(`${basis}/_test/protokoll`)).json();
  await fetch(`${basis}/_test/leeren`, { method: 'POST', body: '{}' });

  // Folders over several pages.
  const ordner = [];
  const seite = await client.api('/me/mailFolders?$top=100').get();
  await new PageIterator(client, seite, (o) => { ordner.push(o.id); return true; }).iterate();
  pruefe(ordner.join() === 'AAMk-inbox,AAMk-drafts,AAMk-sent,AAMk-trash,AAMk-junk', `Ordner: ${ordner}`);

  // A delta round: first page, the next link as given, then the delta link.
  let delta = await client.api('/me/mailFolders/AAMk-inbox/messages/delta').get();
  const ids = delta.value.map((n) => n.id);
  pruefe(typeof delta['@odata.nextLink'] === 'string', 'Delta ohne nextLink');
  delta = await client.api(delta['@odata.nextLink']).get();
  ids.push(...delta.value.map((n) => n.id));
  pruefe(ids.join() === 'M1,M2,M3', `Delta: ${ids}`);
  pruefe(typeof delta['@odata.deltaLink'] === 'string', 'Delta ohne deltaLink');
  const danach = await client.api(delta['@odata.deltaLink']).get();
  pruefe(danach.value.length === 0, 'Delta-Link liefert Einträge');

  // A batch with one message that is gone.
  const stapel = new BatchRequestContent([
    { id: '1', request: new Request(`${basis}/v1.0/me/messages/M2?$select=id,subject`, { method: 'GET' }) },
    { id: '2', request: new Request(`${basis}/v1.0/me/messages/weg`, { method: 'GET' }) },
  ]);
  const antwort = new BatchResponseContent(await client.api('/$batch').post(await stapel.getContent()));
  pruefe(antwort.getResponseById('1').status === 200, 'Stapel: M2 nicht 200');
  pruefe((await antwort.getResponseById('1').json()).subject === 'Text', 'Stapel: M2 falsch');
  pruefe(antwort.getResponseById('2').status === 404, 'Stapel: weg nicht 404');

  // An attached mail as raw bytes.
  const roh = await client.api('/me/messages/M1/attachments/A3/$value').responseType(ResponseType.TEXT).get();
  pruefe(roh === 'From: a@example.org\r\n\r\nInhalt\r\n', `$value: ${JSON.stringify(roh)}`);

  // A 404 error object as the client reads it.
  try {
    await client.api('/me/messages/weg').get();
    fehler.push('404 ohne Fehler');
  } catch (e) {
    pruefe(e.statusCode === 404 && e.code === 'ErrorItemNotFound', `404: ${e.statusCode} ${e.code}`);
  }

  // MIME sendMail, then the copy in Sent Items.
  const mime = 'From: max@example.com\r\nTo: anna@example.org\r\nSubject: Hallo\r\nMessage-ID: <c1@kelvo>\r\n\r\nHallo\r\n';
  await client.api('/me/sendMail').header('Content-Type', 'text/plain').post(Buffer.from(mime).toString('base64'));
  const kopie = await client.api("/me/mailFolders/sentitems/messages?$filter=internetMessageId eq '<c1@kelvo>'")
    .select('id').get();
  pruefe(kopie.value.length === 1, 'sendMail ohne Kopie in Gesendete Elemente');

  const log = await protokoll();
  pruefe(log.length > 0 && log.every((e) => e.authorization === `Bearer ${token}`), 'Anfrage ohne das Token');
  const versand = log.find((e) => e.pfad === '/v1.0/me/sendMail');
  pruefe(versand?.contentType === 'text/plain' && versand.body === Buffer.from(mime).toString('base64'),
    `sendMail kam an als ${versand?.contentType}`);
}

if (process.argv[2] === '--client') {
  // NODE_EXTRA_CA_CERTS is read at start, so the client runs in a process of its own.
  try {
    await clientFahren(process.argv[3]);
    await pimFahren(process.argv[4]);
  } catch (e) {
    fehler.push(`Client: ${e.stack ?? e}`);
  }
} else {
  typenPruefen();
  const { fake, basis } = await fakeStarten();
  const pim = await fakeStarten('graph/testdata/pim.json');
  try {
    const kind = spawn(process.execPath, [fileURLToPath(import.meta.url), '--client', basis, pim.basis],
      { stdio: 'inherit', env: { ...process.env, NODE_EXTRA_CA_CERTS: zertifikat } });
    const code = await new Promise((fertig) => kind.on('exit', fertig));
    if (code !== 0) fehler.push(`Client-Fahrt endete mit ${code}`);
  } finally {
    fake.stdin.end();
    pim.fake.stdin.end();
  }
}
fs.rmSync(arbeit, { recursive: true, force: true });
if (fehler.length > 0) {
  console.error(fehler.join('\n'));
  process.exit(1);
}
