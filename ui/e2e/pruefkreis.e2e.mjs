// "Prüfkreislauf und Erfahrungswissen" live: kelvo in browser mode with
// npm @dwmkerr/mock-llm answering the synthetic cases by a rule. Ticking
// "Regelmäßig im Leerlauf prüfen" without saving starts nothing; saved, a
// run is queued, shown while it runs with its results against twice the
// cases, and "Jetzt prüfen" stays closed until it ends.
//   node e2e/pruefkreis.e2e.mjs <kelvo> <screenshot folder> <seeding program>
import { abschnittOeffnen } from './abschnitt.mjs';
import { antwortenAbwarten, browserStarten, ersteinrichtungSchliessen, gleich, lauf, mockLlmStarten, warteBis } from './harness.mjs';
import { kelvoMitModell } from './modell.mjs';

const [programm, bildordner, saeen] = process.argv.slice(2);

// Every case is answered with a plain reply step; whether it passes is the grading's business.
const schritt = JSON.stringify({ id: 'c1', object: 'chat.completion', model: 'mock-modell',
  choices: [{ message: { role: 'assistant', content: JSON.stringify({ antwort: 'Ich prüfe das zuerst.', werkzeug: '', argumente: '{}' }) }, finish_reason: 'stop' }] });
const mock = await mockLlmStarten(`  - path: "/v1/chat/completions"\n    method: "POST"\n`
  + `    match: "contains(body.messages[0].content, 'isolierter Prüffall')"\n`
  + `    response:\n      status: 200\n      content: |\n        ${schritt}\n`);
const { kelvo, adresse } = await kelvoMitModell(programm, saeen, mock,
  { enabled: false, autoAdopt: false, dailyCalls: 64, dailyTokens: 2000000, intervalHours: 1 });
const browser = await browserStarten();
const seite = await (await browser.newContext({ viewport: { width: 1500, height: 1000 } })).newPage();

const befehl = async (name, a = {}) => JSON.parse(await kelvo.befehl(name, a));
const block = () => seite.getByRole('region', { name: 'Prüfkreislauf und Erfahrungswissen' });
const knopf = (name) => block().getByRole('button', { name, exact: true });
const regelmaessig = () => block().getByRole('checkbox', { name: 'Regelmäßig im Leerlauf prüfen' });

const schritte = [
  ['Angekreuzt, aber nicht gespeichert, startet nichts', async () => {
    await seite.goto(adresse.voll);
    await ersteinrichtungSchliessen(seite);
    await abschnittOeffnen(seite, 'Assistent');
    await block().getByText(/^Heute \d+ von 64 Prüfaufrufen\./).waitFor();
    gleich(await knopf('Jetzt prüfen').isDisabled(), true, 'Jetzt prüfen ausgeschaltet');
    const abgefragt = antwortenAbwarten(seite, 'agent_evaluation_status');
    await regelmaessig().check();
    // Past the next poll: the edit stays, the stored setting decides.
    await abgefragt;
    gleich(await regelmaessig().isChecked(), true, 'Bearbeitung bleibt beim Abfragen');
    gleich(await knopf('Jetzt prüfen').isDisabled(), true, 'Jetzt prüfen vor dem Speichern');
  }],
  ['Gespeichert und vorgemerkt: der Lauf erscheint und sperrt den nächsten', async () => {
    await knopf('Einstellungen speichern').click();
    await block().getByText('Einstellungen gespeichert.').waitFor();
    gleich((await befehl('agent_evaluation_status')).settings.enabled, true, 'gespeichert');
    // A run the first start queued may still be running; otherwise this one queues it.
    const laeuft = (x) => x.runs?.[0]?.status === 'running' && x;
    if (!laeuft(await befehl('agent_evaluation_status'))) {
      await warteBis(async () => !(await knopf('Jetzt prüfen').isDisabled()), 'Jetzt prüfen frei');
      await knopf('Jetzt prüfen').click();
      await block().getByText('Prüfung vorgemerkt. Sie startet im Leerlauf innerhalb des Tagesbudgets.').waitFor();
    }
    const s = await warteBis(async () => laeuft(await befehl('agent_evaluation_status')), 'laufender Prüflauf', 60_000);
    const lauf0 = s.runs[0];
    await block().getByText(new RegExp(`^Prüflauf ${lauf0.id}: Prüfung läuft · \\d+/${2 * s.caseCount}$`)).waitFor();
    gleich(await knopf('Jetzt prüfen').isDisabled(), true, 'Jetzt prüfen während des Laufs');
    await regelmaessig().uncheck();
    await regelmaessig().check();
    gleich(await knopf('Jetzt prüfen').isDisabled(), true, 'Jetzt prüfen nach erneutem Ankreuzen');
  }],
  ['Ein Ergebnis des Laufs steht mit seiner Kategorie da', async () => {
    const s = await warteBis(async () => {
      const x = await befehl('agent_evaluation_status');
      return (x.runs?.[0]?.results ?? []).length > 0 && x;
    }, 'erstes Ergebnis', 180_000);
    const r = s.runs[0].results[0];
    const zeile = block().getByText(new RegExp(`^(Bestanden|Nicht bestanden) · (Ausgangsstand|Variante) · `)).first();
    await zeile.waitFor();
    const text = await zeile.innerText();
    gleich(text.includes(' (Kontrollfall)'), /-1$/.test(r.caseId), `Kontrollfall bei ${r.caseId}: ${text}`);
    await block().getByText(new RegExp(`^Prüflauf ${s.runs[0].id}: `)).waitFor();
  }],
];

const gut = await lauf(schritte, { bildordner, seiteVon: () => seite });
await browser.close();
await kelvo.beenden();
await mock.beenden();
process.exit(gut ? 0 : 1);
