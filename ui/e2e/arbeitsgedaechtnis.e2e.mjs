// The co-worker's working memory in the real program: kelvo in browser mode with the model at
// npm @dwmkerr/mock-llm and a seeded conversation of ten long rounds. A window of 16,384 tokens
// is refused with the smallest one Kel needs; in that one a chat message is analysed once, the
// oldest rounds are compacted into a section before the context is built, and the turn answers.
// In a wider window the next turn sees the section in place of its rounds. mitarbeiter.db and
// tarvex.db are read with sqlite3.
//   node e2e/arbeitsgedaechtnis.e2e.mjs <kelvo>
import { Kelvo, gleich, mitarbeiterStarten, ohneBrowserLaufen, mockLlmKelRegel, mockLlmRegel, mockLlmStarten, warteBis } from './harness.mjs';

const [programm] = process.argv.slice(2);

const NACHRICHT = 'Das Budget für Projekt Atlas beträgt 5000 Euro.';
const FRAGE = 'Wie ging es mit Atlas los?';
const ZUSAMMENFASSUNG = 'Projekt Atlas: Vorgeschichte geklärt.';
// Ten answered rounds of 8 kB: with seven kept live, the three oldest are compacted.
const nummer = (i) => String(i).padStart(2, '0');
const VERLAUF = Array.from({ length: 20 }, (_, i) => `(${i + 1},'${i % 2 ? 'assistent' : 'nutzer'}',`
  + `'Nachricht ${nummer(i + 1)} ${'x'.repeat(4000)}',${i + 1},1)`).join(',');

const verdichtung = {
  zusammenfassung: ZUSAMMENFASSUNG,
  behandelteNachrichten: [1, 2, 3, 4, 5, 6],
  notizen: [{ art: 'fakt', text: 'Die Vorgeschichte steht in den ersten Runden.', belege: [1] }],
};
const analyse = {
  themen: [{ titel: 'Projekt Atlas', sicherheit: 0.9 }],
  fakten: [{ art: 'fakt', thema: 'Projekt Atlas', schluessel: 'projekt-atlas/budget', text: 'Das Budget beträgt 5000 Euro.',
    zitat: 'Budget für Projekt Atlas beträgt 5000 Euro', bestehend: 0, sicherheit: 0.9, begruendung: '' }],
};
// The last matching rule wins: the chat turn answers "Atlas begann mit der Budgetfrage." only when its context holds the
// section and none of the compacted rounds.
const mock = await mockLlmStarten(
  mockLlmRegel('behandelteNachrichten', verdichtung)
  + mockLlmRegel('fakten', analyse)
  + mockLlmKelRegel({ antwort: 'Falscher Kontext.' })
  + mockLlmKelRegel({ antwort: 'Atlas notiert.' }, { auftrag: NACHRICHT })
  + mockLlmKelRegel({ antwort: 'Atlas begann mit der Budgetfrage.' }, { auftrag: FRAGE, nach: ZUSAMMENFASSUNG })
  + mockLlmKelRegel({ antwort: 'Runde trotz Verdichtung.' }, { auftrag: FRAGE, nach: 'Nachricht 01 ' }));

const kelvo = new Kelvo(programm);
await ohneBrowserLaufen('arbeitsgedaechtnis', kelvo, mock, async () => {
  const sqlIn = await mitarbeiterStarten(kelvo, mock.basis,
    `INSERT INTO nachrichten(id,rolle,text,zeit,gespraech) VALUES ${VERLAUF};`);
  const sql = sqlIn('mitarbeiter.db');
  const tarvexSql = sqlIn('tarvex.db');

  const einstellen = (fensterToken, mehr = {}) => kelvo.befehl('agent_kontext_einstellen',
    { einstellungen: { fensterToken, antwortToken: 4000, erinnerungToken: 4000, ...mehr } });
  const kontext = async (fensterToken, mehr) => gleich(await einstellen(fensterToken, mehr), 'null', `Fenster ${fensterToken}`);
  const senden = async (text) => gleich(await kelvo.befehl('agent_senden', { text, gespraech: 1 }),
    '{"awaitingTopic":false,"conversationId":1}', `agent_senden ${text}`);
  const offen = () => sql("SELECT count(*) FROM arbeit WHERE art='chat' AND status IN ('wartet','laeuft')") !== '0';
  const auftraege = () => sql("SELECT id, status, json_extract(inhalt,'$.failure.message') FROM arbeit WHERE art='chat'");

  const abgewiesen = /^"Kel braucht mindestens ([\d.]+) Token Kontextfenster\."$/.exec(await einstellen(16384));
  if (!abgewiesen) throw new Error('16.384 Token angenommen');
  await kontext(Number(abgewiesen[1].replaceAll('.', '')), { letzteRunden: 7 });
  await senden(NACHRICHT);
  await warteBis(() => sql("SELECT count(*) FROM arbeit WHERE art='chat'") === '1' && !offen(), () => `erster Auftrag: ${auftraege()}`, 120_000);
  gleich(sql("SELECT status FROM arbeit WHERE art='chat'"), 'erledigt', `erster Auftrag: ${auftraege()}`);
  const erste = sql("SELECT coalesce(group_concat(text, '|'),'') FROM nachrichten WHERE rolle='assistent' AND id>20");
  if (!erste.startsWith('Atlas notiert.')) throw new Error(`Antwort im kleinsten Fenster: ${erste}`);
  gleich(sql('SELECT count(*) FROM gedaechtnis_analysen WHERE nachricht=21'), '1', 'einmal analysiert');
  gleich(sql('SELECT text FROM gedaechtnis_versionen'), 'Das Budget beträgt 5000 Euro.', 'Aussage der Analyse');
  gleich(sql('SELECT von, bis FROM gedaechtnis_abschnitte'), '1|6', 'verdichtete Runden');
  gleich(sql("SELECT json_extract(inhalt,'$.zusammenfassung') FROM gedaechtnis_abschnitte"), ZUSAMMENFASSUNG, 'Abschnitt');
  if (!sql("SELECT wert FROM meta WHERE id='kompressionVerbrauch:1'")) throw new Error('kein Verdichtungsverbrauch');

  await kontext(131072);
  await senden(FRAGE);
  await warteBis(() => !offen() && sql("SELECT count(*) FROM arbeit WHERE art='chat'") === '2', () => `zweiter Auftrag: ${auftraege()}`, 120_000);
  const antwort = sql("SELECT coalesce(max(text),'') FROM nachrichten WHERE rolle='assistent' AND id>20 AND text NOT LIKE 'Atlas notiert.%'");
  if (!antwort.startsWith('Atlas begann mit der Budgetfrage.')) throw new Error(`Antwort: ${antwort} / ${auftraege()}`);
  gleich(sql('SELECT count(*) FROM gedaechtnis_abschnitte'), '1', 'einmal verdichtet');
  const stand = JSON.parse(sql("SELECT wert FROM meta WHERE id='kontextStand:1'"));
  gleich(stand.grenze, 131072, 'Fenster im Kontextstand');
  gleich(stand.sicherheitReserve, 19660, 'Sicherheitsreserve');
  gleich(tarvexSql("SELECT group_concat(anlass, ',') FROM (SELECT DISTINCT anlass FROM llm_verbrauch WHERE anlass LIKE 'desktop-%' ORDER BY anlass)"),
    'desktop-agent,desktop-gedaechtnis,desktop-gedaechtnis-analyse,desktop-topic-routing', 'gebuchte Anlässe');
});
