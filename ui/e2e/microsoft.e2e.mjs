// A Microsoft 365 account live (started by shell/e2e/ersteinrichtung_e2e.cpp
// with the OAuth fixture in its Microsoft shape and the Graph fake): the
// first-run dialog's Microsoft 365 card signs in through the browser (the
// fixture's xdg-open follows the sign-in), then "Konten" shows the account
// and adds a mailbox shared with it.
//   node e2e/microsoft.e2e.mjs <kelvo> <screenshot folder>
import { abschnittOeffnen } from './abschnitt.mjs';
import { Kelvo, browserStarten, gleich, lauf, warteBis, wartezeit } from './harness.mjs';

const [programm, bildordner] = process.argv.slice(2);
const kelvo = new Kelvo(programm);
const adresse = await kelvo.starten();
const browser = await browserStarten();
const seite = await (await browser.newContext({ viewport: { width: 1400, height: 950 } })).newPage();
const rufen = (befehl, a = {}) => seite.evaluate(([b, x]) => window.__KELVO__.aufrufen(b, x), [befehl, a]);
const dialog = seite.getByRole('dialog', { name: 'Ersteinrichtung' });

const schritte = [
  ['Ersteinrichtung: Microsoft 365 meldet im Browser an', async () => {
    await seite.goto(adresse.voll);
    await dialog.waitFor();
    gleich(await dialog.getByRole('button', { name: 'Microsoft 365' }).getAttribute('aria-pressed'), 'true', 'Microsoft 365 gewählt');
    await dialog.getByLabel('E-Mail-Adresse').fill('Max@Example.com');
    await dialog.getByRole('button', { name: 'Verbinden' }).click();
    await dialog.getByRole('heading', { name: 'Postfach verbunden' }).waitFor({ timeout: wartezeit(60_000) });
    await dialog.getByText('max@example.com', { exact: true }).waitFor();
    await dialog.getByRole('button', { name: 'Fertig' }).click();
    await dialog.waitFor({ state: 'detached' });
    gleich(await rufen('konto_aktuell'), 'max@example.com', 'Hauptkonto');
  }],
  ['Konten: das Konto und ein freigegebenes Postfach', async () => {
    await abschnittOeffnen(seite, 'Konten');
    const karte = seite.getByRole('region', { name: 'Verbundenes Postfach' });
    await karte.getByText('max@example.com').waitFor();
    await seite.getByLabel('Adresse des freigegebenen Postfachs').fill(' Team@Example.org ');
    await seite.getByRole('button', { name: 'Hinzufügen', exact: true }).click();
    await warteBis(async () => (await rufen('konten')).some((k) => k.adresse === 'team@example.org'),
      'freigegebenes Postfach gespeichert', 60_000);
    await seite.getByText('team@example.org', { exact: true }).waitFor();
  }],
];

const gut = await lauf(schritte, { bildordner, seiteVon: () => seite });
await browser.close();
await kelvo.beenden();
process.exit(gut ? 0 : 1);
