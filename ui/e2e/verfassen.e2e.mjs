// Compose editor, search palette and the mail and compose windows in a real
// browser: sample mode for the views, live mode for what the bridge carries.
//   node e2e/verfassen.e2e.mjs <kelvo> <screenshot folder> [<seeding program>]
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { Kelvo, antwortenAbwarten, browserStarten, gleich, lauf, warteBis, ersteinrichtungSchliessen } from './harness.mjs';

const NUR_IN_DER_HUELLE = 'Ein Postfach lässt sich nur in der Fenra Kelvo-Hülle verbinden, nicht im Browser.';
const ZWISCHENSTAND_WEG = 'Der Zwischenstand dieses Fensters ist nicht mehr da — bitte im Hauptfenster neu beginnen.';

const [programm, bildordner, saeen] = process.argv.slice(2);
const kelvo = new Kelvo(programm);
// The live steps search a seeded store: a few thousand mails of the main account.
if (saeen) execFileSync(saeen, [join(kelvo.appdata, 'TARVEX')], { stdio: 'ignore' });
const adresse = await kelvo.starten();
const browser = await browserStarten();
const kontext = await browser.newContext();
let seite = await kontext.newPage();

const editor = () => seite.getByRole('dialog', { name: 'Neue Nachricht' });

/** The bridge requests of the page for one command, with their times. */
function mitschneiden(s, befehl) {
  const zeiten = [];
  s.on('request', (r) => {
    if (r.method() === 'POST' && r.url().endsWith(`/ipc/${befehl}`)) zeiten.push(Date.now());
  });
  return zeiten;
}

// Clicks the refused link until the page says it cannot open it. A click that lands before the
// window has taken the frame's document reaches no handler; as a user would, the test clicks
// again then.
async function abweisungNachKlick(link, wann) {
  const abgewiesen = seite.getByRole('alertdialog', { name: 'Link kann nicht geöffnet werden' });
  await warteBis(async () => {
    if ((await abgewiesen.count()) > 0) return true;
    await link.click({ timeout: 5_000 }).catch(() => undefined);
    await abgewiesen.waitFor({ timeout: 5_000 }).catch(() => undefined);
    return false;
  }, `Hinweis „Link kann nicht geöffnet werden“ ${wann}`, 90_000);
}

