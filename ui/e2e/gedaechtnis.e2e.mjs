// "Kontext und Gedächtnis" live: kelvo in browser mode, memories made from
// chat messages through `agent_senden` and the analysis answered by npm
// @dwmkerr/mock-llm, read back with the memory commands. The context
// profile and its save, the archive search and a source, memory care with
// bad input and an outdated revision, and a memory-only clean-up after its
// preview.
//   node e2e/gedaechtnis.e2e.mjs <kelvo> <screenshot folder> <seeding program>
import { join } from 'node:path';
import { abschnittOeffnen } from './abschnitt.mjs';
import { browserStarten, ersteinrichtungSchliessen, gleich, lauf, mockLlmStarten, schluesselbundStarten, sqliteAnfrage, warteBis } from './harness.mjs';
import { BUDGET as TEXT, budgetRegeln, kelvoMitModell } from './modell.mjs';

const [programm, bildordner, saeen] = process.argv.slice(2);
const mock = await mockLlmStarten(budgetRegeln());
// A source reference names a configured connection, which keeps its key in the credential store.
const schluesselbund = await schluesselbundStarten();
const { kelvo, adresse } = await kelvoMitModell(programm, saeen, mock);
const daten = join(kelvo.appdata, 'TARVEX');
const browser = await browserStarten();
const seite = await (await browser.newContext({ viewport: { width: 1500, height: 1000 } })).newPage();

const befehl = async (name, a = {}) => JSON.parse(await kelvo.befehl(name, a));
const stand = () => befehl('agent_gedaechtnis_stand', { gespraech: 1 });
const block = () => seite.getByRole('region', { name: 'Kontext und Gedächtnis' });
const knopf = (name, wo = block()) => wo.getByRole('button', { name, exact: true });
let erinnerung;

