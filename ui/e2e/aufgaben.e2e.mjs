// The tasks view in Chromium. In sample mode creating fails with the sample
// text and gives the title back, deleting meets a task the core does not
// know. Live, with a connected IMAP mailbox (shell/e2e/aufgaben_notizen_e2e.cpp),
// the core keeps tasks on this computer: created, ticked, renamed, dated
// and deleted through the page.
//   KELVO_VERBINDEN=… node e2e/aufgaben.e2e.mjs <kelvo> <screenshot folder>
import { gleich, lauf, warteBis } from './harness.mjs';
import { livePostfach } from './konto.mjs';

const [programm, bildordner] = process.argv.slice(2);
const KONTEXT = { viewport: { width: 1440, height: 900 } };
const NUR_HUELLE = 'Ein Postfach lässt sich nur in der Fenra Kelvo-Hülle verbinden, nicht im Browser.';

const postfach = await livePostfach(programm, { kontext: KONTEXT });
const attrappe = await (await postfach.browser.newContext(KONTEXT)).newPage();
let seite = attrappe;

const feld = () => seite.getByLabel('Neue Aufgabe');
const meldung = () => seite.getByTestId('aufgabenmeldung');
const zeile = (text) => seite.locator('.tasks-row').filter({ hasText: text });
async function aufgabenOeffnen() {
  await seite.locator('.leiste .kachel').filter({ hasText: 'Aufgaben' }).click();
  await seite.getByTestId('aufgabenstand').filter({ hasText: /offene Aufgabe/ }).waitFor();
}

const schritte = [
  ['Attrappen: Anlegen scheitert, der Titel kommt zurück; Escape leert', async () => {
    await attrappe.goto(`${postfach.adresse.basis}/`);
    await aufgabenOeffnen();
    await zeile('Raum für die Messe buchen').waitFor();
    await feld().fill('Angebot schreiben');
    await feld().press('Enter');
    gleich(await meldung().innerText(), `„Angebot schreiben" wurde nicht angelegt: ${NUR_HUELLE}`, 'Meldung');
    gleich(await feld().inputValue(), 'Angebot schreiben', 'Titel zurück');
    await feld().press('Escape');
    gleich(await feld().inputValue(), '', 'geleert');
  }],
  ['Attrappen: Löschen einer Aufgabe, die der Kern nicht kennt', async () => {
    await zeile('Raum für die Messe buchen').click({ button: 'right' });
    await seite.getByRole('menuitem', { name: 'Löschen' }).click();
    gleich(await seite.evaluate(() => document.activeElement?.textContent), 'Abbrechen', 'Fokus');
    await seite.getByRole('alertdialog').getByRole('button', { name: 'Löschen' }).click();
    await meldung().filter({ hasText: '„Raum für die Messe buchen" wurde nicht gelöscht — der Kern kennt die Aufgabe nicht. Aktualisieren zeigt den echten Stand.' }).waitFor();
    await zeile('Raum für die Messe buchen').waitFor();
  }],
];

if (process.env.KELVO_VERBINDEN) schritte.push(
  ['Live: anlegen mit Enter; die Kennung ist eine lokale', async () => {
    seite = postfach.seite;
    await postfach.verbinden();
    await aufgabenOeffnen();
    await feld().fill('Bericht schreiben');
    await feld().press('Enter');
    await warteBis(async () => /^a[0-9a-f]+-[0-9a-f]+$/.test((await zeile('Bericht schreiben').getAttribute('data-aufgabe')) ?? ''),
      async () => `Kennung ${await zeile('Bericht schreiben').getAttribute('data-aufgabe')}`);
  }],
  // The page's first pass may end at any moment and reload the list (a ticked task then leaves "Offen"):
  // the steps hold only to what a reload keeps.
  ['Live: Frist über das Menü, umbenennen, abhaken', async () => {
    await zeile('Bericht schreiben').click({ button: 'right' });
    await seite.getByRole('menuitemradio', { name: 'Morgen' }).click();
    await seite.getByRole('region', { name: 'Morgen' }).getByText('Bericht schreiben').waitFor();
    await zeile('Bericht schreiben').locator('.tasks-title').dblclick();
    await seite.getByLabel('Neuer Titel').fill('Bericht abgeben');
    await seite.getByLabel('Neuer Titel').press('Enter');
    await zeile('Bericht abgeben').waitFor();
    await zeile('Bericht abgeben').getByRole('checkbox', { name: 'Abhaken' }).click();
    await seite.getByRole('button', { name: /^Erledigt/ }).click();
    await zeile('Bericht abgeben').getByRole('checkbox', { name: 'Wieder öffnen' }).waitFor();
    await seite.getByRole('button', { name: 'Aufgaben neu vom Kern holen' }).click();
    await zeile('Bericht abgeben').getByRole('checkbox', { name: 'Wieder öffnen' }).waitFor();
  }],
  ['Live: löschen', async () => {
    await zeile('Bericht abgeben').click({ button: 'right' });
    await seite.getByRole('menuitem', { name: 'Löschen' }).click();
    await seite.getByRole('alertdialog').getByRole('button', { name: 'Löschen' }).click();
    await meldung().filter({ hasText: '„Bericht abgeben" gelöscht.' }).waitFor();
    gleich(await zeile('Bericht abgeben').count(), 0, 'Zeile weg');
  }],
);

const gut = await lauf(schritte, { bildordner, seiteVon: () => seite });
await postfach.beenden();
process.exit(gut ? 0 : 1);
