// The page's part of the sending test (shell/e2e/versand_e2e.cpp starts the
// peers and checks what arrived): connect the account, write a mail with a
// Bcc recipient and one long line, send it, forward a mail with its
// attachment, and save a draft.
//   KELVO_VERBINDEN=<imap_verbinden arguments> KELVO_AN=… KELVO_BCC=… node e2e/versand.e2e.mjs <kelvo> <screenshot folder>
import { lauf, warteBis } from './harness.mjs';
import { livePostfach } from './konto.mjs';

const [programm, bildordner] = process.argv.slice(2);
const postfach = await livePostfach(programm);
const { seite, rufen, konto } = postfach;
const editor = () => seite.getByRole('dialog', { name: 'Neue Nachricht' });

// The composer closes once its mail is queued; the error line it shows instead ends the wait
// at once and names what the core said.
async function abgegeben(dialog) {
  const fehler = dialog.locator('.fehlerzeile[role=alert]');
  await warteBis(async () => (await dialog.count()) === 0 || (await fehler.count()) > 0,
    async () => `Editor noch offen: ${await dialog.innerText().catch(() => '')}`);
  if (await dialog.count()) throw new Error(`Editor meldet: ${await fehler.innerText()}`);
}

const schritte = [
  ['Postfach verbinden', postfach.verbinden],
  ['Mit Bcc senden', async () => {
    await seite.keyboard.press('Control+n');
    await editor().getByText(konto).waitFor();
    await editor().getByLabel('An', { exact: true }).fill(process.env.KELVO_AN);
    await editor().getByRole('button', { name: 'Bcc', exact: true }).click();
    await editor().getByLabel('Bcc', { exact: true }).fill(process.env.KELVO_BCC);
    await editor().getByLabel('Betreff').fill('Mit stiller Kopie');
    const text = editor().getByRole('textbox', { name: 'Nachricht' });
    await text.fill(`Eine lange Zeile: ${'Wort '.repeat(600)}Ende.`);
    await text.press('Control+End');
    await text.press('Enter');
    await text.pressSequentially('Zweiter Absatz.');
    await editor().getByRole('button', { name: 'Senden' }).click();
    await abgegeben(editor());
  }],
  ['Weiterleiten mit Anhang', async () => {
    await rufen('sync_now', {});
    await seite.locator('.kp-ordnerleiste [role="treeitem"]').filter({ hasText: /Posteingang|INBOX/ }).last().click();
    await seite.getByText('Plan zum Weiterleiten').first().click();
    await seite.getByRole('article', { name: 'Nachricht' }).getByRole('button', { name: 'Weiterleiten' }).click();
    const weiter = seite.getByRole('dialog', { name: 'Weiterleiten' });
    await weiter.getByText('übernommen').waitFor();
    await weiter.getByLabel('An', { exact: true }).fill(process.env.KELVO_AN);
    await weiter.getByRole('button', { name: 'Senden' }).click();
    await abgegeben(weiter);
  }],
  ['Entwurf ablegen', async () => {
    await seite.keyboard.press('Control+n');
    await editor().getByText(konto).waitFor();
    await editor().getByLabel('Betreff').fill('Noch nicht fertig');
    await editor().getByRole('button', { name: 'Entwurf speichern' }).click();
    await abgegeben(editor());
    await rufen('sync_now', {});
  }],
];

const gut = await lauf(schritte, { bildordner, seiteVon: () => seite });
await postfach.beenden();
process.exit(gut ? 0 : 1);
