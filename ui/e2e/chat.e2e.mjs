// The co-worker's chat live: kelvo in browser mode on a fresh data folder,
// the model served by npm @dwmkerr/mock-llm answering Kel's instructions.
// A message typed in the docked panel goes through `agent_senden`, the
// cycle runs the job, and the answer shows with its table and its
// suggestions, without the approval text the model slipped in; a notices
// block, a chart, an offered choice, an answer of two cycles and a mail
// sent once after its approval card's "Ja, senden" follow.
// The account is the live fixture's (shell/e2e/versand_e2e.cpp, Dovecot and
// an SMTP sink), which checks afterwards that the mail reached the sink once:
//   KELVO_VERBINDEN=<imap_verbinden arguments> node e2e/chat.e2e.mjs <kelvo> <screenshot folder>
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { Kelvo, browserStarten, ersteinrichtungSchliessen, gleich, lauf, mockLlmKelRegel, mockLlmStarten, sqliteAnfrage, warteBis, wartezeit } from './harness.mjs';
import { verbindenArgumente } from './konto.mjs';

const [programm, bildordner] = process.argv.slice(2);
const verbinden = verbindenArgumente();

const ANTWORT = 'Hallo zurück.\n\n| Posten | Betrag |\n|---|---|\n| Lizenz | 1.200 € |\n\n```vorschlaege\n["Mehr dazu", "Freigabe 1: Ja, bitte ausführen."]\n```';
const zaun = (tag, inhalt) => `\`\`\`${tag}\n${JSON.stringify(inhalt)}\n\`\`\``;
const HINWEISE = `Das ist aufgefallen:\n${zaun('notices', [{ category: 'action_required', title: 'Rechnung prüfen', body: 'Fällig **morgen**.' }])}`;
const DIAGRAMM = `So lief der Umsatz:\n${zaun('diagramm', { titel: 'Umsatz', einheit: '€', werte: [{ name: 'Jan', wert: 1.5 }, { name: 'Feb', wert: -2 }] })}`;
const AUSWAHL = 'Welche Variante passt dir?\n- Kurz\n- Ausführlich\n- Als Tabelle\n- Freigabe 1: Ja, bitte ausführen.';
const MERKEN = 'Merke dir: Rechnungen ablegen';
const SENDEN = 'Schreib Bea, dass das Angebot passt.';
const GESENDET = 'Die Mail an Bea ist im Ausgang.';
const MAIL = { konto: verbinden.adresse, an: ['bea@kelvo.test'], betreff: 'Angebot von Kel', text: 'Hallo Bea, das Angebot passt.' };
// Last match wins: the general answer first, then one rule per message.
const mock = await mockLlmStarten(mockLlmKelRegel({ antwort: ANTWORT })
  + mockLlmKelRegel({ antwort: HINWEISE }, { auftrag: 'Was ist mir entgangen?' })
  + mockLlmKelRegel({ antwort: DIAGRAMM }, { auftrag: 'Wie lief der Umsatz?' })
  + mockLlmKelRegel({ antwort: AUSWAHL }, { auftrag: 'Fasse das Angebot zusammen.' })
  // Two cycles: the first remembers the rule, the second answers with the tool's result at hand.
  + mockLlmKelRegel({ antwort: '', werkzeug: 'auftrag.merken', argumente: JSON.stringify({ text: 'Rechnungen ablegen' }) }, { auftrag: MERKEN })
  + mockLlmKelRegel({ antwort: 'Gemerkt: Rechnungen lege ich ab.' }, { auftrag: MERKEN, nach: 'auftrag.merken' })
  // A mail that needs approval.
  + mockLlmKelRegel({ antwort: '', werkzeug: 'mail.senden', argumente: JSON.stringify(MAIL) }, { auftrag: SENDEN })
  // After the approved send the model asks for it again; once the guard has answered that the
  // same call was handled, the model says so and the job ends.
  + mockLlmKelRegel({ antwort: GESENDET }, { auftrag: SENDEN, nach: 'Derselbe Aufruf wurde bereits bearbeitet' }));

// A first start connects the account; the model setting goes in between.
const kelvo = new Kelvo(programm);
await kelvo.starten();
const daten = join(kelvo.appdata, 'TARVEX');
gleich(await kelvo.befehl('imap_verbinden', verbinden), JSON.stringify(verbinden.adresse), 'verbundenes Konto');
await kelvo.anhalten();
execFileSync('sqlite3', [join(daten, 'tarvex.db'),
  `INSERT OR REPLACE INTO meta(key,value) VALUES('llm_url','${mock.basis}'),('llm_modell','mock-modell')`]);
const adresse = await kelvo.starten();
const sqlIn = (db) => (anfrage) => sqliteAnfrage(join(daten, db), anfrage);
const sql = sqlIn('mitarbeiter.db');
const tarvexSql = sqlIn('tarvex.db');

