// The notes view and the notes window in Chromium. In sample mode the view
// says it cannot save. Live, with a connected IMAP mailbox
// (shell/e2e/aufgaben_notizen_e2e.cpp), the core keeps notes on this
// computer: the page writes one by itself, saves with Ctrl+S, names the
// missing folders, and a note saved in the notes window shows in the main
// window.
//   KELVO_VERBINDEN=… node e2e/notizen.e2e.mjs <kelvo> <screenshot folder>
import { gleich, lauf, warteBis } from './harness.mjs';
import { livePostfach } from './konto.mjs';

const [programm, bildordner] = process.argv.slice(2);
const KONTEXT = { viewport: { width: 1440, height: 900 } };
const OHNE_KERN = 'Ohne die Fenra Kelvo-Hülle gibt es keinen Kern. Hier lässt sich nichts speichern.';

const postfach = await livePostfach(programm, { kontext: KONTEXT });
const attrappe = await (await postfach.browser.newContext(KONTEXT)).newPage();
let seite = attrappe;

const zeile = (s, text) => s.locator('.notes-row[data-notiz]').filter({ hasText: text });
const status = (s = seite) => s.getByTestId('notizstatus');
async function notizenOeffnen() {
  await seite.locator('.leiste .kachel').filter({ hasText: 'Notizen' }).click();
  await seite.getByRole('region', { name: 'Notiz', exact: true }).waitFor();
}
async function neueNotiz(s, titel, text) {
  await s.getByRole('button', { name: 'Neue Notiz' }).first().click();
  await s.getByLabel('Titel', { exact: true }).fill(titel);
  await s.getByRole('textbox', { name: 'Text' }).click();
  await s.keyboard.type(text);
}

const schritte = [
  ['Attrappen: ohne Kern lässt sich nichts speichern', async () => {
    await attrappe.goto(`${postfach.adresse.basis}/`);
    await notizenOeffnen();
    await seite.getByText(OHNE_KERN).waitFor();
    await zeile(seite, 'Ideen für den Messestand').waitFor();
    await neueNotiz(seite, 'Probe', 'Etwas');
    await status().filter({ hasText: 'Die Notiz liess sich nicht speichern. ' }).waitFor();
  }],
  ['Attrappen: Escape leert und schließt die Suche', async () => {
    await seite.getByRole('button', { name: 'In Titel und Text suchen' }).click();
    await seite.getByPlaceholder('In Titel und Text suchen').fill('Stadtwerke');
    await seite.getByPlaceholder('In Titel und Text suchen').press('Escape');
    await seite.getByPlaceholder('In Titel und Text suchen').waitFor({ state: 'detached' });
  }],
];

