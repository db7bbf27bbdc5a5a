// Deleting with undo against Dovecot (started by shell/e2e/versand_e2e.cpp):
// two selected mails deleted with Entf reach the trash at the server, one
// Strg+Z brings both back into the inbox. In a mailbox without a trash
// folder (KELVO_OHNE_PAPIERKORB=1) Entf asks first, and cancelling keeps the
// mail.
//   KELVO_VERBINDEN=… KELVO_DOVEADM=<dovecot.conf> KELVO_BENUTZER=… node e2e/loeschen.e2e.mjs <kelvo> <screenshot folder>
import { execFileSync } from 'node:child_process';
import { gleich, lauf, warteBis } from './harness.mjs';
import { livePostfach } from './konto.mjs';

const [programm, bildordner] = process.argv.slice(2);
const ohnePapierkorb = process.env.KELVO_OHNE_PAPIERKORB === '1';
const postfach = await livePostfach(programm, { kontext: { viewport: { width: 1400, height: 900 } } });
const { seite } = postfach;
const zeilen = () => seite.locator('[data-mail-row]');
const zeile = (betreff) => zeilen().filter({ hasText: betreff }).first();
// The subjects of a folder at the server.
const betreffe = (ordner) => execFileSync('doveadm', ['-c', process.env.KELVO_DOVEADM, 'fetch', '-u', process.env.KELVO_BENUTZER,
  'hdr.subject', 'mailbox', ordner, 'all'], { encoding: 'utf8' });
const liegtIn = (ordner, ...namen) => { const b = betreffe(ordner); return namen.every((n) => b.includes(n)); };
const fehltIn = (ordner, ...namen) => { const b = betreffe(ordner); return namen.every((n) => !b.includes(n)); };

const posteingang = async (anzahl) => {
  await seite.locator('.kp-ordnerleiste [role="treeitem"]').filter({ hasText: /Posteingang|INBOX/ }).first().click();
  await warteBis(async () => (await zeilen().count()) === anzahl, async () => `${await zeilen().count()} statt ${anzahl} Zeilen im Posteingang`);
};

const schritte = [['Postfach verbinden', postfach.verbinden]];
if (!ohnePapierkorb) schritte.push(
  ['Zwei gewählte Nachrichten mit Entf in den Papierkorb', async () => {
    await posteingang(3);
    await zeile('Erste Loeschprobe').click({ modifiers: ['Control'] });
    await zeile('Zweite Loeschprobe').click({ modifiers: ['Control'] });
    await seite.getByText('2 ausgewählt').waitFor();
    await seite.keyboard.press('Delete');
    await warteBis(async () => (await zeilen().count()) === 1,
      async () => `${await zeilen().count()} Zeilen nach dem Löschen, Hinweis: ${await seite.locator('.kp-hinweisbox').allInnerTexts()}`);
    await warteBis(() => liegtIn('Trash', 'Erste Loeschprobe', 'Zweite Loeschprobe') && fehltIn('INBOX', 'Erste Loeschprobe', 'Zweite Loeschprobe'),
      () => `am Server: Posteingang ${betreffe('INBOX')} Papierkorb ${betreffe('Trash')}`);
  }],
  ['Strg+Z holt beide in den Posteingang zurück', async () => {
    // Every text of the list's notice, also one that shows only briefly.
    await seite.evaluate(() => {
      const texte = (window.__hinweise = []);
      new MutationObserver(() => {
        const t = document.querySelector('.kp-hinweisbox')?.textContent ?? '';
        if (t && texte[texte.length - 1] !== t) texte.push(t);
      }).observe(document.body, { subtree: true, childList: true, characterData: true });
    });
    await seite.keyboard.press('Control+z');
    await warteBis(async () => (await seite.evaluate(() => window.__hinweise)).includes('Zurückgenommen: Löschen (2).'),
      async () => `Hinweise: ${JSON.stringify(await seite.evaluate(() => window.__hinweise))}`);
    const texte = await seite.evaluate(() => window.__hinweise);
    gleich(texte[0], 'Löschen (2) wird zurückgenommen …', 'erster Hinweis');
    await warteBis(() => liegtIn('INBOX', 'Erste Loeschprobe', 'Zweite Loeschprobe') && fehltIn('Trash', 'Erste Loeschprobe', 'Zweite Loeschprobe'),
      () => `am Server: Posteingang ${betreffe('INBOX')} Papierkorb ${betreffe('Trash')}`);
    await posteingang(3);
  }],
);
else schritte.push(
  ['Ohne Papierkorb: Entf fragt erst, Abbrechen behält die Nachricht', async () => {
    await posteingang(1);
    await zeile('Einzige Nachricht').click();
    await seite.keyboard.press('Delete');
    const frage = seite.getByRole('alertdialog', { name: 'Endgültig löschen?' });
    await frage.getByText('Fenra Kelvo kennt den Papierkorb dieses Postfachs noch nicht.', { exact: false }).waitFor();
    await frage.getByRole('button', { name: 'Abbrechen' }).click();
    await frage.waitFor({ state: 'detached' });
    gleich(await zeilen().count(), 1, 'Zeilen nach Abbrechen');
    gleich(liegtIn('INBOX', 'Einzige Nachricht'), true, 'Nachricht am Server');
  }],
);

const gut = await lauf(schritte, { bildordner, seiteVon: () => seite });
await postfach.beenden();
process.exit(gut ? 0 : 1);
