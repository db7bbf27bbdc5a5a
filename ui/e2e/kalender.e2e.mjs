// The calendar in Chromium, in Berlin time. First in sample mode (the page
// without the bridge): the sample calendar in all three modes, paging, the
// series tooltip, the empty month, the keyboard, and saving and moving that
// fail with the sample text. Then live against Radicale (started by
// shell/e2e/kalender_e2e.cpp with the week's events): the page moves,
// creates, opens a whole series, deletes and colours; the C++ side reads
// Radicale afterwards.
//   KELVO_VERBINDEN=… node e2e/kalender.e2e.mjs <kelvo> <screenshot folder>
import { gleich, lauf, warteBis } from './harness.mjs';
import { livePostfach } from './konto.mjs';

// The program and the page run in the same zone; the browser speaks English,
// and the dialog's date fields still read and show German forms.
process.env.TZ = 'Europe/Berlin';
const [programm, bildordner] = process.argv.slice(2);
const KONTEXT = { timezoneId: 'Europe/Berlin', locale: 'en-US', viewport: { width: 1440, height: 900 } };
const NUR_HUELLE = 'Ein Postfach lässt sich nur in der Fenra Kelvo-Hülle verbinden, nicht im Browser.';
const MONATE = ['Januar', 'Februar', 'März', 'April', 'Mai', 'Juni', 'Juli', 'August', 'September', 'Oktober', 'November', 'Dezember'];

const postfach = await livePostfach(programm, { kontext: KONTEXT });
const attrappe = await (await postfach.browser.newContext(KONTEXT)).newPage();
let seite = attrappe;

const titel = () => seite.getByTestId('kalendertitel').innerText();
const chip = (text) => seite.locator('[data-calendar-event-row]').filter({ hasText: text });
// Bars by their whole title ("Messetag" is part of "Zwei Messetage").
const balken = (text) => seite.locator('.cal-balken').filter({ has: seite.locator('.titel', { hasText: new RegExp(`^${text}$`) }) });
const notiz = () => seite.getByTestId('kalendernotiz');
const dialog = () => seite.locator('.schwebe');
const knopf = (name) => seite.getByRole('button', { name, exact: true });
// The local midnight `n` days after this week's Monday, as the cells carry it.
const tag = (n) => seite.evaluate((n) => {
  const d = new Date();
  d.setHours(0, 0, 0, 0);
  d.setDate(d.getDate() - ((d.getDay() + 6) % 7) + n);
  return d.getTime();
}, n);
// A day as the dialog's date fields read it, whatever the browser's language.
const datum = (ms) => seite.evaluate((ms) => {
  const d = new Date(ms);
  return `${String(d.getDate()).padStart(2, '0')}.${String(d.getMonth() + 1).padStart(2, '0')}.${d.getFullYear()}`;
}, ms);
const zelle = async (n) => seite.locator(`.cal-zelle[data-tag="${await tag(n)}"]`);
// An event of today created here raises its reminder over the grid's corner; it goes first.
async function menueAuf(n, eintrag) {
  for (const knopf of await seite.locator('.erinnerungen').getByRole('button', { name: 'Schließen' }).all()) await knopf.click();
  await (await zelle(n)).click({ button: 'right', position: { x: 40, y: 60 } });
  await seite.getByRole('menuitem', { name: eintrag }).click();
}
const monatJetzt = () => { const d = new Date(); return `${MONATE[d.getMonth()]} ${d.getFullYear()}`; };

async function kalenderOeffnen() {
  await seite.locator('.leiste .kachel').filter({ hasText: 'Kalender' }).click();
  await seite.getByTestId('kalendertitel').waitFor();
}
async function modus(name) {
  await seite.getByRole('group', { name: 'Ansicht' }).getByRole('button', { name }).click();
}
// The names of the elements that Tab reaches from the focused one on.
async function tabFolge(anzahl) {
  const namen = [];
  for (let i = 0; i < anzahl; i++) {
    await seite.keyboard.press('Tab');
    namen.push(await seite.evaluate(() => {
      const el = document.activeElement;
      return el?.getAttribute('aria-label') || el?.labels?.[0]?.textContent?.trim() || el?.textContent?.trim() || el?.tagName;
    }));
  }
  return namen;
}
async function speichernUndZu() {
  await knopf('Speichern').click();
  await dialog().waitFor({ state: 'detached' }).catch(async (e) => {
    throw new Error(`${e.message}: ${await dialog().locator('.fehlerzeile').allInnerTexts()}`);
  });
}

