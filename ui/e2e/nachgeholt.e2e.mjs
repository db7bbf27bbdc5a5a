// A pass cut midway is finished by the program's own try, and the page's failure notice goes
// with it. kelvo reaches Dovecot through the relay (platform/testdata/drossel.py). After a
// first pass the test lets 1,500 new mails into "Ablage" and narrows the line, so that the
// page's next pass takes its time, and cuts the line while that pass lists them: the pass
// fails and the page says so. Then the line opens; the program tries again on its own, the
// store gets the rest, and the failure notice goes, with no pass of the page's own (its next
// comes after 300 s). Started by shell/e2e/versand_e2e.cpp:
//   KELVO_VERBINDEN=… KELVO_NACHSCHUB=<maildir> node e2e/nachgeholt.e2e.mjs <kelvo> <screenshot folder>
import { readdirSync, renameSync } from 'node:fs';
import { join } from 'node:path';
import { drosselStarten, gleich, lauf, warteBis } from './harness.mjs';
import { livePostfach, verbindenArgumente } from './konto.mjs';

// Slow enough that the new mail's listing is still under way when the line is cut.
const LANGSAM = 8 * 1024;
const ALLE = 1_100 + 1 + 1_500;
const FEHLGESCHLAGEN = 'Abgleich fehlgeschlagen';

const [programm, bildordner] = process.argv.slice(2);
const argumente = verbindenArgumente();
const drossel = await drosselStarten(argumente.einstellungen.imap.port);
argumente.einstellungen.imap.port = drossel.port;
const postfach = await livePostfach(programm, { argumente });
const { seite, rufen } = postfach;
// The passes the page itself asks for.
let paesse = 0;
seite.on('request', (r) => {
  if (r.url().endsWith('/ipc/sync_now')) paesse += 1;
});
// The notices as the status line's menu lists them.
async function hinweise() {
  const menue = seite.getByRole('dialog', { name: 'Hinweise' });
  if (!(await menue.isVisible())) await seite.getByTestId('statuszeile').click();
  return menue.innerText();
}

const schritte = [
  ['Postfach verbinden, erster Abgleich', () => postfach.verbindenUndAbgleichen(1_101)],
  ['Die Leitung reißt, während der nächste Abgleich die neue Post holt', async () => {
    drossel.setzen(LANGSAM);
    const ordner = process.env.KELVO_NACHSCHUB;
    for (const name of readdirSync(join(ordner, 'tmp'))) renameSync(join(ordner, 'tmp', name), join(ordner, 'cur', name));
    paesse = 0;
    // A fresh page starts its pass at once.
    await seite.reload();
    await warteBis(async () => {
      const f = await rufen('sync_fortschritt');
      return f.laeuft && f.geholt >= 1_101 + 100;
    }, async () => `Fortschritt: ${JSON.stringify(await rufen('sync_fortschritt'))}`, 120_000);
    drossel.kappen();
    await warteBis(async () => (await hinweise()).includes(FEHLGESCHLAGEN), async () => `Hinweise: ${await hinweise()}`, 120_000);
    await warteBis(async () => String(await rufen('hinweis')).startsWith('Der Abgleich ist noch nicht vollständig.'),
      async () => `Hinweis: ${await rufen('hinweis')}`);
    const s = await rufen('status');
    if (s.messageCount >= ALLE) throw new Error(`Der Abgleich war schon durch (${s.messageCount})`);
  }],
  ['Die Leitung ist wieder da: das Programm holt den Rest, die Seite nimmt ihren Fehler zurück', async () => {
    drossel.oeffnen();
    drossel.setzen(0);
    await warteBis(async () => (await rufen('status')).messageCount >= ALLE,
      async () => `Bestand: ${(await rufen('status')).messageCount} von ${ALLE}; ${await rufen('hinweis')}`, 120_000);
    await warteBis(async () => !(await hinweise()).includes(FEHLGESCHLAGEN), async () => `Hinweise: ${await hinweise()}`);
    gleich(paesse, 1, 'Abgleiche der Seite');
  }],
];

const gut = await lauf(schritte, { bildordner, seiteVon: () => seite });
await postfach.beenden();
await drossel.beenden();
process.exit(gut ? 0 : 1);
