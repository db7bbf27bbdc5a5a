// The contacts view in Chromium. First in sample mode (the page without the
// bridge): the sample contacts, the card, the form that fails with the
// sample text, search. Then live against Radicale (started by
// shell/e2e/kontakte_e2e.cpp with two address books): the page creates,
// edits, is refused a fourth address, sets and withdraws "Du", marks "Das
// bin ich", dials and copies, moves and deletes; the C++ side reads
// Radicale afterwards.
//   KELVO_VERBINDEN=… node e2e/kontakte.e2e.mjs <kelvo> <screenshot folder>
import { gleich, lauf, warteBis } from './harness.mjs';
import { livePostfach } from './konto.mjs';

const [programm, bildordner] = process.argv.slice(2);
const KONTEXT = { viewport: { width: 1440, height: 900 }, permissions: ['clipboard-read', 'clipboard-write'] };
const NUR_HUELLE = 'Ein Postfach lässt sich nur in der Fenra Kelvo-Hülle verbinden, nicht im Browser.';

const postfach = await livePostfach(programm, { kontext: KONTEXT });
const attrappe = await (await postfach.browser.newContext(KONTEXT)).newPage();
let seite = attrappe;

const zeile = (text) => seite.locator('.ct-zeile').filter({ hasText: text });
const karte = () => seite.getByTestId('kontaktkarte');
const dialog = () => seite.locator('.schwebe');
const knopf = (name) => seite.getByRole('button', { name, exact: true });
const faecher = () => seite.locator('.ct-fach > span:first-child').allInnerTexts();
async function kontakteOeffnen() {
  await seite.locator('.leiste .kachel').filter({ hasText: 'Kontakte' }).click();
  await seite.getByRole('region', { name: 'Kontakte' }).waitFor();
}
async function speichernUndZu() {
  await dialog().getByRole('button', { name: 'Speichern' }).click();
  await dialog().waitFor({ state: 'detached' }).catch(async (e) => {
    throw new Error(`${e.message}: ${await dialog().locator('.fehlerzeile').allInnerTexts()}`);
  });
}
async function bearbeiten(name) {
  await zeile(name).first().click();
  await karte().getByRole('button', { name: 'Bearbeiten' }).click();
  await dialog().getByText('Kontakt bearbeiten').waitFor();
}

const schritte = [
  ['Attrappen: Beispielkontakte, Karte und Kategorien', async () => {
    await attrappe.goto(`${postfach.adresse.basis}/`);
    await kontakteOeffnen();
    await zeile('Jonas Keller').waitFor();
    gleich(await seite.getByTestId('kontaktzahl').innerText(), '3 Kontakte', 'Zahl');
    await zeile('Jonas Keller').click();
    await karte().getByText('Hafenstraße 12').waitFor();
    await karte().getByText('Von dir festgelegt.', { exact: false }).waitFor();
  }],
  ['Attrappen: Speichern scheitert mit dem Text der Attrappe, die Eingabe bleibt; Escape schließt', async () => {
    await knopf('Neuer Kontakt').click();
    await dialog().getByLabel('Name', { exact: true }).fill('Probe Person');
    await dialog().getByRole('button', { name: 'Speichern' }).click();
    await dialog().locator('.fehlerzeile').filter({ hasText: `Der Kontakt liess sich nicht speichern. ${NUR_HUELLE}` }).waitFor();
    gleich(await dialog().getByLabel('Name', { exact: true }).inputValue(), 'Probe Person', 'Name bleibt');
    await dialog().getByLabel('Name', { exact: true }).press('Escape');
    await dialog().waitFor({ state: 'detached' });
  }],
  ['Attrappen: die Suche zeigt „Nur in der Hülle"; Escape leert und schließt', async () => {
    await seite.getByRole('button', { name: 'In den Kontakten suchen' }).click();
    await seite.getByPlaceholder('Name oder Firma').fill('Jonas');
    await seite.getByTestId('kontakteleer').filter({ hasText: 'Nur in der Hülle' }).waitFor();
    await seite.getByPlaceholder('Name oder Firma').press('Escape');
    await seite.getByPlaceholder('Name oder Firma').waitFor({ state: 'detached' });
    await zeile('Jonas Keller').waitFor();
  }],
];

