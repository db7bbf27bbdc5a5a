// The mail page in a real browser: sample mode first (list, reading pane,
// delete with undo, the question before deleting for good), then live
// against a tarvex.db written by the seeding program.
//   node e2e/mail.e2e.mjs <kelvo> <screenshot folder> [<seeding program>]
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { Kelvo, browserStarten, gleich, lauf, warteBis } from './harness.mjs';

const [programm, bildordner, saeen] = process.argv.slice(2);
const kelvo = new Kelvo(programm);
if (saeen) execFileSync(saeen, [join(kelvo.appdata, 'TARVEX')], { stdio: 'inherit' });
const adresse = await kelvo.starten();
const browser = await browserStarten();
const kontext = await browser.newContext({ viewport: { width: 1400, height: 900 } });
let seite;
let anzahl = 0;

const zeilen = () => seite.locator('[data-mail-row]');
const hinweis = () => seite.locator('.kp-hinweisbox');

const schritte = [
  ['Attrappen: Posteingang mit Datumsfächern und Lesebereich', async () => {
    seite = await kontext.newPage();
    await seite.goto(`${adresse.basis}/`);
    await seite.getByRole('heading', { name: 'Posteingang' }).waitFor();
    await seite.locator('.kp-ende').waitFor();
    anzahl = await zeilen().count();
    if (anzahl < 2) throw new Error(`nur ${anzahl} Nachrichten im Posteingang`);
    await seite.getByRole('button', { name: /^Heute/ }).waitFor();
    await zeilen().first().click();
    await seite.getByRole('article', { name: 'Nachricht' }).getByRole('heading', { name: 'Angebot für die Frühjahrsaktion' }).waitFor();
    await seite.getByRole('button', { name: 'Angebot.pdf speichern unter …' }).waitFor();
  }],
  ['Attrappen: Löschen und Strg+Z', async () => {
    await seite.keyboard.press('Delete');
    await warteBis(async () => (await zeilen().count()) === anzahl - 1, 'eine Nachricht weniger nach dem Löschen');
    await seite.keyboard.press('Control+z');
    await warteBis(async () => (await hinweis().innerText().catch(() => '')) === 'Zurückgenommen: Löschen.', async () => `Hinweis: ${await hinweis().innerText().catch(() => '—')}`);
    await warteBis(async () => (await zeilen().count()) === anzahl, 'die Nachricht ist zurück');
  }],
  ['Attrappen: ohne Papierkorb erst fragen', async () => {
    await seite.locator('.kp-ordnerleiste').getByText('Posteingang').last().click();
    await warteBis(async () => (await zeilen().count()) === 1, 'eine Nachricht im Teampostfach');
    await zeilen().first().click();
    await seite.keyboard.press('Delete');
    const frage = seite.getByRole('alertdialog', { name: 'Endgültig löschen?' });
    await frage.waitFor();
    await frage.getByRole('button', { name: 'Abbrechen' }).click();
    gleich(await zeilen().count(), 1, 'Nachricht nach Abbrechen');
  }],
];

let ok = false;
try {
  ok = await lauf(schritte, { bildordner, seiteVon: () => seite });
  if (process.env.KELVO_E2E_BILD) await seite.screenshot({ path: process.env.KELVO_E2E_BILD });
} finally {
  await browser.close();
  await kelvo.beenden();
}
process.exit(ok ? 0 : 1);
