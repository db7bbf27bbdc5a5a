// Kel on a Kel-Server live: kelvo in browser mode with the keyring of a
// private session, the Kel-Server stand-in of the client tests over https,
// its browser sign-in followed by an xdg-open on the PATH, and a memory
// made beforehand from a chat message by npm @dwmkerr/mock-llm. The card
// offers a stored key only for its own origin, transfers memory after a
// preview, follows a run with a server approval in the chat, and shows a
// refused transfer, a rejected key, an old server and an unreachable one.
//   node e2e/kel_server.e2e.mjs <kelvo> <screenshot folder> <seeding program>
import { abschnittOeffnen } from './abschnitt.mjs';
import { browserStarten, ersteinrichtungSchliessen, gleich, lauf, mockLlmStarten, schluesselbundStarten, warteBis, wartezeit } from './harness.mjs';
import { kelServerStarten, oeffnerAnlegen } from './kelfake.mjs';
import { BUDGET, budgetRegeln, kelvoMitModell } from './modell.mjs';

const [programm, bildordner, saeen] = process.argv.slice(2);
const SCHLUESSEL = 'kel-test-schluessel-1';

const mock = await mockLlmStarten(budgetRegeln());
const schluesselbund = await schluesselbundStarten();
const oeffner = oeffnerAnlegen();
const kel = await kelServerStarten();
const { kelvo, adresse } = await kelvoMitModell(programm, saeen, mock);
const browser = await browserStarten();
const seite = await (await browser.newContext({ viewport: { width: 1500, height: 1000 } })).newPage();

const befehl = async (name, a = {}) => JSON.parse(await kelvo.befehl(name, a));
const karte = () => seite.getByRole('region', { name: 'Kel-Server' });
const transfer = () => seite.getByRole('region', { name: 'Wissen übertragen' });
const feld = (name) => karte().getByLabel(name, { exact: true });
const knopf = (name, wo = karte()) => wo.getByRole('button', { name, exact: true });
const pille = (text) => karte().getByText(text, { exact: true });
const fehlerzeile = () => karte().getByRole('alert').first();
const ohnePort = kel.basis.replace('https://', '');

async function trennen() {
  await knopf('Trennen').click();
  await pille('Nicht verbunden').waitFor();
}