if (process.env.KELVO_VERBINDEN) schritte.push(
  ['Live: eine Notiz schreibt sich selbst, lokal und „nur hier"', async () => {
    seite = postfach.seite;
    await postfach.verbinden();
    await notizenOeffnen();
    await neueNotiz(seite, 'Einkaufsliste', 'Milch, Brot');
    await status().filter({ hasText: 'gespeichert' }).waitFor();
    await warteBis(async () => /^n[0-9a-f]+-[0-9a-f]+$/.test((await zeile(seite, 'Einkaufsliste').getAttribute('data-notiz')) ?? ''),
      async () => `Kennung ${await zeile(seite, 'Einkaufsliste').getAttribute('data-notiz')}`);
    await seite.getByRole('region', { name: 'Notiz', exact: true }).locator('.pille').filter({ hasText: 'nur hier' }).waitFor();
  }],
  ['Live: Strg+S speichert sofort, ohne Speichern-Dialog des Browsers', async () => {
    await seite.getByRole('textbox', { name: 'Text' }).click();
    await seite.keyboard.type(', Käse');
    await seite.keyboard.press('Control+s');
    await status().filter({ hasText: 'gespeichert' }).waitFor();
    await seite.reload();
    await notizenOeffnen();
    await warteBis(async () => (await seite.getByLabel('Titel', { exact: true }).count()) > 0 && (await seite.getByLabel('Titel', { exact: true }).inputValue()) === 'Einkaufsliste',
      'die letzte Notiz öffnet sich nicht wieder');
    await seite.getByRole('textbox', { name: 'Text' }).getByText('Milch, Brot, Käse').waitFor();
  }],
  ['Live: IMAP kennt keine Notizordner', async () => {
    await seite.locator('.notes-postfach-kopf').first().click({ button: 'right' });
    await seite.locator('.notes-menue').getByText('Diese Anbindung unterstützt keine zusätzlichen Notizordner.').waitFor();
    await seite.keyboard.press('Escape');
    await seite.mouse.click(5, 5);
  }],
  ['Live: die offene Notiz löschen vergisst sie', async () => {
    await zeile(seite, 'Einkaufsliste').click();
    await seite.getByRole('button', { name: 'Notiz löschen' }).click();
    const frage = seite.getByRole('alertdialog');
    await frage.getByText('Notizen liegen nur auf diesem Rechner. Kein Abgleich holt sie zurück.').waitFor();
    await frage.getByRole('button', { name: 'Löschen' }).click();
    await warteBis(async () => (await zeile(seite, 'Einkaufsliste').count()) === 0, 'Notiz noch da');
    await seite.reload();
    await notizenOeffnen();
    await seite.locator('.notes-listenkoerper').getByText('Noch keine Notiz').waitFor();
    await seite.getByText('Keine Notiz gewählt').waitFor();
  }],
  ['Live: eine Notiz aus dem Notizfenster steht im Hauptfenster', async () => {
    const [fenster] = await Promise.all([
      seite.context().waitForEvent('page'),
      seite.getByRole('button', { name: 'Notizen in einem eigenen Fenster öffnen' }).click(),
    ]);
    await fenster.getByRole('region', { name: 'Notiz', exact: true }).waitFor();
    gleich(await fenster.getByRole('button', { name: 'Notizen in einem eigenen Fenster öffnen' }).count(), 0, 'kein Fensterknopf im Fenster');
    await neueNotiz(fenster, 'Aus dem Fenster', 'Zweiter Bildschirm');
    await status(fenster).filter({ hasText: 'gespeichert' }).waitFor();
    await fenster.close();
    await seite.getByRole('button', { name: 'In Titel und Text suchen' }).click();
    await seite.getByPlaceholder('In Titel und Text suchen').fill('Fenster');
    await zeile(seite, 'Aus dem Fenster').waitFor();
    await seite.getByPlaceholder('In Titel und Text suchen').press('Escape');
  }],
  ['Live: Tab und Enter im Titel führen in den Text, nichts Getipptes geht verloren', async () => {
    for (const taste of ['Tab', 'Enter']) {
      const titel = `Messe ${taste}`;
      await seite.getByRole('button', { name: 'Neue Notiz' }).first().click();
      const feld = seite.getByLabel('Titel', { exact: true });
      await feld.click();
      // Real key presses, no pause between title, key and text.
      await seite.keyboard.type(titel);
      await seite.keyboard.press(taste);
      await seite.keyboard.type('Starkstrom klären.');
      gleich(await feld.inputValue(), titel, `Titel nach ${taste}`);
      const text = seite.getByRole('textbox', { name: 'Text' });
      gleich((await text.innerText()).trim(), 'Starkstrom klären.', `Text nach ${taste}`);
      gleich(await text.evaluate((el) => el === document.activeElement), true, `Fokus im Text nach ${taste}`);
      await status().filter({ hasText: 'gespeichert' }).waitFor();
      await zeile(seite, titel).getByText('Starkstrom klären.').waitFor();
    }
    // From the text, Shift+Tab reaches the format bar.
    await seite.keyboard.press('Shift+Tab');
    gleich(await seite.evaluate(() => !!document.activeElement?.closest('.notes-format')), true, 'Shift+Tab in die Formatleiste');
  }],
);

const gut = await lauf(schritte, { bildordner, seiteVon: () => seite });
await postfach.beenden();
process.exit(gut ? 0 : 1);
