// The mail assistant live: kelvo in browser mode on the seeding program's
// store, the model served by npm @dwmkerr/mock-llm. Each step counts the
// chat requests the mock logged: opening a mail asks once, a stored
// assessment and a section answered before ask nothing.
//   node e2e/assistent.e2e.mjs <kelvo> <screenshot folder> <seeding program>
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { abschnittOeffnen } from './abschnitt.mjs';
import {
  Kelvo, browserStarten, ersteinrichtungSchliessen, gleich, lauf, mockLlmRegel, mockLlmStarten, schluesselbundStarten, warteBis,
} from './harness.mjs';

const [programm, bildordner, saeen] = process.argv.slice(2);

const mock = await mockLlmStarten(
  mockLlmRegel('text', { text: 'Dear Anna, the offer follows on Friday.' })
  + mockLlmRegel('grus', { grus: 'hallo' })
  + mockLlmRegel('needs_reply', { priority: 'hoch', bullets: ['Angebot bis Freitag schicken'], needs_reply: true })
  + mockLlmRegel('tasks', { tasks: [{ title: 'Angebot schicken', due: 'Freitag' }, { title: 'Rückruf', due: 'ohne Frist' }] }));
// The endpoint setting goes through the credential store, even without a key.
const schluesselbund = await schluesselbundStarten();
const kelvo = new Kelvo(programm);
execFileSync(saeen, [join(kelvo.appdata, 'TARVEX'), '40'], { stdio: 'ignore' });
const adresse = await kelvo.starten();
const browser = await browserStarten();
const kontext = await browser.newContext({ viewport: { width: 1600, height: 950 } });
let seite;

const leiste = () => seite.getByRole('complementary', { name: 'Assistent' });
async function anfragenWaehrend(erwartet, was, schritt) {
  const vorher = mock.anfragen();
  await schritt();
  // Late requests would show up after the step; give them a moment.
  await new Promise((r) => setTimeout(r, 400));
  gleich(mock.anfragen() - vorher, erwartet, `Modellanfragen bei ${was}`);
}

