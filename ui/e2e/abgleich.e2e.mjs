// No stall during a pass: kelvo reaches Dovecot through the throttling relay
// (platform/testdata/drossel.py). After a first pass on an open line the
// test puts new mail into the folder "Ablage" and narrows the line, so that
// the next pass takes its time; meanwhile the page pages the list, opens a
// mail (which marks it read), moves one and searches, and every answer must
// arrive while that pass still runs; so does taking a move back. Then the
// line opens, the pass ends, and the move and the read mark reach the server. Started by shell/e2e/versand_e2e.cpp:
//   KELVO_VERBINDEN=… KELVO_DOVEADM=<dovecot.conf> KELVO_BENUTZER=… KELVO_NACHSCHUB=<maildir>
//   node e2e/abgleich.e2e.mjs <kelvo> <screenshot folder>
import { execFileSync } from 'node:child_process';
import { readdirSync, renameSync } from 'node:fs';
import { join } from 'node:path';
import { drosselStarten, gleich, lauf, listenzeile, warteBis, wartezeit } from './harness.mjs';
import { livePostfach, verbindenArgumente } from './konto.mjs';

// Slow enough that the 1,500 new mails of "Ablage" take far longer
// than the steps below, also on a loaded machine where each step may take
// many seconds; the line opens again once they are done.
const LANGSAM = 4 * 1024;

const [programm, bildordner] = process.argv.slice(2);
const argumente = verbindenArgumente();
const drossel = await drosselStarten(argumente.einstellungen.imap.port);
argumente.einstellungen.imap.port = drossel.port;
const postfach = await livePostfach(programm, { argumente, kontext: { viewport: { width: 1400, height: 900 } } });
const { seite, rufen } = postfach;
const zeilen = () => seite.locator('[data-mail-row]');
const zeile = (betreff) => zeilen().filter({ hasText: betreff }).first();
// Scrolls the list until the row is in the page (the list renders only the rows near what is seen).
const zeigen = (betreff) => listenzeile(seite, betreff);
const zaehler = () => seite.locator('.kp-zaehler');
const fortschritt = () => seite.getByRole('progressbar', { name: 'Kontoabgleich' });
const doveadm = (...a) => execFileSync('doveadm', ['-c', process.env.KELVO_DOVEADM, ...a], { encoding: 'utf8' });

// Runs `handlung` and waits for the answer of `befehl` to it (none when it
// answers false: it did nothing); the pass must still run when the answer is
// there (a command that waits for the pass would only answer after it).
async function waehrendDesAbgleichs(befehl, handlung) {
  const beginn = Date.now();
  const antwort = seite.waitForResponse((r) => r.url().endsWith(`/ipc/${befehl}`)).catch(() => null);
  if ((await handlung()) === false) return null;
  const r = await antwort;
  if (!r) throw new Error(`${befehl}: keine Antwort, während der Abgleich läuft — wartet der Befehl auf den Kern?`);
  const ms = Date.now() - beginn;
  if (!r.ok()) throw new Error(`${befehl}: ${r.status()} ${await r.text()}`);
  const stand = await rufen('sync_fortschritt');
  if (!stand.laeuft) throw new Error(`${befehl} antwortete nach ${ms} ms, aber erst nach dem Abgleich`);
  const statuszeile = await seite.getByTestId('statuszeile').innerText();
  if (!(await fortschritt().isVisible()) || !/ geholt/.test(statuszeile)) throw new Error(`${befehl}: keine Fortschrittszeile während des Abgleichs (${statuszeile})`);
  console.log(`     ${befehl}: ${ms} ms, Abgleich läuft (${stand.geholt} von ${stand.erwartet} geholt · ${stand.ordner})`);
  return r;
}

