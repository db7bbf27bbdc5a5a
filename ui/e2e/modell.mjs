// The co-worker's model for the suites of the assistant page: kelvo on the
// seeding program's store with npm mock-llm as its endpoint, and the rules
// by which a chat message about Nord's budget becomes one memory.
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { Kelvo, gleich, mockLlmKelRegel, mockLlmRegel } from './harness.mjs';

export const BUDGET = 'Das Budget für Nord beträgt 1200 Euro.';

// Kel answers the message; its analysis finds the one statement (the last rule wins there).
export const budgetRegeln = () => mockLlmKelRegel({ antwort: 'Notiert.' })
  + mockLlmRegel('fakten', {
    themen: [{ titel: 'Budget', sicherheit: 0.9 }],
    fakten: [{ art: 'fakt', thema: 'Budget', schluessel: 'budget-nord', text: BUDGET,
      zitat: 'Budget für Nord beträgt 1200 Euro', bestehend: 0, sicherheit: 0.9, begruendung: 'laut Nachricht' }],
  });

/**
 * Started with `mock` as the model and the self-check configured as
 * `pruefkreis` (off by default: its idle calls would reach the mock too).
 */
export async function kelvoMitModell(programm, saeen, mock, pruefkreis = { enabled: false }) {
  const kelvo = new Kelvo(programm);
  const daten = join(kelvo.appdata, 'TARVEX');
  execFileSync(saeen, [daten, '5'], { stdio: 'ignore' });
  execFileSync('sqlite3', [join(daten, 'tarvex.db'),
    `INSERT OR REPLACE INTO meta(key,value) VALUES('llm_url','${mock.basis}'),('llm_modell','mock-modell')`]);
  const adresse = await kelvo.starten();
  gleich(await kelvo.befehl('agent_evaluation_configure', { config: pruefkreis }), 'null', 'Prüfkreislauf eingestellt');
  return { kelvo, adresse };
}
