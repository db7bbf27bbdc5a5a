// The overview page's commands and the settings questions in the real program: kelvo in browser
// mode with the model at npm @dwmkerr/mock-llm and no Kel-Server, every call through
// POST /ipc/<name> as the page makes it, mitarbeiter.db seeded and read with sqlite3.
//   node e2e/uebersicht.e2e.mjs <kelvo>
import { Kelvo, gleich, mitarbeiterStarten, ohneBrowserLaufen, mockLlmKelRegel, mockLlmStarten, warteBis } from './harness.mjs';

const [programm] = process.argv.slice(2);

const NIE = 'Zum Tagesbriefing stelle ich keine weiteren Einstellungsfragen. Du kannst das jederzeit im Chat '
  + 'wieder einschalten. Die Funktion selbst bleibt unverändert.';
const mock = await mockLlmStarten(mockLlmKelRegel({ antwort: 'Hier ist der Stand.' }));

const kelvo = new Kelvo(programm);
await ohneBrowserLaufen('uebersicht', kelvo, mock, async () => {
  // Three background failures within the last day whose messages differ only in blanks.
  const vor = (stunden) => Date.now() - stunden * 3_600_000;
  const sql = (await mitarbeiterStarten(kelvo, mock.basis, `INSERT INTO arbeit(art,inhalt,status,zeit,gespraech) VALUES
    ('ereignis','{"failure":{"message":"IMAP  nicht\\nerreichbar"}}','fehler',${vor(5)},1),
    ('impuls','{"failure":{"message":"IMAP nicht erreichbar"}}','fehler',${vor(4)},1),
    ('briefing','{"failure":{"message":" IMAP\\tnicht erreichbar "}}','fehler',${vor(3)},1);`))('mitarbeiter.db');

  const rufen = async (name, argumente, fenster = 'main') => {
    const r = await fetch(`${kelvo.adresse.basis}/ipc/${name}`, {
      method: 'POST',
      headers: { Authorization: `Bearer ${kelvo.adresse.schluessel}`, 'X-Kelvo-Fenster': fenster, 'Content-Type': 'application/json' },
      body: JSON.stringify(argumente),
    });
    return `${r.status} ${await r.text()}`;
  };

  // Without a Kel-Server: the local part and the empty server part.
  const antwort = await rufen('agent_overview', {});
  if (!antwort.startsWith('200 ')) throw new Error(`agent_overview: ${antwort}`);
  const u = JSON.parse(antwort.slice(4));
  for (const liste of ['serverApprovals', 'serverRuns', 'automations', 'mailQuestions', 'serverConversations'])
    gleich(JSON.stringify(u[liste]), '[]', liste);
  gleich(u.mailQuestionsMore, 0, 'mailQuestionsMore');
  gleich(u.serverConversationsMore, 0, 'serverConversationsMore');
  gleich(u.serverProblem, null, 'serverProblem');
  gleich('dismissedRuns' in u, false, 'dismissedRuns');
  gleich(JSON.stringify(u.backgroundFailures.map((g) => [g.reason, g.count])), '[["IMAP nicht erreichbar",3]]', 'Hintergrundfehler');
  // A window the program never opened does not reach the command.
  gleich(await rufen('agent_overview', {}, 'compose-1'), '403 "Dieses Fenster ist nicht geöffnet."', 'fremdes Fenster');

  // Dismissals: bad entries store nothing, a group goes with its last time, a long key stays whole.
  const viele = Array.from({ length: 501 }, (_, i) => ({ kind: 'job', key: String(i) }));
  gleich(await rufen('agent_overview_dismiss', { entries: viele }), '400 "Zu viele Einträge auf einmal."', '501 Einträge');
  gleich(await rufen('agent_overview_dismiss', { entries: [{ kind: 'Job', key: '7' }] }),
    '400 "Dieser Eintrag lässt sich nicht ausblenden."', 'Art Job');
  gleich(sql('SELECT count(*) FROM overview_dismissed'), '0', 'nichts gespeichert');
  const schluessel = 'ä'.repeat(300);
  const vorher = Date.now();
  gleich(await rufen('agent_overview_dismiss', { entries: [
    { kind: 'background', key: 'IMAP nicht erreichbar', until: u.backgroundFailures[0].lastAt },
    { kind: 'job', key: schluessel }] }), '200 null', 'ausblenden');
  const bis = Number(sql("SELECT until FROM overview_dismissed WHERE kind='job'"));
  if (!(bis >= vorher && bis <= Date.now())) throw new Error(`Zeitpunkt des Auftrags: ${bis}`);
  gleich(sql("SELECT length(key) FROM overview_dismissed WHERE kind='job'"), '300', 'Schlüssel aus Umlauten');
  const danach = JSON.parse((await rufen('agent_overview', {})).slice(4));
  gleich(danach.backgroundFailures.length, 0, 'ausgeblendete Gruppe');

  // A quiet answer carries the daily briefing's settings question; "nie wieder!" then silences
  // that area at once, without a model call.
  const senden = async (text) => gleich(await kelvo.befehl('agent_senden', { text, gespraech: 1 }),
    '{"awaitingTopic":false,"conversationId":1}', `agent_senden ${text}`);
  const letzte = () => sql("SELECT text FROM nachrichten WHERE rolle='assistent' ORDER BY id DESC LIMIT 1");
  const erledigt = () => sql("SELECT count(*) FROM arbeit WHERE art='chat' AND status IN ('wartet','laeuft')") === '0';
  await senden('Wie ist der Stand?');
  await warteBis(() => erledigt() && letzte().startsWith('Hier ist der Stand.'), () => `erste Antwort: ${letzte()}`, 120_000);
  sql(`UPDATE rueckfragen SET faellig=CASE bereich WHEN 'briefing' THEN 0 ELSE 9000000000000 END;
    DELETE FROM meta WHERE id='rueckfragen:ruheBis';`);
  await senden('Und jetzt?');
  await warteBis(() => erledigt() && letzte().includes('Zum Tagesbriefing nie wieder fragen.'), () => `Einstellungsfrage: ${letzte()}`, 120_000);
  const ruhe = Number(sql("SELECT wert FROM meta WHERE id='rueckfragen:ruheBis'"));
  const gefragt = Number(sql("SELECT zeit FROM nachrichten WHERE rolle='assistent' ORDER BY id DESC LIMIT 1"));
  const tag = 86_400_000;
  if (!(ruhe >= gefragt + 7 * tag && ruhe <= gefragt + 9 * tag + 60_000)) throw new Error(`Pause nach der Frage: ${ruhe - gefragt}`);
  const anfragen = await mock.anfragen();
  const auftraege = sql("SELECT count(*) FROM arbeit WHERE art='chat'");
  await senden('nie wieder!');
  await warteBis(() => letzte() === NIE, () => `Antwort auf nie wieder: ${letzte()}`);
  gleich(sql("SELECT modus FROM rueckfragen WHERE bereich='briefing'"), 'nie', 'Modus');
  gleich(sql("SELECT count(*) FROM arbeit WHERE art='chat'"), auftraege, 'kein Chatauftrag');
  gleich(await mock.anfragen(), anfragen, 'keine Modellanfrage');
});
