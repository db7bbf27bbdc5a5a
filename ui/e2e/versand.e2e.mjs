// The page's part of the sending test (shell/e2e/versand_e2e.cpp starts the
// peers and checks what arrived): connect the account, write a mail with a
// Bcc recipient and one long line, send it, forward a mail with its
// attachment, and save a draft.
//   KELVO_VERBINDEN=<imap_verbinden arguments> KELVO_AN=… KELVO_BCC=… node e2e/versand.e2e.mjs <kelvo> <screenshot folder>
import { Kelvo, browserStarten, gleich, lauf } from './harness.mjs';

const [programm, bildordner] = process.argv.slice(2);
const verbinden = JSON.parse(process.env.KELVO_VERBINDEN ?? '{}');
const kelvo = new Kelvo(programm);
const adresse = await kelvo.starten();
const browser = await browserStarten();
const seite = await (await browser.newContext()).newPage();
const editor = () => seite.getByRole('dialog', { name: 'Neue Nachricht' });
const rufen = (befehl, argumente) => seite.evaluate(([b, a]) => window.__KELVO__.aufrufen(b, a), [befehl, argumente]);

const schritte = [
  ['Postfach verbinden', async () => {
    await seite.goto(adresse.voll);
    await seite.getByTestId('statuszeile').waitFor();
    gleich(await rufen('imap_verbinden', verbinden), verbinden.adresse, 'verbundenes Konto');
    await seite.reload();
    await seite.getByTestId('statuszeile').waitFor();
  }],
  ['Mit Bcc senden', async () => {
    await seite.keyboard.press('Control+n');
    await editor().getByText(verbinden.adresse).waitFor();
    await editor().getByLabel('An', { exact: true }).fill(process.env.KELVO_AN);
    await editor().getByRole('button', { name: 'Bcc', exact: true }).click();
    await editor().getByLabel('Bcc', { exact: true }).fill(process.env.KELVO_BCC);
    await editor().getByLabel('Betreff').fill('Mit stiller Kopie');
    await editor().getByRole('textbox', { name: 'Nachricht' }).fill(`Eine lange Zeile: ${'Wort '.repeat(600)}Ende.`);
    await editor().getByRole('button', { name: 'Senden' }).click();
    await editor().waitFor({ state: 'detached' });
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
    await weiter.waitFor({ state: 'detached' });
  }],
  ['Entwurf ablegen', async () => {
    await seite.keyboard.press('Control+n');
    await editor().getByText(verbinden.adresse).waitFor();
    await editor().getByLabel('Betreff').fill('Noch nicht fertig');
    await editor().getByRole('button', { name: 'Entwurf speichern' }).click();
    await editor().waitFor({ state: 'detached' });
    await rufen('sync_now', {});
  }],
];

const gut = await lauf(schritte, { bildordner, seiteVon: () => seite });
await browser.close();
await kelvo.beenden();
process.exit(gut ? 0 : 1);
