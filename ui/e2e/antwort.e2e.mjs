// The page's part of the reply and read-state test (shell/e2e/versand_e2e.cpp
// puts the mail in and checks what arrived): the folder list begins with the
// special folders under their German names; opening the mail marks it read
// at the server; "Als ungelesen markieren" on the open mail stays unread
// through the page's next fetches of it; a reply from the editor goes out
// with a file attached through the file dialog, whose "Anhängen" is clicked
// with the mouse above the docked editor.
//   KELVO_VERBINDEN=… KELVO_DOVEADM=<dovecot.conf> KELVO_BENUTZER=… node e2e/antwort.e2e.mjs <kelvo> <screenshot folder>
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { gleich, lauf, stilUndVariable, warteBis } from './harness.mjs';
import { livePostfach } from './konto.mjs';

const [programm, bildordner] = process.argv.slice(2);
// The file dialog lists the places of HOME: a home of the test's own.
process.env.HOME = mkdtempSync(join(tmpdir(), 'kelvo-heim-'));
mkdirSync(join(process.env.HOME, 'Dokumente'));
writeFileSync(join(process.env.HOME, 'Dokumente', 'messeplan.txt'), 'Halle 4, Stand 12.\n');
const postfach = await livePostfach(programm, { kontext: { viewport: { width: 1400, height: 900 } } });
const { seite, rufen } = postfach;
const BETREFF = 'Messeplanung';
// The flags of the mail at the server.
const flaggen = () => execFileSync('doveadm', ['-c', process.env.KELVO_DOVEADM, 'fetch', '-u', process.env.KELVO_BENUTZER,
  'flags', 'mailbox', 'INBOX', 'header', 'Subject', BETREFF], { encoding: 'utf8' });
const gelesen = () => flaggen().includes('\\Seen');
const ansicht = () => seite.getByRole('article', { name: 'Nachricht' });

// Every mark the page sends, in order.
const markierungen = [];
seite.on('request', (r) => {
  if (r.url().endsWith('/ipc/gelesen')) markierungen.push(JSON.parse(r.postData() ?? '{}').gelesen);
});

const schritte = [
  ['Postfach verbinden', postfach.verbinden],
  ['Die Sonderordner zuerst, mit deutschen Namen', async () => {
    // The fixture's mailbox has INBOX, Drafts, Sent, Trash and Junk, no archive.
    const ordner = seite.locator('.kp-ordnerleiste [role="treeitem"]');
    await ordner.filter({ hasText: 'Spam' }).first().waitFor();
    const namen = (await ordner.allInnerTexts()).map((t) => t.split('\n')[0].trim()).filter(Boolean);
    gleich(namen.slice(0, 5).join(', '), 'Posteingang, Entwürfe, Gesendet, Papierkorb, Spam', `Ordnerliste (${namen.join(', ')})`);
  }],
  ['Öffnen liest die Nachricht', async () => {
    await seite.locator('.kp-ordnerleiste [role="treeitem"]').filter({ hasText: 'Posteingang' }).first().click();
    await seite.locator('[data-mail-row]').filter({ hasText: BETREFF }).first().click();
    await ansicht().getByText(BETREFF).first().waitFor();
    await warteBis(gelesen, () => `am Server: ${flaggen()}`);
  }],
  ['Als ungelesen markieren bleibt stehen', async () => {
    // The unread mark raises the change stamp, the page fetches the open
    // mail again; a pass more gives it a second chance to undo the mark.
    const abgeholt = () => seite.waitForResponse((r) => r.url().endsWith('/ipc/message'));
    const erstesHolen = abgeholt();
    await ansicht().getByRole('button', { name: 'Mehr' }).click();
    await seite.getByRole('menuitem', { name: 'Als ungelesen markieren' }).click();
    await erstesHolen;
    await warteBis(() => !gelesen(), () => `am Server: ${flaggen()}`);
    const zweitesHolen = abgeholt();
    await rufen('sync_now', {});
    await zweitesHolen;
    // What the page does with the answer runs before its next frame.
    await seite.evaluate(() => new Promise((fertig) => requestAnimationFrame(() => setTimeout(fertig, 0))));
    gleich(markierungen.at(-1), false, `letzte Markierung (${JSON.stringify(markierungen)})`);
    gleich(gelesen(), false, `\\Seen am Server (${flaggen().trim()})`);
    await ansicht().getByRole('button', { name: 'Mehr' }).click();
    await seite.getByRole('menuitem', { name: 'Als gelesen markieren' }).waitFor();
    await seite.keyboard.press('Escape');
  }],
  ['Antwort aus dem Editor', async () => {
    await ansicht().getByRole('button', { name: 'Antworten' }).click();
    const editor = seite.locator('[role="dialog"]').filter({ has: seite.getByRole('button', { name: 'Senden' }) }).first();
    const text = editor.getByRole('textbox', { name: 'Nachricht' });
    await text.click();
    await text.press('Control+Home');
    await text.pressSequentially('Passt, danke.');
    await editor.locator('[data-tip="Datei anhängen"]').click();
    const wahl = seite.getByRole('dialog', { name: 'Datei anhängen' });
    // "Sortieren" in the app's field colours on the dark theme.
    gleich(await seite.evaluate(() => document.documentElement.dataset.theme), 'dark', 'Thema');
    for (const [eigenschaft, variable] of [['background-color', '--bg2'], ['color', '--fg'], ['border-top-color', '--bd']]) {
      const stil = await stilUndVariable(wahl.getByLabel('Sortieren'), eigenschaft, variable);
      gleich(stil.ist, stil.soll, `Sortieren: ${eigenschaft}`);
    }
    await wahl.getByRole('navigation', { name: 'Orte' }).getByRole('button', { name: 'Dokumente' }).click();
    await wahl.getByRole('row').filter({ hasText: 'messeplan.txt' }).click();
    // A real mouse click: covered by the editor it would land on the editor.
    const knopf = wahl.getByRole('button', { name: 'Anhängen', exact: true });
    const feld = await knopf.boundingBox();
    await seite.mouse.click(feld.x + feld.width / 2, feld.y + feld.height / 2);
    await wahl.waitFor({ state: 'detached' });
    await editor.getByRole('list', { name: 'Anhänge' }).getByText('messeplan.txt').waitFor();
    await editor.getByRole('button', { name: 'Senden' }).click();
    await editor.waitFor({ state: 'detached' });
    await rufen('sync_now', {});
  }],
];

const gut = await lauf(schritte, { bildordner, seiteVon: () => seite });
await postfach.beenden();
process.exit(gut ? 0 : 1);