const schritte = [
  ['Postfach verbinden, erster Abgleich', () => postfach.verbindenUndAbgleichen(1_101)],
  ['Langsame Leitung: der nächste Abgleich läuft', async () => {
    drossel.setzen(LANGSAM);
    const ordner = process.env.KELVO_NACHSCHUB;
    for (const name of readdirSync(join(ordner, 'tmp'))) renameSync(join(ordner, 'tmp', name), join(ordner, 'cur', name));
    // A fresh page starts its pass at once.
    await seite.reload();
    await fortschritt().waitFor();
    // Another folder first: the page may have opened the inbox already, and
    // switching back refreshes its list in any case.
    const ordnerzeile = (name) => seite.locator('.kp-ordnerleiste [role="treeitem"]').filter({ hasText: name }).first();
    await waehrendDesAbgleichs('messages_page', () => ordnerzeile('Projekte').click());
    await waehrendDesAbgleichs('messages_page', () => ordnerzeile(/Posteingang|INBOX/).click());
    await warteBis(async () => /^1\.000 von 1\.100 geladen$/.test(await zaehler().innerText().catch(() => '')),
      async () => `Zähler: ${await zaehler().innerText().catch(() => '—')}`);
  }],
  ['Blättern', async () => {
    // A reload of the list (a late folder answer, for instance) drops a
    // running load of further mails; the button is then offered again.
    const knopf = seite.getByRole('button', { name: 'Weitere Nachrichten laden' });
    await warteBis(async () => {
      await waehrendDesAbgleichs('messages_page', () => knopf.click({ timeout: 1_000 }).then(() => true, () => false));
      await new Promise((r) => setTimeout(r, 300));
      return (await zaehler().innerText().catch(() => '')) === '1.100 von 1.100 geladen';
    }, async () => `Zähler: ${await zaehler().innerText().catch(() => '—')}`);
  }],
  ['Öffnen und als gelesen markieren', async () => {
    await zeigen('Bestand 0042');
    const gelesen = waehrendDesAbgleichs('gelesen', async () => {
      await waehrendDesAbgleichs('message', () => zeile('Bestand 0042').click());
    });
    await gelesen;
    await seite.getByRole('article', { name: 'Nachricht' }).getByRole('heading', { name: 'Bestand 0042' }).waitFor();
    gleich(await zeile('Bestand 0042').locator('[data-ungelesen]').count(), 0, 'ungelesene Marke');
  }],
  ['Verschieben', async () => {
    for (const betreff of ['Bestand 0043', 'Bestand 0044']) {
      await (await zeigen(betreff)).click({ button: 'right' });
      await seite.getByRole('menuitem', { name: 'Verschieben' }).click();
      await waehrendDesAbgleichs('verschieben', () => seite.getByRole('menuitem', { name: 'Projekte' }).click());
      await warteBis(async () => (await zeigen(betreff)) === null, `${betreff} aus der Liste`);
    }
  }],
  ['Strg+Z nimmt die zweite Verschiebung zurück', async () => {
    // Its job still waits behind the pass: withdrawn, and the mail fetched back.
    await waehrendDesAbgleichs('nachricht_zurueckholen', () => seite.keyboard.press('Control+z'));
    await warteBis(async () => (await seite.locator('.kp-hinweisbox').innerText().catch(() => '')) === 'Zurückgenommen: Verschieben.',
      async () => `Hinweis: ${await seite.locator('.kp-hinweisbox').innerText().catch(() => '—')}`);
    await warteBis(async () => (await zeigen('Bestand 0044')) !== null, 'Bestand 0044 wieder in der Liste');
    if (!(await rufen('sync_fortschritt')).laeuft) throw new Error('Die Rücknahme endete erst nach dem Abgleich');
  }],
  ['Suchen', async () => {
    await seite.getByRole('button', { name: 'In den Nachrichten suchen' }).click();
    await seite.getByLabel('Suche in der Liste').fill('Bestand');
    await waehrendDesAbgleichs('suche', () => seite.getByLabel('Suche in der Liste').press('Enter'));
    await seite.getByText(/\d+ (von [\d.]+ )?Treffer/).first().waitFor();
    // The pass holds the core, so the search by meaning was left out, and says so.
    await seite.getByText('Bedeutungssuche übersprungen — der Kern gleicht gerade ab').waitFor();
  }],
  ['Leitung frei: der Abgleich endet, die Verschiebung erreicht den Server', async () => {
    drossel.setzen(0);
    await fortschritt().waitFor({ state: 'detached', timeout: wartezeit(60_000) });
    const betreffe = (ordner, ...suche) => doveadm('fetch', '-u', process.env.KELVO_BENUTZER, 'hdr.subject', 'mailbox', ordner, ...suche);
    await warteBis(() => betreffe('Projekte', 'all').includes('Bestand 0043'), 'Bestand 0043 in „Projekte“');
    await warteBis(() => betreffe('INBOX', 'seen').includes('Bestand 0042'), 'Bestand 0042 gelesen');
    gleich(betreffe('Projekte', 'all').includes('Bestand 0044'), false, 'zurückgenommene Verschiebung am Server');
  }],
];

const gut = await lauf(schritte, { bildordner, seiteVon: () => seite });
await postfach.beenden();
await drossel.beenden();
process.exit(gut ? 0 : 1);
