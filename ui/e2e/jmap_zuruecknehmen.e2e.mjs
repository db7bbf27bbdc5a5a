// Taking a move back in a JMAP account live: kelvo connected to the Cyrus
// account of the C++ fixture (shell/e2e/ersteinrichtung_e2e.cpp), a mail
// moved to "Archiv" from the list, Strg+Z; the mail is back in the inbox at
// Cyrus, which this page asks itself over JMAP.
//   KELVO_JMAP={"adresse","url","benutzer","kennwort"} NODE_EXTRA_CA_CERTS=<cert> node e2e/jmap_zuruecknehmen.e2e.mjs <kelvo> <screenshot folder>
import { Kelvo, browserStarten, ersteinrichtungSchliessen, gleich, lauf, listenzeile, warteBis } from './harness.mjs';

const [programm, bildordner] = process.argv.slice(2);
const konto = JSON.parse(process.env.KELVO_JMAP);
const BETREFF = 'Archivprobe';

const anmeldung = `Basic ${Buffer.from(`${konto.benutzer}:${konto.kennwort}`).toString('base64')}`;
const sitzung = await (await fetch(new URL('/.well-known/jmap', konto.url), { headers: { Authorization: anmeldung } })).json();
const kontoId = sitzung.primaryAccounts['urn:ietf:params:jmap:mail'];
async function jmap(aufrufe) {
  const r = await fetch(new URL(sitzung.apiUrl, konto.url), {
    method: 'POST',
    headers: { Authorization: anmeldung, 'Content-Type': 'application/json' },
    body: JSON.stringify({ using: ['urn:ietf:params:jmap:core', 'urn:ietf:params:jmap:mail'], methodCalls: aufrufe }),
  });
  if (!r.ok) throw new Error(`JMAP: ${r.status} ${await r.text()}`);
  return (await r.json()).methodResponses;
}
// The subjects in the mailbox of a role, as Cyrus has them.
async function betreffe(rolle) {
  const [[, ordner]] = await jmap([['Mailbox/get', { accountId: kontoId, ids: null, properties: ['role'] }, 'o']]);
  const id = ordner.list.find((m) => m.role === rolle)?.id;
  if (!id) return [];
  const antwort = await jmap([
    ['Email/query', { accountId: kontoId, filter: { inMailbox: id } }, 'q'],
    ['Email/get', { accountId: kontoId, '#ids': { resultOf: 'q', name: 'Email/query', path: '/ids' }, properties: ['subject'] }, 'g'],
  ]);
  return antwort[1][1].list.map((e) => e.subject);
}

const [[, angelegt]] = await jmap([['Mailbox/set', { accountId: kontoId, create: { a: { name: 'Archiv', role: 'archive' } } }, 's']]);
if (!angelegt.created?.a) throw new Error(`Archiv nicht angelegt: ${JSON.stringify(angelegt)}`);

const kelvo = new Kelvo(programm);
const adresse = await kelvo.starten();
const browser = await browserStarten();
const seite = await (await browser.newContext({ viewport: { width: 1400, height: 900 } })).newPage();
const rufen = (befehl, a = {}) => seite.evaluate(([b, x]) => window.__KELVO__.aufrufen(b, x), [befehl, a]);
const hinweis = () => seite.locator('.kp-hinweisbox').innerText().catch(() => '');

const schritte = [
  ['JMAP-Konto verbinden, der Posteingang kommt', async () => {
    await seite.goto(adresse.voll);
    await seite.getByTestId('statuszeile').waitFor();
    await ersteinrichtungSchliessen(seite);
    gleich(await rufen('jmap_verbinden', {
      adresse: konto.adresse,
      einstellungen: { url: konto.url, benutzer: konto.benutzer, anmeldung: 'kennwort' },
      geheimnisse: { zugang: konto.kennwort },
      aufbewahrungTage: null,
    }), konto.adresse, 'verbundenes Konto');
    await seite.reload();
    await seite.getByTestId('statuszeile').waitFor();
    await warteBis(async () => (await listenzeile(seite, BETREFF)) !== null, `${BETREFF} in der Liste`, 90_000);
  }],
  ['Nach „Archiv“ verschieben: am Server im Archiv', async () => {
    await (await listenzeile(seite, BETREFF)).click({ button: 'right' });
    await seite.getByRole('menuitem', { name: 'Verschieben' }).click();
    await seite.getByRole('menuitem', { name: 'Archiv', exact: true }).click();
    await warteBis(async () => (await listenzeile(seite, BETREFF)) === null, `${BETREFF} aus der Liste`);
    await warteBis(async () => (await betreffe('archive')).includes(BETREFF),
      async () => `am Server: Archiv ${await betreffe('archive')}, Hinweis: ${await hinweis()}`);
  }],
  ['Strg+Z: „Zurückgenommen: Verschieben.“, am Server wieder im Posteingang', async () => {
    await seite.keyboard.press('Control+z');
    await warteBis(async () => (await hinweis()) === 'Zurückgenommen: Verschieben.', async () => `Hinweis: ${await hinweis()}`);
    await warteBis(async () => (await betreffe('inbox')).includes(BETREFF),
      async () => `am Server: Posteingang ${await betreffe('inbox')}, Archiv ${await betreffe('archive')}`);
    gleich((await betreffe('archive')).includes(BETREFF), false, 'nicht mehr im Archiv');
    await warteBis(async () => (await listenzeile(seite, BETREFF)) !== null, `${BETREFF} wieder in der Liste`);
  }],
];

const gut = await lauf(schritte, { bildordner, seiteVon: () => seite });
await browser.close();
await kelvo.beenden();
process.exit(gut ? 0 : 1);