const schritte = [
  ['Einstellungen: Einrichten gegen den Mock, Von selbst rechnen aus, Hauptpostfach Voll', async () => {
    seite = await kontext.newPage();
    await seite.goto(adresse.voll);
    await ersteinrichtungSchliessen(seite);
    await abschnittOeffnen(seite, 'Assistent');
    await seite.getByText('Noch nicht eingerichtet').waitFor();
    await seite.getByLabel('Endpunkt', { exact: true }).fill(mock.basis);
    await seite.getByLabel('Modell', { exact: true }).fill('qwen3');
    await anfragenWaehrend(1, 'der Probe', async () => {
      await seite.getByRole('button', { name: 'Einrichten' }).click();
      await seite.getByText('Eingerichtet — der Assistent rechnet.').waitFor({ timeout: 20_000 });
    });
    await seite.getByText('Angeschlossen', { exact: true }).waitFor();
    const schalter = seite.getByRole('switch', { name: 'Von selbst rechnen' });
    await warteBis(() => schalter.isChecked(), 'Von selbst rechnen an');
    await schalter.click();
    await warteBis(async () => (await kelvo.befehl('ki_automatisch')) === 'false', 'ki_automatisch aus');
    const zeile = seite.getByRole('group', { name: 'Umfang für anna.berger@beispiel.de' });
    await zeile.getByRole('button', { name: 'Voll' }).click();
    await warteBis(async () => (await kelvo.befehl('ki_umfaenge')).includes('"wirksam":"voll","eigen":true'), 'Voll gespeichert');
    // Voll again: back to following the setting above.
    await zeile.getByRole('button', { name: 'Voll' }).click();
    await warteBis(async () => (await kelvo.befehl('ki_umfaenge')).includes('"konto":"anna.berger@beispiel.de","wirksam":"knopf","eigen":false'), 'eigene Wahl zurückgenommen');
    await seite.getByRole('region', { name: 'Verbrauch' }).getByText('In diesem Zeitraum hat der Assistent nichts gerechnet.').waitFor();
    await zeile.getByRole('button', { name: 'Voll' }).click();
    await warteBis(async () => (await kelvo.befehl('ki_umfaenge')).includes('"wirksam":"voll","eigen":true'), 'Voll gespeichert');
  }],
  ['Eine Mail öffnen fragt einmal, die gemerkte Einschätzung nicht mehr', async () => {
    await seite.getByRole('navigation', { name: 'Navigation' }).getByRole('button', { name: 'Posteingang' }).click();
    const zeilen = seite.locator('[data-mail-row]');
    await zeilen.first().waitFor();
    await anfragenWaehrend(1, 'der ersten Mail', async () => {
      await zeilen.nth(3).click();
      await leiste().getByText('Angebot bis Freitag schicken').waitFor({ timeout: 20_000 });
    });
    await leiste().getByText('Hoch', { exact: true }).waitFor();
    await anfragenWaehrend(1, 'der zweiten Mail', async () => {
      await zeilen.nth(4).click();
      await leiste().getByText('Angebot bis Freitag schicken').waitFor({ timeout: 20_000 });
    });
    await anfragenWaehrend(0, 'der gemerkten Einschätzung', async () => {
      await zeilen.nth(3).click();
      await leiste().getByText('qwen3 · gemerkt, kostete nichts').waitFor({ timeout: 20_000 });
    });
  }],
  ['Aufgaben: einmal gefragt, per Tastatur geöffnet und wieder zu', async () => {
    const kopf = leiste().getByRole('button', { name: /Aufgaben/ });
    await anfragenWaehrend(1, 'dem Aufgabenabschnitt', async () => {
      await kopf.focus();
      await seite.keyboard.press('Enter');
      await leiste().getByText('Angebot schicken (Freitag)').waitFor({ timeout: 20_000 });
    });
    await anfragenWaehrend(0, 'dem zweiten Öffnen', async () => {
      await seite.keyboard.press(' ');
      await seite.keyboard.press(' ');
      await leiste().getByText('Rückruf', { exact: true }).waitFor();
    });
    await leiste().getByRole('checkbox', { name: 'Angebot schicken für die Aufgabenliste auswählen' }).check();
    await leiste().getByRole('button', { name: '1 Aufgabe übernehmen' }).waitFor();
    await leiste().getByText('Die Fristangabe kommt in den Titel — ein Datum wird daraus nicht erraten.').waitFor();
  }],
  ['Übersetzen: ein Ziel, eine Anfrage', async () => {
    await anfragenWaehrend(1, 'der Übersetzung', async () => {
      await leiste().getByRole('button', { name: /Übersetzen/ }).click();
      await leiste().getByText('Dear Anna, the offer follows on Friday.').waitFor({ timeout: 20_000 });
    });
    await leiste().getByText('Im Rechenzentrum übersetzt · Original bleibt erhalten').waitFor();
  }],
  ['Absender ausschliessen: die Stelle landet am Ende der Sperrliste', async () => {
    await leiste().getByTitle('Für solche Nachrichten keine KI mehr').click();
    await seite.getByRole('menu').waitFor();
    await seite.keyboard.press('Escape');
    await seite.getByRole('menu').waitFor({ state: 'detached' });
    await leiste().getByTitle('Für solche Nachrichten keine KI mehr').click();
    await seite.getByRole('menuitem', { name: /alle von dieser Stelle/ }).click();
    await leiste().getByText(/steht auf der Sperrliste$/).waitFor();
    const liste = JSON.parse(await kelvo.befehl('ki_gesperrt'));
    if (liste.length !== 1 || !liste[0].startsWith('@')) throw new Error(`Sperrliste: ${JSON.stringify(liste)}`);
    // The mock reports no token counts: every booking stays at 0.
    const v = JSON.parse(await kelvo.befehl('verbrauch', { abMs: 0 }));
    gleich(v.eingabeToken + v.ausgabeToken, 0, 'Token ohne Zahlen des Mocks');
  }],
];

const gut = await lauf(schritte, { bildordner, seiteVon: () => seite });
await browser.close();
await kelvo.beenden();
await mock.beenden();
await schluesselbund.beenden();
process.exit(gut ? 0 : 1);