const schritte = [
  ['Attrappen: Beispielkalender im Monat', async () => {
    await attrappe.goto(`${postfach.adresse.basis}/`);
    await kalenderOeffnen();
    gleich(await titel(), monatJetzt(), 'Titel');
    await chip('Jour fixe Vertrieb').first().waitFor();
    if (!/^\d+ Termine?$/.test(await seite.getByTestId('kalenderzahl').innerText())) throw new Error('keine Terminzahl');
  }],
  ['Attrappen: Woche und Tag', async () => {
    await modus('Woche');
    if (!(await titel()).startsWith('KW ')) throw new Error(`Wochentitel ${await titel()}`);
    await seite.locator('.cal-wochenraster').waitFor();
    await modus('Tag');
    await seite.locator('.cal-tagesliste').waitFor();
    if (!/^\S+, \d+\. \S+ \d{4}$/.test(await titel())) throw new Error(`Tagestitel ${await titel()}`);
    await modus('Monat');
  }],
  ['Attrappen: Tooltip der Reihe', async () => {
    const jf = chip('Jour fixe Vertrieb').first();
    await warteBis(async () => (await jf.getAttribute('data-tip'))?.includes('↻ Wöchentlich, Montag, 17 Mal'), async () => `Tooltip: ${await jf.getAttribute('data-tip')}`);
    await jf.hover();
    await seite.getByRole('tooltip').filter({ hasText: 'Raum Alster' }).waitFor();
  }],
  ['Attrappen: Blättern und leerer Monat', async () => {
    const d = new Date();
    await knopf('Weiter').click();
    const naechster = new Date(d.getFullYear(), d.getMonth() + 1, 1);
    gleich(await titel(), `${MONATE[naechster.getMonth()]} ${naechster.getFullYear()}`, 'nächster Monat');
    for (let i = 0; i < 4; i++) await knopf('Weiter').click();
    const leer = new Date(d.getFullYear(), d.getMonth() + 5, 1);
    gleich(await seite.getByTestId('kalenderleer').innerText(),
      `Kein Termin im ${MONATE[leer.getMonth()]} ${leer.getFullYear()}. Fenra Kelvo läuft gerade ohne seinen Kern (Attrappen-Betrieb). Termine gibt es nur in der Fenra Kelvo-Hülle.`, 'leerer Monat');
    await knopf('Heute').click();
    gleich(await titel(), monatJetzt(), 'zurück zu heute');
  }],
  ['Tastatur: Kopf der Reihe nach, Escape schließt nur den Dialog', async () => {
    await seite.getByRole('button', { name: 'Leiste einklappen' }).focus();
    gleich(JSON.stringify(await tabFolge(8)), JSON.stringify(['Heute', 'Zurück', 'Weiter', 'Erinnerungen', 'Monat', 'Woche', 'Tag', 'Neu']), 'Kopf');
    await seite.keyboard.press('Enter');
    await dialog().waitFor();
    gleich(await seite.evaluate(() => document.activeElement?.getAttribute('aria-label')), 'Titel', 'Fokus im Dialog');
    gleich(JSON.stringify(await tabFolge(2)), JSON.stringify(['Ganztägig', 'Beginn Datum']), 'Felder');
    await seite.evaluate(() => {
      window.__escape = 0;
      window.addEventListener('keydown', (e) => { if (e.key === 'Escape') window.__escape += 1; });
    });
    await seite.getByLabel('Titel').fill('Nicht speichern');
    await seite.getByLabel('Titel').press('Escape');
    await dialog().waitFor({ state: 'detached' });
    gleich(await seite.evaluate(() => window.__escape), 0, 'Escape im Hauptfenster');
  }],
  ['Attrappen: Speichern scheitert mit dem Text der Attrappe', async () => {
    await knopf('Neu').click();
    await seite.getByLabel('Titel').fill('Probe');
    await knopf('Speichern').click();
    await dialog().locator('.fehlerzeile').filter({ hasText: `Der Termin liess sich nicht speichern. ${NUR_HUELLE}` }).waitFor();
    gleich(await seite.getByLabel('Titel').inputValue(), 'Probe', 'Titel bleibt');
    await knopf('Abbrechen').click();
  }],
  ['Attrappen: Verschieben scheitert mit dem Text der Attrappe', async () => {
    const jf = chip('Jour fixe Vertrieb').first();
    const von = Number(await jf.evaluate((e) => e.closest('.cal-zelle').dataset.tag));
    const nach = await seite.evaluate((ms) => { const d = new Date(ms); d.setDate(d.getDate() + 1); return d.getTime(); }, von);
    await jf.dragTo(seite.locator(`.cal-zelle[data-tag="${nach}"]`));
    await notiz().filter({ hasText: `„Jour fixe Vertrieb" liess sich nicht verschieben. ${NUR_HUELLE}` }).waitFor();
    await knopf('Verstanden').click();
  }],
];

