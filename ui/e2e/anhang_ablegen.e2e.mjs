// The page's part of saving an attachment from the viewer (shell/e2e/versand_e2e.cpp starts the
// peers): a mail with a PDF attachment is put into Dovecot, the reading pane's attachment card
// opens the viewer, "Auf diesem Rechner ablegen" stores it through the save dialog; the same from
// the mail window. Each saved file holds exactly the part's bytes.
//   KELVO_VERBINDEN=… KELVO_DOVEADM=<dovecot.conf> KELVO_BENUTZER=… node e2e/anhang_ablegen.e2e.mjs <kelvo> <screenshot folder>
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { gleich, lauf, warteBis, wartezeit } from './harness.mjs';
import { livePostfach } from './konto.mjs';
import { pdfBauen } from './pdfbau.mjs';

const [programm, bildordner] = process.argv.slice(2);
// The save dialog lists the places of HOME: a home of the test's own.
process.env.HOME = mkdtempSync(join(tmpdir(), 'kelvo-heim-'));
const dokumente = join(process.env.HOME, 'Dokumente');
mkdirSync(dokumente);

const BETREFF = 'Angebot zur Ansicht';
const pdf = pdfBauen(2, { binaer: true });
// Base64 in lines of 76, as a mail program writes it.
const teil = pdf.toString('base64').replace(/.{76}/g, '$&\r\n');
const mail = [
  'From: Lena Hartmann <lena@kelvo.test>', `To: ${process.env.KELVO_BENUTZER}`, `Subject: ${BETREFF}`,
  'Message-ID: <angebot@kelvo.test>', 'Date: Fri, 01 Mar 2024 10:00:00 +0000', 'MIME-Version: 1.0',
  'Content-Type: multipart/mixed; boundary="g"', '', '--g', 'Content-Type: text/plain; charset=utf-8', '',
  'Anbei das Angebot.', '--g', 'Content-Type: application/pdf; name="Angebot.pdf"',
  'Content-Disposition: attachment; filename="Angebot.pdf"', 'Content-Transfer-Encoding: base64', '',
  teil, '--g--', '',
].join('\r\n');
execFileSync('doveadm', ['-c', process.env.KELVO_DOVEADM, 'save', '-u', process.env.KELVO_BENUTZER, '-m', 'INBOX'], { input: mail });

const postfach = await livePostfach(programm, { kontext: { viewport: { width: 1400, height: 900 } } });
const { seite } = postfach;
let fenster;

// Opens the viewer from the attachment card of `s`, saves under `name` in "Dokumente" and checks
// the notice and the file's bytes.
async function ablegen(s, name) {
  await s.locator('.kp-anhang-haupt').filter({ hasText: 'Angebot.pdf' }).click();
  const betrachter = s.getByRole('dialog', { name: 'Angebot.pdf' });
  await betrachter.waitFor();
  await betrachter.getByRole('button', { name: 'Auf diesem Rechner ablegen' }).click();
  const wahl = s.getByRole('dialog', { name: 'Speichern unter' });
  await wahl.getByRole('navigation', { name: 'Orte' }).getByRole('button', { name: 'Dokumente' }).click();
  const feld = wahl.getByRole('textbox', { name: 'Name', exact: true });
  await warteBis(async () => (await feld.inputValue()) === 'Angebot.pdf', async () => `Vorschlag: ${await feld.inputValue()}`);
  await feld.fill(name);
  await wahl.getByRole('button', { name: 'Hier speichern' }).click();
  await wahl.waitFor({ state: 'detached' });
  const pfad = join(dokumente, name);
  const hinweis = betrachter.getByRole('status');
  await warteBis(async () => (await hinweis.count()) > 0 && (await hinweis.innerText()).trim() === `Abgelegt: ${pfad}`,
    async () => `Hinweis: ${(await hinweis.count()) ? await hinweis.innerText() : '—'}`);
  gleich(Buffer.compare(readFileSync(pfad), pdf), 0, `Bytes von ${name} (${readFileSync(pfad).length} statt ${pdf.length})`);
  await betrachter.getByRole('button', { name: 'Schließen' }).first().click();
  await betrachter.waitFor({ state: 'detached' });
}

const ok = await lauf([
  ['Postfach verbinden', postfach.verbinden],
  ['aus dem Betrachter des Lesebereichs ablegen', async () => {
    await seite.locator('.kp-ordnerleiste [role="treeitem"]').filter({ hasText: 'Posteingang' }).first().click();
    await seite.locator('[data-mail-row]').filter({ hasText: BETREFF }).first().click({ timeout: wartezeit(60_000) });
    await seite.getByRole('article', { name: 'Nachricht' }).getByText(BETREFF).first().waitFor();
    await ablegen(seite, 'Angebot.pdf');
  }],
  ['aus dem Betrachter des Mailfensters ablegen', async () => {
    // The core's answer to the window request, to tell a lost click from a lost window.
    let geoeffnet = 'keine Anfrage';
    seite.on('response', async (r) => { if (r.url().endsWith('/ipc/fenster_oeffnen')) geoeffnet = `${r.status()} ${await r.text()}`; });
    const neu = seite.context().waitForEvent('page', { timeout: wartezeit(60_000) });
    await seite.getByRole('button', { name: 'Im eigenen Fenster öffnen — für den zweiten Bildschirm' }).click();
    fenster = await neu.catch((g) => { throw new Error(`${g.message}; fenster_oeffnen: ${geoeffnet}`); });
    await fenster.locator('[data-fenster="mail"]').waitFor();
    await ablegen(fenster, 'Angebot aus dem Fenster.pdf');
  }],
], { bildordner, seiteVon: () => fenster ?? seite });

await postfach.beenden();
process.exit(ok ? 0 : 1);
