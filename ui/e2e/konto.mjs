// The shared start of the live pages: kelvo in browser mode, Chromium, and
// the account of the C++ fixture (shell/e2e/live_seite.hpp) connected from
// the page with `imap_verbinden` (its arguments in KELVO_VERBINDEN; a test
// that puts something between kelvo and the server changes them first).
import { Kelvo, browserStarten, gleich, warteBis } from './harness.mjs';

export const verbindenArgumente = () => JSON.parse(process.env.KELVO_VERBINDEN ?? '{}');

// `vorbereiten` puts files into the data folder before the program starts.
export async function livePostfach(programm, { argumente = verbindenArgumente(), kontext = {}, vorbereiten } = {}) {
  const kelvo = new Kelvo(programm);
  vorbereiten?.(kelvo);
  const adresse = await kelvo.starten();
  const browser = await browserStarten();
  const seite = await (await browser.newContext(kontext)).newPage();
  const rufen = (befehl, a = {}) => seite.evaluate(([b, x]) => window.__KELVO__.aufrufen(b, x), [befehl, a]);
  const erg = {
    kelvo, adresse, browser, seite, rufen, argumente, konto: argumente.adresse,
    // Opens the page, connects the account and reloads, so that the page
    // starts as it does with a connected account (its first pass included).
    verbinden: async () => {
      await seite.goto(adresse.voll);
      await seite.getByTestId('statuszeile').waitFor();
      gleich(await rufen('imap_verbinden', argumente), argumente.adresse, 'verbundenes Konto');
      await seite.reload();
      await seite.getByTestId('statuszeile').waitFor();
    },
    // `verbinden`, then waits until the first pass is through with at least `mindestens` mails.
    verbindenUndAbgleichen: async (mindestens) => {
      await erg.verbinden();
      await warteBis(async () => {
        const [f, s] = [await rufen('sync_fortschritt'), await rufen('status')];
        return !f.laeuft && s.messageCount >= mindestens;
      }, 'erster Abgleich', 60_000);
    },
    beenden: async () => {
      await browser.close();
      await kelvo.beenden();
    },
  };
  return erg;
}