const schritte = [
  ['Eine Chatnachricht wird zur belegten Erinnerung', async () => {
    gleich(JSON.stringify(await befehl('agent_senden', { text: TEXT, gespraech: 1 })), '{"awaitingTopic":false,"conversationId":1}', 'agent_senden');
    erinnerung = await warteBis(async () => (await stand()).intelligenz?.erinnerungen?.[0], 'Erinnerung gebildet', 90_000);
    gleich(erinnerung.schluessel, 'budget-nord', 'Schlüssel der Erinnerung');
    gleich(await kelvo.befehl('anbindung_speichern', {
      verbindung: { kennung: 'crm', name: 'CRM', art: 'crm', protokoll: 'rest', werkzeuge: [{ kennung: 'kunde', beschreibung: 'Liest einen Kunden',
        aktiv: false, wirkung: 'lesen', schema: { type: 'object', properties: { id: { type: 'string' } }, additionalProperties: false }, methode: 'GET', pfad: 'kunden' }] },
      schluessel: null, schluesselLoeschen: false,
    }), 'null', 'Anbindung angelegt');
    await seite.goto(adresse.voll);
    await ersteinrichtungSchliessen(seite);
    await abschnittOeffnen(seite, 'Assistent');
    await block().getByText('Das Budget für Nord beträgt 1200 Euro.').first().waitFor();
  }],
  ['"Recherche" unter Kels kleinstem Fenster abgewiesen, im kleinsten gespeichert', async () => {
    const satz = /^Kel braucht mindestens ([\d.]+) Token Kontextfenster\.$/;
    const hinweis = block().getByText(satz);
    const n = Number(satz.exec(await hinweis.first().textContent())[1].replaceAll('.', ''));
    await block().getByLabel('Kontextfenster in Token').fill('16384');
    await block().getByLabel('Kontextprofil').selectOption('recherche');
    gleich(await block().getByLabel('Reserve für die Antwort').inputValue(), '5461', 'Antwortreserve');
    gleich(await block().getByLabel('Budget für Erinnerungen in Token').inputValue(), '5461', 'Erinnerungsbudget');
    await knopf('Kontexteinstellungen speichern').click();
    // The refusal names the same figure as the note beside the field.
    await warteBis(async () => (await hinweis.count()) === 2, 'Abweisung mit der Zahl', 30_000);
    // The minimum counts the reserve being saved: "Recherche" reserves more than the default,
    // so the smallest window it takes is the figure its own refusal names.
    await block().getByLabel('Kontextfenster in Token').fill(String(n));
    await block().getByLabel('Kontextprofil').selectOption('standard');
    await block().getByLabel('Kontextprofil').selectOption('recherche');
    await knopf('Kontexteinstellungen speichern').click();
    let m = 0;
    await warteBis(async () => {
      for (const t of await hinweis.allTextContents()) m = Math.max(m, Number(satz.exec(t)[1].replaceAll('.', '')));
      return m > n;
    }, 'Abweisung mit der Zahl der Recherche', 30_000);
    await block().getByLabel('Kontextfenster in Token').fill(String(m));
    await block().getByLabel('Kontextprofil').selectOption('standard');
    await block().getByLabel('Kontextprofil').selectOption('recherche');
    await knopf('Kontexteinstellungen speichern').click();
    await block().getByText('Kontexteinstellungen gespeichert. Sie gelten ab der nächsten Anfrage.').waitFor();
    const e = (await stand()).einstellungen;
    gleich(JSON.stringify([e.fensterToken, e.antwortToken, e.erinnerungToken, e.letzteRunden, e.verdichtenAbProzent]),
      JSON.stringify([m, 8000, Math.min(24000, Math.floor(m / 3)), 8, 80]), 'gespeicherte Einstellungen');
  }],
  ['Die Archivsuche braucht drei Zeichen und liest den Originalbeleg', async () => {
    const feld = block().getByLabel('Frühere Entscheidung oder Begriff');
    await feld.fill('bu  ');
    gleich(await knopf('Archiv durchsuchen').isDisabled(), true, 'zwei Buchstaben und Leerzeichen');
    await feld.fill('Budget');
    await knopf('Archiv durchsuchen').click();
    const treffer = block().getByRole('region', { name: 'Archivsuche' }).getByLabel('Suchergebnis');
    await treffer.waitFor();
    await treffer.getByRole('button', { name: 'Originalbeleg lesen' }).first().click();
    const beleg = block().getByLabel('Originalbeleg');
    await beleg.getByText(TEXT).waitFor();
    await knopf('Beleg schließen', beleg).click();
    await beleg.waitFor({ state: 'detached' });
  }],
  ['Fachreferenz: falsches JSON wird abgewiesen, richtiges gespeichert', async () => {
    const karte = block().getByLabel(`Erinnerung ${erinnerung.id}`);
    await karte.getByRole('button', { name: /— Versionen ansehen$/ }).click();
    await karte.getByText('Version 1', { exact: true }).waitFor();
    await knopf('Gültigkeit, Fachquelle und Zuordnung', karte).click();
    const form = karte.getByRole('group', { name: 'Gültigkeit, Fachquelle und Zuordnung' });
    await form.getByRole('checkbox', { name: /Mit einer Fachquelle vergleichen/ }).check();
    await form.getByLabel('Anbindung').selectOption({ label: 'CRM (inaktiv)' });
    await form.getByLabel('Lesende Funktion').selectOption({ label: 'Liest einen Kunden (inaktiv)' });
    await form.getByLabel('Objektart, z. B. Kunde oder Ticket').fill('Kunde');
    await form.getByLabel('Objektkennung', { exact: true }).fill('4');
    await form.getByText('Felder des eigenen Systems zuordnen').click();
    await form.getByLabel('Vergleichsfeld in Antwort').fill('/budget');
    await form.getByLabel(/^Erwarteter Wert/).fill('1200');
    await form.getByLabel('Abrufargumente (JSON)').fill('{id: "4"}');
    await knopf('Gültigkeit und Fachreferenz speichern', form).click();
    const alarm = form.getByRole('alert');
    await alarm.waitFor();
    gleich(/JSON/.test(await alarm.innerText()), true, `Parserfehler: ${await alarm.innerText()}`);
    gleich(await form.getByLabel('Abrufargumente (JSON)').inputValue(), '{id: "4"}', 'Argumente behalten');
    gleich((await stand()).intelligenz.erinnerungen[0].pflege.referenz ?? null, null, 'nichts gespeichert');
    await form.getByLabel('Abrufargumente (JSON)').fill('{"id": "4"}');
    await knopf('Gültigkeit und Fachreferenz speichern', form).click();
    await form.getByText('Gültigkeit und Fachreferenz gespeichert. Eine Quellenprüfung erfolgt beim nächsten relevanten Abruf oder über „Quelle jetzt prüfen“.').waitFor();
    const referenz = (await stand()).intelligenz.erinnerungen[0].pflege.referenz;
    gleich(JSON.stringify([referenz.anbindung, referenz.werkzeug, referenz.kennung, referenz.argumente, referenz.erwarteterWert]),
      '["crm","kunde","4",{"id":"4"},1200]', 'gespeicherte Referenz');
  }],
  ['Eine Änderung gegen einen alten Stand zeigt die Absage des Kerns', async () => {
    const s = await stand();
    const vorher = s.intelligenz.revision;
    // Another window changes the memory meanwhile.
    const faden = s.intelligenz.faeden[0];
    const aenderung = faden ? { art: 'umbenennen', faden: faden.id, titel: 'Budget Nord' } : { art: 'index_leeren' };
    gleich(await kelvo.befehl('agent_gedaechtnis_pflegen', { gespraech: 1, revision: vorher, befehl: aenderung }), 'null', 'Änderung von außen');
    gleich((await stand()).intelligenz.revision > vorher, true, 'neue Revision');
    const karte = block().getByLabel(`Erinnerung ${erinnerung.id}`);
    await karte.getByText('Erinnerungsart und Status ändern').click();
    await karte.getByLabel('Erinnerungsart').selectOption('entscheidung');
    await knopf('Einordnung speichern', karte).click();
    const absage = karte.getByRole('alert').first();
    await absage.waitFor();
    const text = await absage.innerText();
    gleich(text.length > 0 && !/undefined|\[object/.test(text), true, `Absage: ${text}`);
    gleich((await stand()).intelligenz.erinnerungen[0].einordnung?.art ?? 'fakt', 'fakt', 'Einordnung unverändert');
  }],
  ['Gedächtnisinhalte bereinigen nach bestätigter Vorschau', async () => {
    await seite.reload();
    await abschnittOeffnen(seite, 'Assistent');
    const bereich = block().getByRole('region', { name: 'Aufbewahrung und Bereinigung' });
    await bereich.getByRole('checkbox', { name: 'Ruhende Themenarchive zur Bereinigung vorschlagen' }).check();
    await bereich.getByLabel('Mindestens so viele Tage unverändert aufbewahren').fill('1');
    gleich(await knopf('Löschvorschau erstellen', bereich).isDisabled(), true, 'Vorschau mit ungespeicherter Regel');
    await knopf('Aufbewahrungsregel speichern', bereich).click();
    await bereich.getByText('Aufbewahrungsregel gespeichert. Eine Bereinigung braucht weiterhin deine bestätigte Vorschau.').waitFor();
    gleich(JSON.stringify((await stand()).aufbewahrung.regel), '{"aktiv":true,"tage":1}', 'gespeicherte Regel');
    // The archive has rested two days.
    const zweiTage = 2 * 86_400_000;
    sqliteAnfrage(join(daten, 'mitarbeiter.db'), ['nachrichten', 'wissen', 'gedaechtnis_versionen', 'gedaechtnis_pflege_protokoll',
      'gedaechtnis_aktivitaet'].map((t) => `UPDATE ${t} SET zeit=zeit-${zweiTage};`).join('')
      + `UPDATE gedaechtnis_pflege SET geprueft=geprueft-${zweiTage} WHERE geprueft IS NOT NULL;`);
    await knopf('Löschvorschau erstellen', bereich).click();
    const vorschau = bereich.getByLabel('Löschvorschau');
    await vorschau.waitFor();
    await vorschau.getByText(/ursprüngliche Chatnachrichten und \d+ Aktionsprotokolle bleiben erhalten\./).waitFor();
    const bestaetigen = bereich.getByRole('checkbox', { name: 'Ich möchte die gezeigten Gedächtnisinhalte dieses gesamten Themenarchivs entfernen.' });
    gleich(await bestaetigen.count(), 1, `Bereinigung möglich: ${await vorschau.innerText()}`);
    await bereich.getByRole('checkbox', { name: 'Ich möchte die gezeigten Gedächtnisinhalte dieses gesamten Themenarchivs entfernen.' }).check();
    await knopf('Gezeigte Gedächtnisinhalte jetzt entfernen', bereich).click();
    await bereich.getByText('Gedächtnisinhalte bereinigt. Die ursprünglichen Chats bleiben erhalten und sind für weitere Gedächtnisnutzung gesperrt.').waitFor();
    gleich((await stand()).intelligenz.erinnerungen.length, 0, 'Erinnerungen nach der Bereinigung');
    gleich((await befehl('agent_stand', { gespraech: 1, lean: false })).nachrichten?.some?.((n) => n.text === TEXT) ?? true, true, 'Originalchat erhalten');
  }],
];

const gut = await lauf(schritte, { bildordner, seiteVon: () => seite });
await browser.close();
await kelvo.beenden();
await mock.beenden();
await schluesselbund.beenden();
process.exit(gut ? 0 : 1);