if (process.env.KELVO_VERBINDEN) schritte.push(
  ['Live: Postfach mit Adressbüchern verbinden und abgleichen', async () => {
    seite = postfach.seite;
    await postfach.verbinden();
    const r = await postfach.rufen('sync_zubehoer', { konto: postfach.konto });
    if (!(r?.kontakte >= 6)) throw new Error(`Zubehör: ${JSON.stringify(r)}`);
    await kontakteOeffnen();
    await zeile('Anton Amsel').waitFor();
  }],
  ['Live: Ä bekommt ein eigenes Fach, das die Sprungleiste nicht anbietet', async () => {
    await seite.locator('.ct-buch').filter({ hasText: 'Alle Adressbücher' }).click();
    await zeile('Dora Dorn').waitFor();
    const f = await faecher();
    for (const b of ['Ä', '123', 'A']) if (!f.includes(b)) throw new Error(`Fächer: ${f}`);
    const sprung = seite.getByRole('navigation', { name: 'Sprungleiste' });
    gleich(await sprung.getByRole('button', { name: 'Ä' }).count(), 0, 'Ä in der Sprungleiste');
    gleich(await sprung.getByRole('button', { name: 'Z' }).isDisabled(), true, 'Z gesperrt');
  }],
  ['Live: ein Kontakt nur mit einer Nummer', async () => {
    await knopf('Neuer Kontakt').click();
    await dialog().getByLabel('Straße und Hausnummer').fill('Nur eine Straße 1');
    await dialog().getByLabel('Straße und Hausnummer').press('Enter');
    await dialog().locator('.fehlerzeile').filter({ hasText: 'Ein Kontakt braucht mindestens einen Namen, eine Adresse, eine Nummer oder eine Firma.' }).waitFor();
    await dialog().getByLabel('Straße und Hausnummer').fill('');
    await dialog().getByLabel('Telefon 1').fill('+49 30 999000');
    await speichernUndZu();
    await zeile('+49 30 999000').waitFor();
  }],
  ['Live: eine Nummer dazu; eine vierte Adresse lehnt der Kern ab, die Eingabe bleibt', async () => {
    await bearbeiten('Anton Amsel');
    await dialog().getByLabel('Telefon 1').fill('+49 30 1234567');
    await speichernUndZu();
    await karte().getByText('+49 30 1234567').waitFor();
    await bearbeiten('Anton Amsel');
    await dialog().getByRole('button', { name: 'Adresse hinzufügen' }).click();
    await dialog().getByLabel('E-Mail 3').fill('anton3@kelvo.test');
    await dialog().getByRole('button', { name: 'Adresse hinzufügen' }).click();
    await dialog().getByLabel('E-Mail 4').fill('anton4@kelvo.test');
    await dialog().getByRole('button', { name: 'Speichern' }).click();
    await dialog().locator('.fehlerzeile').filter({
      hasText: 'Der Kontakt liess sich nicht speichern. Ein Kontakt fuehrt hoechstens 3 Mailadressen; dieser hat 4. Entferne eine, dann laesst er sich speichern.',
    }).waitFor();
    gleich(await dialog().getByLabel('E-Mail 4').inputValue(), 'anton4@kelvo.test', 'Eingabe bleibt');
    await dialog().getByRole('button', { name: 'Abbrechen' }).click();
  }],
  ['Live: „Du" für beide Adressen setzen und zurücknehmen', async () => {
    await zeile('Anton Amsel').click();
    await karte().getByRole('button', { name: 'Du', exact: true }).click();
    await karte().getByText('Von dir festgelegt.', { exact: false }).waitFor();
    const anreden = JSON.stringify(await postfach.rufen('anreden', { konto: postfach.konto }));
    for (const a of ['anton@kelvo.test', 'anton.privat@kelvo.test']) if (!anreden.includes(a)) throw new Error(`anreden: ${anreden}`);
    await karte().getByRole('button', { name: 'Du', exact: true }).click();
    await karte().getByText('Nicht vergeben.', { exact: false }).waitFor();
  }],
  ['Live: „Das bin ich"', async () => {
    await zeile('Clara Christ').click();
    await karte().getByRole('switch').click();
    await karte().locator('.pille').filter({ hasText: 'Das bin ich' }).waitFor();
    const eigene = JSON.stringify(await postfach.rufen('eigene_adressen', {}));
    if (!eigene.includes('clara@kelvo.test')) throw new Error(`eigene Adressen: ${eigene}`);
  }],
  ['Live: Wählen an ruft tel: auf, aus kopiert die Nummer', async () => {
    await postfach.rufen('telefon_waehlt_setzen', { an: true });
    await seite.reload();
    await kontakteOeffnen();
    await zeile('Anton Amsel').click();
    // In browser mode the page opens the checked link itself, in a new tab.
    await seite.evaluate(() => {
      window.__geoeffnet = [];
      window.open = (adresse) => { window.__geoeffnet.push(String(adresse)); return null; };
    });
    await karte().getByRole('button', { name: '+49 30 1234567' }).click();
    await warteBis(async () => (await seite.evaluate(() => window.__geoeffnet.join(' '))).includes('tel:'), 'kein tel:-Aufruf');
    await postfach.rufen('telefon_waehlt_setzen', { an: false });
    await seite.reload();
    await kontakteOeffnen();
    await zeile('Anton Amsel').click();
    await karte().getByRole('button', { name: '+49 30 1234567' }).click();
    await karte().locator('.ct-feld-hinweis.da').waitFor();
    gleich(await seite.evaluate(() => navigator.clipboard.readText()), '+49 30 1234567', 'Zwischenablage');
  }],
  ['Live: in das andere Adressbuch ziehen; die neue Kennung bleibt gewählt', async () => {
    await zeile('Clara Christ').click();
    const alt = await zeile('Clara Christ').getAttribute('data-kontakt');
    await zeile('Clara Christ').dragTo(seite.locator('.ct-buch-zeile').filter({ hasText: 'Privat' }));
    await warteBis(async () => {
      const z = seite.locator('.ct-zeile[aria-pressed="true"]');
      return (await z.count()) === 1 && (await z.innerText()).includes('Clara Christ') && (await z.getAttribute('data-kontakt')) !== alt;
    }, 'Clara nach dem Verschieben nicht gewählt');
    await karte().getByText('Clara Christ').first().waitFor();
  }],
  ['Live: löschen; die Frage hat den Fokus auf „Abbrechen"', async () => {
    await bearbeiten('Bernd Bauer');
    await dialog().getByRole('button', { name: 'Löschen' }).click();
    const frage = seite.getByRole('alertdialog');
    await frage.waitFor();
    gleich(await seite.evaluate(() => document.activeElement?.textContent), 'Abbrechen', 'Fokus');
    await frage.getByRole('button', { name: 'Löschen' }).click();
    await dialog().waitFor({ state: 'detached' });
    await warteBis(async () => (await zeile('Bernd Bauer').count()) === 0, 'Bernd noch da');
  }],
);

const gut = await lauf(schritte, { bildordner, seiteVon: () => seite });
await postfach.beenden();
process.exit(gut ? 0 : 1);