const schritte = [
  ['Attrappen: Strg+N öffnet „Neue Nachricht“, Escape schließt sie unberührt', async () => {
    await seite.goto(`${adresse.basis}/`);
    await seite.getByTestId('statuszeile').waitFor();
    await seite.keyboard.press('Control+n');
    await editor().getByText('Geht über den Postausgang').waitFor();
    await seite.keyboard.press('Escape');
    await editor().waitFor({ state: 'detached' });
  }],
  ['Attrappen: der Suchmodus der Liste zeigt Treffer statt des Ordners', async () => {
    await seite.getByRole('button', { name: 'In den Nachrichten suchen' }).click();
    const feld = seite.getByLabel('Suche in der Liste');
    await feld.fill('Angebot');
    await feld.press('Enter');
    await seite.getByText('Angebot für die Frühjahrsaktion').first().waitFor();
    await seite.getByText('1 Treffer', { exact: true }).waitFor();
    await seite.getByText('Bedeutungssuche noch nicht bereit').waitFor();
    await feld.press('Escape');
    await seite.getByRole('button', { name: 'Suche schliessen' }).click();
  }],
  ['Attrappen: nach einem Betreff fragt Escape „Entwurf behalten?“', async () => {
    await seite.keyboard.press('Control+n');
    await editor().getByLabel('Betreff').fill('Messestand');
    await seite.keyboard.press('Escape');
    await seite.getByRole('alertdialog', { name: 'Entwurf behalten?' }).getByText('Was hier steht, ist noch nirgends abgelegt.').waitFor();
    await seite.getByRole('button', { name: 'Weiterschreiben' }).click();
    await seite.getByRole('alertdialog').waitFor({ state: 'detached' });
  }],
  ['Attrappen: Senden nennt den Grund', async () => {
    await editor().getByRole('button', { name: 'Senden' }).click();
    await editor().getByRole('alert').getByText(NUR_IN_DER_HUELLE).waitFor();
  }],
  ['Attrappen: eine abgelegte Datei, die versandt über 30 MB hätte, wird abgewiesen', async () => {
    await editor().evaluate((ziel) => {
      const uebergabe = new DataTransfer();
      uebergabe.items.add(new File([new Uint8Array(26_214_401)], 'a.bin'));
      uebergabe.items.add(new File(['Hallo'], 'klein.txt', { type: 'text/plain' }));
      ziel.dispatchEvent(new DragEvent('dragenter', { bubbles: true, dataTransfer: uebergabe }));
      ziel.dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: uebergabe }));
    });
    await editor().getByText('„a.bin“ wird beim Versand 34,3 MB groß (Anhänge wachsen um ein Drittel) — mehr als 30 MB nimmt kaum ein Server an.').waitFor();
    await editor().getByRole('list', { name: 'Anhänge' }).getByText('klein.txt').waitFor();
    gleich(await editor().getByText('a.bin', { exact: true }).count(), 0, 'a.bin angehängt');
  }],
  ['Attrappen: „Allen antworten“ setzt die eigene Adresse weder in An noch in Cc', async () => {
    seite = await kontext.newPage();
    await seite.goto(`${adresse.basis}/index.html?fenster=mail&id=m2`);
    await seite.getByRole('button', { name: 'Allen', exact: true }).click();
    const antwort = seite.getByRole('dialog', { name: 'Antwort an alle (Miriam Vogt)' });
    await warteBis(async () => (await antwort.getByLabel('Betreff').inputValue()) !== '', 'Antwort vorbelegt');
    const feld = async (name) => {
      const chips = await antwort.getByLabel(name, { exact: true }).locator('xpath=..').getByRole('button').evaluateAll((k) => k.map((b) => b.getAttribute('aria-label').replace(/ entfernen$/, '')));
      const offen = await antwort.getByLabel(name, { exact: true }).inputValue();
      return [...chips, offen].filter(Boolean).join(', ');
    };
    gleich(await feld('An'), 'Miriam Vogt <miriam.vogt@beispiel.de>, felix.hartmann@beispiel.de', 'An');
    gleich(await feld('Cc'), 'lena.schubert@beispiel.de', 'Cc');
    gleich(await antwort.getByLabel('Betreff').inputValue(), 'Re: Termin: Abstimmung Messestand', 'Betreff');
  }],
  ['Attrappen: Mailfenster mit feindlichem HTML; der Link mit U+202E öffnet nicht', async () => {
    seite = await kontext.newPage();
    const fremd = [];
    // The frame's policy blocks remote pictures before they go out; only a finished request counts.
    seite.on('requestfinished', (r) => { if (r.url().includes('paket-schnell')) fremd.push(r.url()); });
    await seite.goto(`${adresse.basis}/index.html?fenster=mail&id=m7`);
    await seite.getByRole('heading', { name: 'Ihre Sendung ist unterwegs' }).waitFor();
    await abweisungNachKlick(seite.frameLocator('iframe').getByText('Sendung verfolgen'), 'nach dem Klick');
    const titel = await seite.locator('iframe').evaluate((f) => f.contentDocument?.title ?? '');
    if (titel === 'gelaufen') throw new Error('Skript lief im Rahmen');
    gleich(fremd.length, 0, `Anfragen an fremde Server ${fremd.join(' ')}`);
  }],
  ['Attrappen: ein Nachrichtenrahmen, der sein Dokument neu lädt, prüft seine Links weiter', async () => {
    // A browser loads a frame's document again when the frame is moved in the page; the window
    // must take the new document as it took the first.
    seite = await kontext.newPage();
    await seite.goto(`${adresse.basis}/index.html?fenster=mail&id=m7`);
    await seite.getByRole('heading', { name: 'Ihre Sendung ist unterwegs' }).waitFor();
    const rahmen = seite.locator('iframe[title="Nachricht"]');
    const link = seite.frameLocator('iframe[title="Nachricht"]').getByText('Sendung verfolgen');
    await link.waitFor();
    // The old document is marked, so that the new one is told apart from it.
    await rahmen.evaluate((f) => {
      f.contentDocument.documentElement.setAttribute('data-alt', '');
      f.srcdoc = f.srcdoc;
    });
    await warteBis(() => rahmen.evaluate((f) => {
      const d = f.contentDocument;
      return !!d && d.readyState === 'complete' && !d.documentElement.hasAttribute('data-alt') && !!d.querySelector('[data-kelvo-link-href]');
    }), 'Rahmen neu geladen');
    await abweisungNachKlick(link, 'im neu geladenen Rahmen');
  }],
  ['Attrappen: ein neu geladenes Verfassenfenster hat keinen Zwischenstand mehr', async () => {
    seite = await kontext.newPage();
    await seite.goto(`${adresse.basis}/index.html?fenster=gibt-es-nicht`);
    await seite.evaluate(() => localStorage.setItem('kp.fensterdraft.1-abcdef', JSON.stringify({ betreff: 'Übergeben', an: 'a@beispiel.de' })));
    await seite.goto(`${adresse.basis}/index.html?fenster=verfassen&token=1-abcdef`);
    await warteBis(async () => (await seite.getByLabel('Betreff').inputValue()) === 'Übergeben', 'Betreff übernommen');
    await seite.reload();
    await seite.getByText(ZWISCHENSTAND_WEG).waitFor();
  }],
  ['Live: Mailfenster einer gelöschten Nachricht fragt weiter nach', async () => {
    seite = await kontext.newPage();
    const stand = mitschneiden(seite, 'sync_stand');
    await seite.goto(`${adresse.basis}/index.html?fenster=mail&id=gibt-es-nicht&konto=anna%40beispiel.de#${adresse.schluessel}`);
    await seite.getByText('Diese Nachricht gibt es nicht mehr.').waitFor();
    const bisher = stand.length;
    await warteBis(() => stand.length >= bisher + 2, 'sync_stand wird weiter gefragt');
  }],
  ['Live: fünf schnelle Buchstaben in der Palette geben eine Suche', async () => {
    seite = await kontext.newPage();
    const suche = mitschneiden(seite, 'suche');
    await seite.goto(adresse.voll);
    await ersteinrichtungSchliessen(seite);
    await seite.getByTestId('statuszeile').waitFor();
    await seite.keyboard.press('Control+k');
    const feld = seite.getByRole('dialog', { name: 'Suche' }).getByLabel('Suchbegriff');
    const ersteAntwort = antwortenAbwarten(seite, 'suche', 1);
    // The five letters arrive within one task of the page, as a fast typist's
    // would between two frames; key presses sent one by one from here are
    // spaced by the machine's load, not by the typist.
    await feld.evaluate((el) => {
      const setzen = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
      let text = '';
      for (const c of 'Angeb') {
        text += c;
        setzen.call(el, text);
        el.dispatchEvent(new Event('input', { bubbles: true }));
      }
    });
    // Searches typed one by one would all be on their way once the first answer is in.
    await ersteAntwort;
    gleich(suche.length, 1, 'Zahl der Suchen');
  }],
  ['Live: die Palette zeigt Treffer aus dem Bestand; ein Treffer öffnet die Nachricht', async () => {
    if (!saeen) return;
    const dialog = seite.getByRole('dialog', { name: 'Suche' });
    await dialog.getByLabel('Suchbegriff').fill('Quartalszahlen');
    await dialog.getByTestId('trefferzahl').getByText('über 60 Treffer').waitFor();
    // The hits of the previous query stay until the new answer is in.
    const erster = dialog.locator('.suchtreffer').first();
    await erster.filter({ hasText: 'Quartalszahlen' }).waitFor();
    await erster.getByText('Volltext').waitFor();
    await erster.click();
    await dialog.waitFor({ state: 'detached' });
    await seite.getByRole('article', { name: 'Nachricht' }).getByRole('heading', { name: /Quartalszahlen/ }).waitFor();
  }],
];

const gut = await lauf(schritte, { bildordner, seiteVon: () => seite });
await browser.close();
await kelvo.beenden();
process.exit(gut ? 0 : 1);