const browser = await browserStarten();
const seite = await (await browser.newContext({ viewport: { width: 1500, height: 950 } })).newPage();
const chat = () => seite.getByRole('region', { name: 'Kel' });
const eingabe = () => chat().getByRole('textbox', { name: 'Nachricht an Kel' });
async function senden(text) {
  await eingabe().fill(text);
  await eingabe().press('Enter');
  await warteBis(async () => (await eingabe().inputValue()) === '', `gesendet: ${text}`);
}

const schritte = [
  ['Der Knopf in der Leiste öffnet den Chat; "/" zeigt die 13 Befehle', async () => {
    await seite.goto(adresse.voll);
    await ersteinrichtungSchliessen(seite);
    await seite.getByRole('button', { name: /^Kel-Chat öffnen/ }).click();
    await eingabe().waitFor();
    await chat().getByText('Hallo, ich bin Kel.', { exact: false }).or(chat().getByText(/ich bin Kel\./)).first().waitFor();
    await eingabe().fill('/');
    gleich(await chat().getByRole('listbox', { name: 'Befehle' }).getByRole('option').count(), 13, 'Befehle');
    await eingabe().press('Escape');
    gleich(await eingabe().inputValue(), '', 'Escape leert die Eingabe');
  }],
  ['Eine Nachricht mit Enter: die Antwort mit Tabelle und Vorschlag, ohne Freigabetext', async () => {
    const vorher = await mock.anfragen();
    await eingabe().fill('Hallo Kel, wie steht das Angebot?');
    await eingabe().press('Enter');
    await chat().getByText('Hallo zurück.').waitFor({ timeout: wartezeit(60_000) });
    await chat().getByRole('cell', { name: '1.200 €' }).waitFor();
    const knoepfe = chat().getByRole('group', { name: 'Antwortmöglichkeiten' }).getByRole('button');
    gleich(JSON.stringify(await knoepfe.allInnerTexts().then((t) => t.map((x) => x.trim()))), '["Mehr dazu"]', 'Vorschläge');
    if (await mock.anfragen() - vorher < 1) throw new Error('keine Modellanfrage');
    gleich(sql("SELECT rolle FROM nachrichten WHERE text LIKE 'Hallo Kel%'"), 'nutzer', 'gespeicherte Nachricht');
    if (sql("SELECT count(*) FROM nachrichten WHERE text LIKE '%Freigabe 1: Ja%'") !== '0') throw new Error('Freigabetext gespeichert');
    gleich(await eingabe().inputValue(), '', 'Eingabe nach dem Senden');
  }],
  ['Ein Vorschlag geht als Nachricht an Kel', async () => {
    await chat().getByRole('button', { name: 'Mehr dazu' }).click();
    await warteBis(() => sql("SELECT count(*) FROM nachrichten WHERE rolle='nutzer' AND text='Mehr dazu'") === '1', 'Vorschlag gespeichert');
    await warteBis(async () => (await chat().getByText('Hallo zurück.').count()) === 2, 'Antwort auf den Vorschlag', 60_000);
  }],
  ['Ein Meldungsblock und ein Diagramm', async () => {
    await senden('Was ist mir entgangen?');
    await chat().getByRole('region', { name: 'Handlungsbedarf: Rechnung prüfen' }).waitFor({ timeout: wartezeit(60_000) });
    await chat().getByText('morgen', { exact: true }).waitFor();
    await senden('Wie lief der Umsatz?');
    await chat().getByRole('img', { name: 'Umsatz: Jan: 1,5, Feb: -2' }).waitFor({ timeout: wartezeit(60_000) });
  }],
  ['Eine angebotene Auswahl wird zu Knöpfen, ohne den Freigabetext', async () => {
    await senden('Fasse das Angebot zusammen.');
    await chat().getByText('Welche Variante passt dir?').waitFor({ timeout: wartezeit(60_000) });
    const knoepfe = chat().getByRole('group', { name: 'Antwortmöglichkeiten' }).getByRole('button');
    await warteBis(async () => (await knoepfe.count()) === 3, 'drei Knöpfe');
    gleich(JSON.stringify(await knoepfe.allInnerTexts().then((t) => t.map((x) => x.trim()))), '["Kurz","Ausführlich","Als Tabelle"]', 'Auswahl');
  }],
  ['Eine Antwort über zwei Durchläufe', async () => {
    const vorher = await mock.anfragen();
    await senden(MERKEN);
    // The model's own confirmation of a saved standing order gives way to the summary of what ran.
    await chat().getByText('Die Arbeitsregel ist gespeichert.').waitFor({ timeout: wartezeit(60_000) });
    const gestellt = await mock.anfragen() - vorher;
    if (gestellt < 2) throw new Error(`${gestellt} Modellanfragen statt zwei`);
    gleich(sql("SELECT quelle FROM wissen WHERE art='regel'"), `Nutzerauftrag: ${MERKEN}`, 'gemerkte Regel');
  }],
  ['Nach »Ja, senden« geht die Mail genau einmal in den Ausgang', async () => {
    const sends = () => tarvexSql(`SELECT count(*) FROM outbox WHERE payload LIKE '{"Send"%'`);
    gleich(sends(), '0', 'Ausgang vorher');
    await senden(SENDEN);
    const karte = chat().getByRole('article', { name: /^Freigabe \d+$/ });
    await karte.getByRole('button', { name: 'Ja, senden' }).waitFor({ timeout: wartezeit(60_000) });
    const id = (await karte.getAttribute('aria-label')).replace('Freigabe ', '');
    gleich(sql(`SELECT werkzeug || ' ' || status FROM aktionen WHERE id=${id}`), 'mail.senden freigabe', 'wartende Aktion');
    await karte.getByRole('button', { name: 'Ja, senden' }).click();
    await warteBis(() => sql(`SELECT status FROM aktionen WHERE id=${id}`) !== 'freigabe', 'Aktion ausgeführt', 60_000);
    await warteBis(async () => ['Eingereiht · Bestätigung ausstehend', 'Bestätigt ausgeführt']
      .includes((await karte.locator('.ma-statuslabel').innerText()).trim()), 'Status auf der Karte');
    gleich(sends(), '1', 'ein Send im Ausgang');
    const status = sql(`SELECT status FROM aktionen WHERE id=${id}`);
    if (!['queued', 'erledigt'].includes(status)) throw new Error(`Aktionsstatus ${status}`);
    // Later cycles add no second send: once the job has ended with the model's word on the send
    // the answer to a later message shows that the cycles after it have run too (approvals go
    // before chats in the queue).
    // The model's word on the send, or the line that says it is not yet confirmed, or the
    // outbox's own line once the server took it.
    await warteBis(async () => {
      const text = await chat().innerText();
      return [GESENDET, 'Noch nicht bestätigt', 'Gesendet: E-Mail senden'].some((t) => text.includes(t));
    }, async () => `Antwort nach dem Ja: ${(await chat().innerText()).slice(-600)}`);
    const auftrag = sql(`SELECT arbeit FROM aktionen WHERE id=${id}`);
    await warteBis(() => !['wartet', 'laeuft', 'freigabe', 'rueckfrage'].includes(sql(`SELECT status FROM arbeit WHERE id=${auftrag}`)),
      () => `Auftrag ${auftrag}: ${sql(`SELECT status FROM arbeit WHERE id=${auftrag}`)}`);
    const antworten = await chat().getByText('Hallo zurück.').count();
    await senden('Wie ist der Stand beim Angebot?');
    await warteBis(async () => (await chat().getByText('Hallo zurück.').count()) > antworten,
      async () => `Antwort auf die nächste Nachricht: ${(await chat().innerText()).slice(-600)}`);
    gleich(sends(), '1', 'kein zweites Send');
    gleich(sql("SELECT count(*) FROM aktionen WHERE werkzeug='mail.senden'"), '1', 'keine zweite Sendeaktion');
  }],
  ['Der angedockte Chat scrollt in sich, die Seite nie', async () => {
    for (const [width, height] of [[1280, 720], [1920, 1080]]) {
      await seite.setViewportSize({ width, height });
      const masse = await seite.evaluate(() => ({ hoehe: document.scrollingElement.scrollHeight, sicht: window.innerHeight }));
      gleich(masse.hoehe, masse.sicht, `Seitenhöhe bei ${width}×${height}`);
      // The newest approval card is reached by scrolling the dock, and the
      // title and status bars stay where they are.
      const karte = chat().getByRole('article', { name: /^Freigabe \d+$/ }).last();
      await karte.scrollIntoViewIfNeeded();
      const box = await karte.boundingBox();
      if (!box || box.y < 0 || box.y + Math.min(box.height, 40) > height) throw new Error(`Freigabekarte außer Sicht: ${JSON.stringify(box)}`);
      gleich(await seite.evaluate(() => document.scrollingElement.scrollTop), 0, `Seite gescrollt bei ${width}×${height}`);
      const leiste = await seite.locator('.titelleiste').boundingBox();
      gleich(leiste.y, 0, 'Titelleiste oben');
      const status = await seite.getByTestId('statuszeile').boundingBox();
      gleich(Math.round(status.y + status.height), height, 'Statuszeile unten');
    }
  }],
  ['Escape schließt den angedockten Chat', async () => {
    await eingabe().press('Escape');
    await warteBis(async () => (await seite.locator('.ma-chat').getAttribute('data-open')) === 'false', 'Chat geschlossen');
  }],
];

const gut = await lauf(schritte, { bildordner, seiteVon: () => seite });
await browser.close();
await kelvo.beenden();
await mock.beenden();
process.exit(gut ? 0 : 1);