const schritte = [
  ['Eine Erinnerung aus dem Chat entsteht vor der Verbindung', async () => {
    gleich(JSON.stringify(await befehl('agent_senden', { text: BUDGET, gespraech: 1 })),
      '{"awaitingTopic":false,"conversationId":1}', 'agent_senden');
    await warteBis(async () => ((await befehl('agent_gedaechtnis_stand', { gespraech: 1 })).intelligenz?.erinnerungen ?? []).length === 1,
      'Erinnerung gebildet', 90_000);
  }],
  ['Der gespeicherte Schlüssel gilt nur für denselben Ursprung', async () => {
    gleich((await befehl('kel_server_connect', { server: kel.basis, key: SCHLUESSEL })).connected, true, 'erste Verbindung');
    await befehl('kel_server_disconnect', { forgetKey: false });
    await seite.goto(adresse.voll);
    await ersteinrichtungSchliessen(seite);
    await abschnittOeffnen(seite, 'Assistent');
    await pille('Nicht verbunden').waitFor();
    await warteBis(async () => (await feld('Serveradresse').inputValue()) === kel.basis, 'gespeicherte Adresse im Feld');
    await feld('Serveradresse').fill(`https://127.0.0.1:${kel.port + 1}`);
    gleich(await feld('Persönlicher Zugangsschlüssel').getAttribute('placeholder'), 'Vom Administrator des Kel-Servers', 'anderer Port');
    gleich(await knopf('Verbinden').isDisabled(), true, 'Verbinden beim anderen Port');
    await feld('Serveradresse').fill(ohnePort);
    gleich(await feld('Persönlicher Zugangsschlüssel').getAttribute('placeholder'), 'Gespeichert – leer lassen, um ihn zu verwenden', 'ohne https://');
    await knopf('Verbinden').click();
    await pille('Verbunden').waitFor();
    await karte().getByText(`Operator auf ${ohnePort} · Kel-Server 0.6.2`).waitFor();
    await karte().getByText('Max', { exact: true }).waitFor();
  }],
  ['Eine abgelehnte Übertragung wird angezeigt und verworfen, die nächste kommt an', async () => {
    const kreis = transfer().getByRole('checkbox').first();
    await kreis.waitFor();
    await kreis.check();
    await knopf('Vorschau ansehen', transfer()).click();
    await transfer().getByText('Ein Eintrag geht hinüber. Am Server wäre das: 1 neu.').waitFor();
    await kel.antwort('/knowledge/import', 422, { detail: 'Wissen ist hier abgeschaltet.' });
    await knopf('Jetzt übertragen', transfer()).click();
    const abgelehnt = transfer().getByText(/^Der Kel-Server hat abgelehnt: /);
    await abgelehnt.waitFor();
    gleich(await abgelehnt.getAttribute('role'), 'alert', 'Ablehnung als Fehler');
    await knopf('Wartende Übertragung verwerfen', transfer()).click();
    await knopf('Wartende Übertragung verwerfen', transfer()).waitFor({ state: 'detached' });
    await knopf('Vorschau ansehen', transfer()).click();
    await knopf('Jetzt übertragen', transfer()).click();
    await transfer().getByText('Übertragen: 1 neu. Am Server liegen jetzt ein Eintrag.').waitFor();
    await transfer().getByText(/^Bisher übertragen: ein Eintrag, zuletzt am \d\d\.\d\d\.\d{4}\.$/).waitFor();
    const importe = (await kel.anfragen()).filter((a) => a.pfad === '/knowledge/import' && !JSON.parse(a.body).dry_run);
    gleich(JSON.parse(importe.at(-1).body).items.length, 1, 'übertragene Einträge');
  }],
  ['Ein Lauf am Server mit Freigabe im Chat, das Banner bei fehlendem Server', async () => {
    await kel.antwort('/approvals', 200, {
      items: [{ id: 'fg-1', job_id: 'run-1', tool: 'plugin_exchange_mail_send', decision: 'pending', can_decide: true,
        args: { mailbox: 'max@beispiel.de', to: 'anna@beispiel.de', subject: 'Angebot', body: 'Anbei das Angebot.' } }],
      total: 1,
    }, 50);
    await kel.lauf({ ereignisse: [{ event: 'text', id: 1, data: { text: 'Ich bereite die Mail vor.' } },
      { event: 'approval', id: 2, data: { id: 'fg-1' } }], ende: false });
    await befehl('agent_senden', { text: 'Schick Anna das Angebot.', gespraech: 1 });
    await seite.getByRole('button', { name: /^Kel-Chat öffnen/ }).click();
    const chat = seite.getByRole('region', { name: 'Kel' });
    await chat.getByText('Kel · auf dem Kel-Server').waitFor({ timeout: wartezeit(60_000) });
    await chat.getByText('Ich bereite die Mail vor.').waitFor();
    const freigabe = chat.getByRole('article', { name: 'Freigabe am Kel-Server: E-Mail versenden' });
    await freigabe.waitFor({ timeout: wartezeit(60_000) });
    await freigabe.getByText('Nach deiner Freigabe geht diese Mail sofort hinaus.').waitFor();
    await freigabe.getByRole('button', { name: 'Freigeben und senden' }).click();
    await warteBis(async () => (await kel.anfragen()).some((a) => a.pfad === '/approvals/fg-1/decision'), 'Entscheidung am Server');
    const entscheidung = (await kel.anfragen()).find((a) => a.pfad === '/approvals/fg-1/decision');
    gleich(JSON.parse(entscheidung.body).decision, 'approved', 'Entscheidung');
    await kel.stoppen();
    await chat.getByText('Kel arbeitet auf dem Kel-Server').waitFor({ timeout: wartezeit(60_000) });
    await chat.getByText('Nicht erreichbar', { exact: true }).waitFor();
    await kel.neuStarten();
    await chat.getByRole('textbox', { name: 'Nachricht an Kel' }).press('Escape');
  }],
  ['Ein alter Server ohne Gespräche zeigt seine Fassung und keine Übertragung', async () => {
    await trennen();
    await kel.antwort('/health', 200, { status: 'ok', version: '0.5.1' }, 50);
    await feld('Serveradresse').fill(kel.basis);
    await knopf('Verbinden').click();
    await pille('Verbunden').or(pille('Nicht erreichbar')).waitFor();
    await karte().getByText(/^Dieser Kel-Server \(Version 0\.5\.1\) bekommt nur den Text deiner Nachricht/).waitFor();
    gleich(await transfer().count(), 0, 'Übertragung beim alten Server');
    await kel.leeren();
  }],
  ['Ein abgelehnter Schlüssel zeigt den Grund und behält die Eingaben', async () => {
    await trennen();
    await feld('Serveradresse').fill(kel.basis);
    await feld('Persönlicher Zugangsschlüssel').fill('falscher-schluessel');
    await feld('Persönlicher Zugangsschlüssel').press('Enter');
    await fehlerzeile().waitFor();
    gleich(await fehlerzeile().innerText(), 'Der Kel-Server lehnt den Zugangsschlüssel ab. Er ist falsch, erneuert oder gesperrt.', 'Ablehnung');
    gleich(await feld('Serveradresse').inputValue(), kel.basis, 'Adresse behalten');
    gleich(await feld('Persönlicher Zugangsschlüssel').inputValue(), 'falscher-schluessel', 'Schlüssel behalten');
  }],
  ['Den gespeicherten Schlüssel entfernen fragt vorher', async () => {
    await feld('Persönlicher Zugangsschlüssel').fill('');
    await knopf('Gespeicherten Schlüssel entfernen').click();
    const dialog = seite.getByRole('alertdialog');
    await dialog.getByText('Zugangsschlüssel für 127.0.0.1:', { exact: false }).waitFor();
    await dialog.getByText('Der Schlüssel wird aus dem geschützten Anmeldespeicher dieses Geräts gelöscht. Für die nächste Verbindung musst du ihn neu eingeben.').waitFor();
    await dialog.getByRole('button', { name: 'Schlüssel entfernen' }).click();
    await knopf('Gespeicherten Schlüssel entfernen').waitFor({ state: 'detached' });
    gleich((await befehl('kel_server_status')).keyStored, false, 'Schlüssel entfernt');
    gleich(await knopf('Verbinden').isDisabled(), true, 'Verbinden ohne Schlüssel');
  }],
  ['Eine abgebrochene Anmeldung im Browser hinterlässt nichts, eine durchlaufene verbindet', async () => {
    oeffner.folgen(false);
    await feld('Serveradresse').fill(kel.basis);
    await knopf('Im Browser anmelden').click();
    await karte().getByText(/^Die Anmeldung läuft im Browser\./).waitFor();
    await warteBis(() => oeffner.aufrufe().length === 1, 'xdg-open gerufen');
    await knopf('Anmeldung abbrechen').click();
    await knopf('Im Browser anmelden').waitFor();
    gleich(await karte().getByRole('alert').count(), 0, 'kein Fehler nach dem Abbruch');
    gleich(await karte().getByText(/^Die Anmeldung läuft im Browser\./).count(), 0, 'keine Phase nach dem Abbruch');
    oeffner.folgen(true);
    await knopf('Im Browser anmelden').click();
    await pille('Verbunden').waitFor({ timeout: wartezeit(60_000) });
    await karte().getByText(`Operator auf ${ohnePort} · Kel-Server 0.6.2 · im Browser angemeldet`).waitFor();
  }],
  ['Ein Server, der nicht antwortet, nennt den Grund', async () => {
    await trennen();
    await kel.stoppen();
    await feld('Serveradresse').fill(kel.basis);
    await feld('Persönlicher Zugangsschlüssel').fill(SCHLUESSEL);
    await knopf('Verbinden').click();
    await fehlerzeile().waitFor({ timeout: wartezeit(60_000) });
    gleich(await fehlerzeile().innerText(), 'Unter dieser Adresse antwortet kein Kel-Server. Bitte Adresse und Netzverbindung prüfen.', 'nicht erreichbar');
    await pille('Nicht verbunden').waitFor();
  }],
];

const gut = await lauf(schritte, { bildordner, seiteVon: () => seite });
await browser.close();
await kelvo.beenden();
await kel.beenden();
await mock.beenden();
await schluesselbund.beenden();
oeffner.beenden();
process.exit(gut ? 0 : 1);
