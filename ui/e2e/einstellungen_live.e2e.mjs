// The settings on an IMAP main account against Dovecot (started by
// shell/e2e/versand_e2e.cpp): no out-of-office assistant, and under "Regeln"
// an empty list with the core's text.
//   KELVO_VERBINDEN=… node e2e/einstellungen_live.e2e.mjs <kelvo> <screenshot folder>
import { abschnittOeffnen } from './abschnitt.mjs';
import { gleich, lauf } from './harness.mjs';
import { livePostfach } from './konto.mjs';

const [programm, bildordner] = process.argv.slice(2);
const postfach = await livePostfach(programm, { kontext: { viewport: { width: 1400, height: 900 } } });
const { seite } = postfach;
const oeffnen = (abschnitt) => abschnittOeffnen(seite, abschnitt);

const schritte = [
  ['Postfach verbinden', postfach.verbinden],
  ['Abwesenheit: kein Assistent im IMAP-Postfach', async () => {
    await oeffnen('Abwesenheit');
    await seite.getByText('Dieses Postfach führt keinen Abwesenheits-Assistenten, den Fenra Kelvo einstellen könnte.').waitFor();
    gleich(await seite.getByRole('button', { name: 'Speichern' }).count(), 0, 'kein Formular');
  }],
  ['Regeln: ein ruhiger Satz statt einer Störung, keine Liste', async () => {
    const stand = await seite.evaluate(() => window.__KELVO__.aufrufen('regeln', { konto: null }));
    gleich(JSON.stringify(stand), JSON.stringify({ regelnGefuehrt: false, regeln: [] }), 'Antwort des Kerns');
    await oeffnen('Regeln');
    await seite.getByText('Dieses Postfach führt keine Regeln, die Fenra Kelvo einstellen könnte.').waitFor();
    gleich(await seite.getByRole('alert').count(), 0, 'keine Störung');
    gleich(await seite.getByRole('list', { name: 'Posteingangsregeln' }).getByRole('listitem').count(), 0, 'Regeln');
  }],
];

const gut = await lauf(schritte, { bildordner, seiteVon: () => seite });
await postfach.beenden();
process.exit(gut ? 0 : 1);
