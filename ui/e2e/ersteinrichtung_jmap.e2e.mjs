// The first-run dialog's JMAP form live: kelvo on an empty data folder, the
// Cyrus account of the C++ fixture (shell/e2e/ersteinrichtung_e2e.cpp) typed
// in, a wrong password first; then connected, its inbox in the window.
//   KELVO_JMAP={"adresse","url","benutzer","kennwort"} node e2e/ersteinrichtung_jmap.e2e.mjs <kelvo> <screenshot folder>
import { execFileSync } from 'node:child_process';
import { Kelvo, browserStarten, gleich, lauf, warteBis, wartezeit } from './harness.mjs';

const [programm, bildordner] = process.argv.slice(2);
const konto = JSON.parse(process.env.KELVO_JMAP);
const FALSCH = 'falsch-jmap-kennwort';

const kelvo = new Kelvo(programm);
const adresse = await kelvo.starten();
const browser = await browserStarten();
const seite = await (await browser.newContext({ viewport: { width: 1400, height: 950 } })).newPage();
const rufen = (befehl, a = {}) => seite.evaluate(([b, x]) => window.__KELVO__.aufrufen(b, x), [befehl, a]);
const dialog = seite.getByRole('dialog', { name: 'Ersteinrichtung' });

function schluessel() {
  try {
    return execFileSync('secret-tool', ['lookup', 'dienst', 'Fenra Kelvo', 'benutzer', konto.adresse], { stdio: ['ignore', 'pipe', 'ignore'] }).toString();
  } catch {
    return null;
  }
}

const schritte = [
  ['JMAP gewählt: Adresse, Dienst, Benutzer und ein falsches Kennwort', async () => {
    await seite.goto(adresse.voll);
    await dialog.waitFor();
    await dialog.getByRole('button', { name: 'JMAP', exact: true }).click();
    gleich(await dialog.getByRole('button', { name: 'JMAP', exact: true }).getAttribute('aria-pressed'), 'true', 'JMAP gewählt');
    await dialog.getByLabel('E-Mail-Adresse', { exact: true }).fill(konto.adresse);
    await dialog.getByLabel('JMAP-Adresse').fill(konto.url);
    await dialog.getByLabel('JMAP-Benutzername').fill(konto.benutzer);
    await dialog.getByLabel('JMAP-Kennwort').fill(FALSCH);
    await dialog.getByRole('button', { name: 'JMAP-Konto verbinden' }).click();
    await dialog.getByRole('alert').filter({ hasText: 'Anmeldung erforderlich: JMAP-Anmeldung oder Berechtigung fehlt. Zugangsdaten prüfen.' })
      .waitFor({ timeout: wartezeit(60_000) });
    gleich(JSON.stringify(await rufen('konten')), '[]', 'nichts gespeichert');
    gleich(schluessel(), null, 'kein Eintrag im Schlüsselbund');
    gleich(await dialog.getByLabel('JMAP-Kennwort').inputValue(), FALSCH, 'Kennwort bleibt im Formular');
  }],

  ['Berichtigt: „Postfach verbunden“, der Posteingang kommt', async () => {
    await dialog.getByLabel('JMAP-Kennwort').fill(konto.kennwort);
    await dialog.getByRole('button', { name: 'JMAP-Konto verbinden' }).click();
    await dialog.getByRole('heading', { name: 'Postfach verbunden' }).waitFor({ timeout: wartezeit(90_000) });
    const gruen = dialog.getByRole('status').filter({ hasText: 'Verbunden' });
    gleich((await gruen.innerText()).replace(/\s+/g, ' ').trim(), `Verbunden ${konto.adresse}`, 'Ergebnis');
    if (!schluessel()) throw new Error('Kein Eintrag im Schlüsselbund');
    const konten = JSON.parse(JSON.stringify(await rufen('konten')));
    gleich(konten.map((k) => `${k.adresse} ${k.protokoll}`).join(','), `${konto.adresse} jmap`, 'Konto');
    await dialog.getByRole('button', { name: 'Fertig' }).click();
    await dialog.waitFor({ state: 'detached' });
    await seite.getByText('Willkommen', { exact: true }).first().waitFor({ timeout: wartezeit(60_000) });
  }],

  ['Kein Kennwort in leistung.log und auf der Fehlerausgabe', async () => {
    for (const [wo, text] of Object.entries({ log: kelvo.leistungslog(), stderr: kelvo.fehlerausgabe })) {
      for (const k of [konto.kennwort, FALSCH]) if (text.includes(k)) throw new Error(`${wo} enthält ein Kennwort`);
    }
  }],

  ['„Trennen“ entfernt Konto und Eintrag', async () => {
    // The connect's first sync may still run and refuses the removal; as the user would, ask
    // again until it has ended.
    await warteBis(async () => {
      try {
        return (await rufen('konto_trennen')) === null;
      } catch (e) {
        if (String(e).includes('Gerade läuft ein Abgleich')) return false;
        throw e;
      }
    }, '„Trennen“ nach dem ersten Abgleich', 180_000);
    gleich(JSON.stringify(await rufen('konten')), '[]', 'keine Konten');
    gleich(schluessel(), null, 'Eintrag entfernt');
  }],
];

const gut = await lauf(schritte, { bildordner, seiteVon: () => seite });
await browser.close();
await kelvo.beenden();
process.exit(gut ? 0 : 1);