if (process.env.KELVO_VERBINDEN) schritte.push(
  ['Live: Postfach mit Kalender verbinden und abgleichen', async () => {
    seite = postfach.seite;
    await postfach.verbinden();
    // The all-day event seeded for Wednesday raises its reminder over the grid all that day,
    // whenever the page's next look for reminders falls; reminders have tests of their own.
    await postfach.rufen('erinnerung_einstellen', { konto: postfach.konto, minuten: -1 });
    const r = await postfach.rufen('sync_zubehoer', { konto: postfach.konto });
    if (!(r?.termine >= 4)) throw new Error(`Zubehör: ${JSON.stringify(r)}`);
    await kalenderOeffnen();
    await chip('Abstimmung Vertrieb').waitFor();
    await balken('Messetag').waitFor();
    const kunde = await chip('Kundentermin').getAttribute('data-tip');
    if (!kunde.includes('Teilnehmende: ')) throw new Error(`Kundentermin: ${kunde}`);
  }],
  ['Live: vom Montag auf den Donnerstag ziehen', async () => {
    const verschoben = notiz().filter({ hasText: /^„Abstimmung Vertrieb" liegt jetzt auf Do\., \d+\. \S+, 09:30\.$/ });
    await chip('Abstimmung Vertrieb').dragTo(await zelle(3));
    // Chromium drops a drag whose chip is redrawn under it (the sync after
    // connecting may still be reloading the grid); a user drags once more.
    if (!(await verschoben.waitFor().then(() => true, () => false))) {
      await chip('Abstimmung Vertrieb').dragTo(await zelle(3));
    }
    await verschoben.waitFor();
    await (await zelle(3)).locator('[data-calendar-event-row]').filter({ hasText: 'Abstimmung Vertrieb' }).waitFor();
  }],
  ['Live: zwei ganze Tage anlegen', async () => {
    await knopf('Neu').click();
    await seite.getByLabel('Titel').fill('Zwei Messetage');
    await dialog().getByRole('switch').check();
    // Typed as a user types: a day the calendar has not, then the right one.
    await seite.getByLabel('Beginn Datum').fill('');
    await seite.getByLabel('Beginn Datum').pressSequentially('31.02.2030');
    await seite.getByLabel('Titel').press('Enter');
    gleich((await dialog().locator('.fehlerzeile').innerText()).trim(), '„31.02.2030“ ist kein gültiges Datum. Bitte als TT.MM.JJJJ eintragen, etwa 24.12.2025.', 'falsches Datum');
    await seite.getByLabel('Beginn Datum').fill('');
    await seite.getByLabel('Beginn Datum').pressSequentially(await datum(await tag(4)));
    await seite.getByLabel('Letzter Tag').fill('');
    await seite.getByLabel('Letzter Tag').pressSequentially(await datum(await tag(5)));
    await speichernUndZu();
    await balken('Zwei Messetage').waitFor();
  }],
  ['Live: Besprechung; den Versand der Einladungen lehnt der Kern ab, das Formular bleibt', async () => {
    await menueAuf(4, 'Neue Besprechung');
    await dialog().getByText('Neue Besprechung').waitFor();
    gleich(await seite.evaluate(() => document.activeElement?.getAttribute('aria-label')), 'Teilnehmende', 'Fokus');
    await seite.getByLabel('Teilnehmende').fill('lena@kelvo.test; felix@kelvo.test; ');
    await seite.getByLabel('Titel').fill('Besprechung Budget');
    await dialog().getByText('2 Eingeladene — beim Speichern geht eine Einladung hinaus.').waitFor();
    // This core does not send invitations over CalDAV yet and says so.
    await knopf('Speichern').click();
    const fehler = await dialog().locator('.fehlerzeile').innerText();
    if (!fehler.includes('Der Termin liess sich nicht speichern. ')) throw new Error(`Fehlerzeile: ${fehler}`);
    gleich(await seite.getByLabel('Titel').inputValue(), 'Besprechung Budget', 'Titel bleibt');
    await dialog().getByText('2 Eingeladene — beim Speichern geht eine Einladung hinaus.').waitFor();
    for (const name of ['lena@kelvo.test entfernen', 'felix@kelvo.test entfernen']) await seite.getByRole('button', { name }).click();
    await speichernUndZu();
    await chip('Besprechung Budget').waitFor();
  }],
  ['Live: Serie, die nach 3 endet', async () => {
    await menueAuf(1, 'Neuer Serientermin');
    await seite.getByLabel('Titel').fill('Serie drei Mal');
    await knopf('Endet nach …').click();
    await seite.getByLabel('Anzahl').fill('3');
    gleich(await dialog().getByTestId('regel').innerText(), 'Wöchentlich, 3 Mal', 'Regel');
    gleich(await dialog().getByTestId('regel').getAttribute('data-regel'), 'FREQ=WEEKLY;COUNT=3', 'Regel');
    await speichernUndZu();
    await chip('Serie drei Mal').first().waitFor();
  }],
  ['Live: ein Vorkommen als ganze Reihe öffnen', async () => {
    // The rule goes in only now: Radicale would hand it out unexpanded to a sync.
    const put = await fetch(process.env.KELVO_REIHE_ZIEL, {
      method: 'PUT', body: process.env.KELVO_REIHE,
      headers: { 'Content-Type': 'text/calendar', Authorization: `Basic ${Buffer.from('anna:geheim').toString('base64')}` },
    });
    if (!put.ok) throw new Error(`Reihe nicht abgelegt: ${put.status}`);
    await (await zelle(0)).locator('[data-calendar-event-row]').filter({ hasText: 'Jour fixe' }).dblclick();
    const wahl = seite.getByRole('alertdialog', { name: '„Jour fixe" gehört zu einer Reihe' });
    await wahl.getByRole('button', { name: /Die ganze Reihe/ }).click();
    await seite.getByRole('dialog', { name: 'Reihe bearbeiten' }).waitFor();
    const regel = await dialog().getByTestId('regel').getAttribute('data-regel');
    gleich(regel, 'FREQ=WEEKLY;COUNT=8', 'Regel der Reihe');
    gleich(await dialog().getByTestId('regel').innerText(), 'Wöchentlich, 8 Mal', 'Regel der Reihe als Satz');
    await knopf('Abbrechen').click();
    await dialog().waitFor({ state: 'detached' });
  }],
  ['Live: ein Vorkommen endet vor seinem Beginn: „Speichern“ grau, und die Zeile sagt warum', async () => {
    await (await zelle(0)).locator('[data-calendar-event-row]').filter({ hasText: 'Jour fixe' }).dblclick();
    await seite.getByRole('alertdialog', { name: '„Jour fixe" gehört zu einer Reihe' }).getByRole('button', { name: /Nur dieser Termin/ }).click();
    const beginn = seite.getByLabel('Beginn Uhrzeit');
    await beginn.waitFor();
    const ende = await seite.getByLabel('Ende Uhrzeit').inputValue();
    const spaeter = `${String(Number(ende.slice(0, 2)) + 1).padStart(2, '0')}:00`;
    await beginn.fill('');
    await beginn.pressSequentially(spaeter);
    gleich(await knopf('Speichern').isDisabled(), true, 'Speichern gesperrt');
    gleich((await dialog().getByRole('alert').innerText()).trim(), 'Der Termin endet vor seinem Beginn.', 'Grund');
    await knopf('Abbrechen').click();
    await dialog().waitFor({ state: 'detached' });
  }],
  ['Live: einen Termin löschen', async () => {
    // A double click whose bar is redrawn under it (a sync's reload) reaches the
    // day and opens a new event: that dialog is closed and the bar opened again.
    for (let versuch = 1; ; versuch += 1) {
      await balken('Messetag').first().dblclick();
      await dialog().waitFor();
      const offen = await seite.getByRole('button', { name: 'Löschen' }).waitFor().then(() => true, () => false);
      if (offen) break;
      if (versuch === 3) throw new Error(`Messetag öffnet nicht: ${await dialog().innerText()}`);
      await knopf('Abbrechen').click();
      await dialog().waitFor({ state: 'detached' });
    }
    await seite.getByRole('button', { name: 'Löschen' }).click();
    const frage = seite.getByRole('alertdialog');
    gleich(await seite.evaluate(() => document.activeElement?.textContent), 'Abbrechen', 'Fokus in der Frage');
    await frage.getByRole('button', { name: 'Löschen' }).click();
    await dialog().waitFor({ state: 'detached' });
    await warteBis(async () => (await balken('Messetag').count()) === 0, 'Messetag noch da');
  }],
  ['Live: Kalender färben, nach dem Neuladen noch gefärbt', async () => {
    // The row carries the calendar's own name; the address is its tooltip.
    const zeile = () => seite.getByRole('checkbox', { name: 'Büro Anna' });
    gleich(await zeile().getAttribute('data-tip'), `${postfach.konto} — Rechtsklick färbt`, 'Zeile des Kalenders');
    const kasten = () => zeile().locator('.kasten');
    await zeile().click({ button: 'right' });
    await seite.getByRole('menuitemradio', { name: '#d96a6a' }).click();
    await warteBis(async () => (await kasten().evaluate((e) => getComputedStyle(e).backgroundColor)) === 'rgb(217, 106, 106)', 'Farbe nicht gesetzt');
    await seite.reload();
    await kalenderOeffnen();
    await warteBis(async () => (await kasten().evaluate((e) => getComputedStyle(e).backgroundColor)) === 'rgb(217, 106, 106)',
      async () => `nach dem Neuladen: ${await kasten().evaluate((e) => getComputedStyle(e).backgroundColor)}`);
  }],
);

const gut = await lauf(schritte, { bildordner, seiteVon: () => seite });
await postfach.beenden();
process.exit(gut ? 0 : 1);
