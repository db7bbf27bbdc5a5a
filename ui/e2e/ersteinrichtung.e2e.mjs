// The first-run dialog live: kelvo on an empty data folder, the account of
// the C++ fixture (shell/e2e/ersteinrichtung_e2e.cpp) typed in by keyboard
// alone, its failures first; then the "Konten" settings of that account.
// KELVO_FALL "dav" adds CardDAV and CalDAV against the fixture's Radicale.
//   KELVO_VERBINDEN=<imap_verbinden arguments> node e2e/ersteinrichtung.e2e.mjs <kelvo> <screenshot folder>
import { execFileSync } from 'node:child_process';
import { Kelvo, browserStarten, gleich, lauf, warteBis, wartezeit } from './harness.mjs';
import { verbindenArgumente } from './konto.mjs';

const [programm, bildordner] = process.argv.slice(2);
const mitDav = process.env.KELVO_FALL === 'dav';
const argumente = verbindenArgumente();
const { einstellungen: e, geheimnisse: g } = argumente;
const FALSCH_IMAP = 'falsch-imap-kennwort';
const FALSCH_SMTP = 'falsch-smtp-kennwort';

const kelvo = new Kelvo(programm);
const adresse = await kelvo.starten();
const browser = await browserStarten();
const seite = await (await browser.newContext({ viewport: { width: 1400, height: 950 } })).newPage();
const rufen = (befehl, a = {}) => seite.evaluate(([b, x]) => window.__KELVO__.aufrufen(b, x), [befehl, a]);
const dialog = seite.getByRole('dialog', { name: 'Ersteinrichtung' });
const taste = (t) => seite.keyboard.press(t);
const tippen = (t) => seite.keyboard.type(t);

// The stored sign-in of the account in the test's keyring, or null.
function schluessel() {
  try {
    return execFileSync('secret-tool', ['lookup', 'dienst', 'Fenra Kelvo', 'benutzer', argumente.adresse], { stdio: ['ignore', 'pipe', 'ignore'] }).toString();
  } catch {
    return null;
  }
}

// The focused control as "<box> / <label>" (the box only inside a form box).
const fokus = () => seite.evaluate(() => {
  const el = document.activeElement;
  if (!el || el === document.body) return '';
  const label = el.closest('label');
  const name = label ? (label.querySelector('span')?.textContent ?? label.textContent) : el.getAttribute('aria-label') || el.textContent.trim();
  const box = el.closest('legend') ? null : el.closest('fieldset.kf-box')?.querySelector(':scope > legend')?.textContent;
  return box ? `${box} / ${name}` : name;
});

// Tab until the named control has the focus.
async function tabBis(name) {
  for (let i = 0; i < 40; i++) {
    await taste('Tab');
    if ((await fokus()) === name) return;
  }
  throw new Error(`„${name}“ per Tab nicht erreicht (zuletzt „${await fokus()}“)`);
}
async function ersetzen(name, text) {
  await tabBis(name);
  await taste('Control+A');
  await tippen(text);
}

const IMAP = 'E-Mails empfangen · IMAP';
const SMTP = 'E-Mails senden · SMTP';
const portFeld = (box) => dialog.getByRole('group', { name: box }).getByLabel('Port');
const verschluesselung = (s) => (s === 'tls' ? 'SSL' : 'STARTTLS');
// Typing picks an option of the focused list; a pause first ends the list's earlier search.
async function waehlen(text) {
  await seite.waitForTimeout(1100);
  await tippen(text);
}

// Presses Enter and notes what the dialog showed while the core checked.
async function absenden() {
  await seite.evaluate(() => {
    window.__pruefung = [];
    const beob = new MutationObserver(() => {
      const knopf = [...document.querySelectorAll('button')].find((b) => b.textContent === 'Verbindungen werden geprüft …');
      if (!knopf) return;
      const felder = [...document.querySelectorAll('[aria-label="Ersteinrichtung"] input, [aria-label="Ersteinrichtung"] select')];
      window.__pruefung.push(felder.every((f) => f.matches(':disabled')));
    });
    beob.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
    window.__beobachter = beob;
  });
  await taste('Enter');
}
async function warAllesGesperrt() {
  const gesehen = await seite.evaluate(() => {
    window.__beobachter.disconnect();
    return window.__pruefung;
  });
  if (!gesehen.length || !gesehen.every(Boolean)) throw new Error(`Während der Prüfung: ${JSON.stringify(gesehen)}`);
}

async function fehlerAbwarten(text) {
  await dialog.getByRole('alert').filter({ hasText: text }).waitFor({ timeout: wartezeit(60_000) });
  await warAllesGesperrt();
  gleich(JSON.stringify(await rufen('konten')), '[]', 'nichts gespeichert');
  gleich(schluessel(), null, 'kein Eintrag im Schlüsselbund');
}

// Contacts and calendar show what Radicale holds within seconds of the connect, not with the
// timer's round a quarter of an hour later; the calendar is switched on and named with its account.
const schiene = (name) => seite.getByRole('navigation', { name: 'Navigation' }).getByRole('button', { name, exact: true });
async function zubehoerDa() {
  await schiene('Kontakte').click();
  await seite.getByText('Lena Vogt').first().waitFor({ timeout: wartezeit(45_000) });
  await schiene('Kalender').click();
  const zeile = seite.getByRole('checkbox', { name: /Büro Anna \(/ });
  await zeile.waitFor({ timeout: wartezeit(45_000) });
  gleich(await zeile.getAttribute('aria-checked'), 'true', 'Kalender angehakt');
  await seite.locator('[data-calendar-event-row]').filter({ hasText: 'Kundentermin' }).first().waitFor({ timeout: wartezeit(45_000) });
  await schiene('Posteingang').click();
}

const kennwortFeld = (box) => dialog.getByRole('group', { name: box }).getByLabel('Kennwort oder App-Kennwort');

const schritte = [
  ['Leerer Datenordner: die Ersteinrichtung deckt das Fenster ab', async () => {
    await seite.goto(adresse.voll);
    await dialog.waitFor();
    const box = await dialog.boundingBox();
    gleich(`${box.x},${box.y},${box.width},${box.height}`, '0,0,1400,950', 'ganzes Fenster');
    gleich(await dialog.getByRole('button', { name: 'Microsoft 365' }).getAttribute('aria-pressed'), 'true', 'Microsoft 365 gewählt');
    await dialog.getByText('Keine AD-Domäne erkannt. Bitte die Kontodaten eintragen.').waitFor();
    gleich(await fokus(), 'Microsoft 365', 'Fokus auf der gewählten Karte');
    await taste('Tab');
    gleich(await fokus(), 'Exchange', 'nächste Karte');
    await taste('Space');
    gleich(await dialog.getByRole('button', { name: 'Exchange' }).getAttribute('aria-pressed'), 'true', 'Exchange gewählt');
    gleich(await dialog.getByLabel('Mit der aktuellen Windows-Anmeldung verbinden').count(), 0, 'keine Windows-Anmeldung');
    await taste('Tab');
    await taste('Space');
    gleich(await dialog.getByRole('button', { name: 'IMAP / SMTP' }).getAttribute('aria-pressed'), 'true', 'IMAP gewählt');
  }],

  ['Per Tastatur: Verschlüsselung setzt den Port, auch über einen getippten', async () => {
    await tabBis('E-Mail-Adresse');
    await tippen(argumente.adresse);
    await tabBis(`${IMAP} / IMAP-Server`);
    await tippen(e.imap.host);
    await taste('Tab');
    gleich(await fokus(), `${IMAP} / Verschlüsselung`, 'Verschlüsselung');
    await waehlen('STARTTLS');
    gleich(await portFeld(IMAP).inputValue(), '143', 'STARTTLS');
    await taste('Tab');
    await taste('Control+A');
    await tippen('1143');
    await taste('Shift+Tab');
    await waehlen('SSL');
    gleich(await portFeld(IMAP).inputValue(), '993', 'SSL/TLS über dem getippten Port');
    await waehlen(verschluesselung(e.imap.sicherheit));
    await ersetzen(`${IMAP} / Port`, String(e.imap.port));
    await tabBis(`${IMAP} / Benutzername`);
    await tippen(e.imap.benutzer);
    await tabBis(`${IMAP} / Kennwort oder App-Kennwort`);
    await tippen(mitDav ? g.imap : FALSCH_IMAP);
    await tabBis(`${SMTP} / SMTP-Server`);
    await tippen(e.smtp.host);
    await taste('Tab');
    await waehlen(verschluesselung(e.smtp.sicherheit));
    await ersetzen(`${SMTP} / Port`, String(e.smtp.port));
    await tabBis(`${SMTP} / Dieselben Zugangsdaten wie beim Empfang`);
    await taste('Space');
    await tabBis(`${SMTP} / Benutzername`);
    await tippen(e.smtp.benutzer);
    await tabBis(`${SMTP} / Kennwort oder App-Kennwort`);
    await tippen(mitDav ? g.smtp : FALSCH_SMTP);
    if (mitDav) {
      for (const [titel, dav, kennwort, url] of [
        ['Kontakte über CardDAV', e.carddav, g.carddav, e.carddav.url.replace(/^https:/, 'http:')],
        ['Kalender über CalDAV', e.caldav, g.caldav, e.caldav.url],
      ]) {
        await tabBis(titel);
        await taste('Space');
        await tabBis(`${titel} / Dienst- oder Sammlungsadresse`);
        await tippen(url);
        await tabBis(`${titel} / Zugangsdaten des E-Mail-Empfangs verwenden`);
        await taste('Space');
        await tabBis(`${titel} / Benutzername`);
        await tippen(dav.benutzer);
        await tabBis(`${titel} / Kennwort oder App-Kennwort`);
        await tippen(kennwort);
      }
    }
  }],

  ...(mitDav ? [
    ['Eine CardDAV-Adresse mit http bleibt mit allen Werten im Formular', async () => {
      await absenden();
      await fehlerAbwarten('DAV benötigt HTTPS ohne Kennwort in der Adresse und einen Benutzernamen.');
      const box = dialog.getByRole('group', { name: 'Kontakte über CardDAV' });
      gleich(await box.getByLabel('Dienst- oder Sammlungsadresse').inputValue(), e.carddav.url.replace(/^https:/, 'http:'), 'Adresse bleibt');
      gleich(await box.getByLabel('Kennwort oder App-Kennwort').inputValue(), g.carddav, 'DAV-Kennwort bleibt');
      gleich(await kennwortFeld(IMAP).inputValue(), g.imap, 'IMAP-Kennwort bleibt');
      await ersetzen('Kontakte über CardDAV / Dienst- oder Sammlungsadresse', e.carddav.url);
    }],
  ] : [
    ['Ein falsches SMTP-Kennwort bleibt als Text im Formular', async () => {
      // IMAP is checked first: the right IMAP password lets the SMTP check fail.
      await ersetzen(`${IMAP} / Kennwort oder App-Kennwort`, g.imap);
      await absenden();
      await fehlerAbwarten('SMTP: Der Server hat die Anmeldung abgelehnt. Benutzername und Kennwort prüfen.');
      gleich(await kennwortFeld(SMTP).inputValue(), FALSCH_SMTP, 'SMTP-Kennwort bleibt');
      gleich(await dialog.getByRole('group', { name: SMTP }).getByLabel('Benutzername').inputValue(), e.smtp.benutzer, 'SMTP-Benutzer bleibt');
    }],
    ['Ein falsches IMAP-Kennwort gibt den Text des Anbieters', async () => {
      await ersetzen(`${IMAP} / Kennwort oder App-Kennwort`, FALSCH_IMAP);
      await ersetzen(`${SMTP} / Kennwort oder App-Kennwort`, g.smtp);
      await absenden();
      const alarm = dialog.getByRole('alert');
      await warteBis(async () => (await alarm.count()) === 1 && !(await alarm.innerText()).startsWith('SMTP:'), async () => `Meldung: ${await alarm.innerText().catch(() => '—')}`, 60_000);
      await warAllesGesperrt();
      gleich(JSON.stringify(await rufen('konten')), '[]', 'nichts gespeichert');
      gleich(schluessel(), null, 'kein Eintrag im Schlüsselbund');
      gleich(await kennwortFeld(IMAP).inputValue(), FALSCH_IMAP, 'IMAP-Kennwort bleibt');
      await ersetzen(`${IMAP} / Kennwort oder App-Kennwort`, g.imap);
    }],
  ]),

  ['Berichtigt und Enter: „Postfach verbunden“, der Abgleich läuft', async () => {
    await absenden();
    await dialog.getByRole('heading', { name: 'Postfach verbunden' }).waitFor({ timeout: wartezeit(90_000) });
    await warAllesGesperrt();
    await dialog.getByText('Der erste Abgleich läuft. Wie weit er ist, steht unten in der Statusleiste.').waitFor();
    const gruen = dialog.getByRole('status').filter({ hasText: 'Verbunden' });
    gleich((await gruen.innerText()).replace(/\s+/g, ' ').trim(), `Verbunden ${argumente.adresse}`, 'Ergebnis');
    const kennwoerter = await dialog.locator('input[type=password]').evaluateAll((f) => f.map((x) => x.value));
    gleich(JSON.stringify(kennwoerter.filter((k) => k !== '')), '[]', 'Kennwortfelder leer');
    if (!schluessel()) throw new Error('Kein Eintrag im Schlüsselbund');
    // Below a form taller than the window, the result comes into view with the focus on "Fertig".
    gleich(await fokus(), 'Fertig', 'Fokus nach dem Verbinden');
    const hoehe = seite.viewportSize().height;
    for (const [name, ort] of [['Ergebnis', gruen], ['Fertig', dialog.getByRole('button', { name: 'Fertig' })]]) {
      const b = await ort.boundingBox();
      if (!(b.y >= 0 && b.y + b.height <= hoehe)) throw new Error(`${name} außerhalb des Fensters: ${b.y}…${b.y + b.height} bei ${hoehe}`);
    }
    await taste('Enter');
    await dialog.waitFor({ state: 'detached' });
    // Without a reload: the pass brings the server's folders.
    await seite.getByText('Projekte', { exact: true }).first().waitFor({ timeout: wartezeit(60_000) });
  }],

  ...(mitDav ? [['Kontakte und Kalender gleich nach dem Verbinden', zubehoerDa]] : []),

  ['Kein Kennwort in leistung.log und auf der Fehlerausgabe', async () => {
    const texte = { log: kelvo.leistungslog(), stderr: kelvo.fehlerausgabe };
    for (const [wo, text] of Object.entries(texte)) {
      for (const k of [g.imap, g.smtp, FALSCH_IMAP, FALSCH_SMTP]) if (text.includes(k)) throw new Error(`${wo} enthält ein Kennwort`);
    }
  }],

  ['„Konten“ live: Postfach, Bestand, Aufbewahrung, Bearbeiten', async () => {
    await seite.getByRole('button', { name: /^Einstellungen/ }).click();
    const karte = seite.getByRole('region', { name: 'Verbundenes Postfach' });
    await karte.getByText(argumente.adresse, { exact: true }).waitFor();
    for (const t of ['IMAP / SMTP', 'Push', 'verbunden']) await karte.getByText(t, { exact: true }).waitFor();
    const erwartet = mitDav ? /^angebunden · \d+ lokal$/ : /^nicht angebunden · 0 lokal$/;
    const zeile = (name) => karte.getByRole('row').filter({ has: seite.getByRole('rowheader', { name }) }).getByRole('cell');
    for (const name of ['Kontakte', 'Termine']) {
      await warteBis(async () => erwartet.test(await zeile(name).innerText().catch(() => '')), async () => `${name}: ${await zeile(name).innerText().catch(() => '—')}`, 90_000);
    }
    await karte.getByRole('group', { name: 'Aufbewahren' }).getByRole('button', { name: '1 Monat' }).click();
    await karte.getByText('Rechts steht der Bestand beim Anbieter. Fenra Kelvo holt die letzten 30 Tage — Älteres bleibt dort liegen.').waitFor();
    await warteBis(async () => (await rufen('aufbewahrung')) === 30, 'aufbewahrung 30');
    await karte.getByRole('button', { name: 'Server, Kontakte und Kalender bearbeiten' }).click();
    const bearbeiten = seite.getByRole('dialog', { name: 'Kontozugang bearbeiten' });
    gleich(await bearbeiten.getByLabel('IMAP-Server').inputValue(), e.imap.host, 'IMAP-Server');
    gleich(await bearbeiten.getByLabel('SMTP-Server').inputValue(), e.smtp.host, 'SMTP-Server');
    gleich(await bearbeiten.getByLabel('E-Mail-Adresse').isDisabled(), true, 'Adresse gesperrt');
    await bearbeiten.getByText('Der bisherige Aufbewahrungszeitraum bleibt erhalten.').waitFor();
    if (mitDav) gleich(await bearbeiten.getByRole('group', { name: 'Kontakte über CardDAV' }).getByLabel('Dienst- oder Sammlungsadresse').inputValue(), e.carddav.url, 'CardDAV');
    await taste('Escape');
    await bearbeiten.waitFor({ state: 'detached' });
  }],

  ...(mitDav ? [] : [
    ['CardDAV und CalDAV später unter „Konten“: gleich abgeglichen', async () => {
      await seite.getByRole('button', { name: 'Server, Kontakte und Kalender bearbeiten' }).click();
      const bearbeiten = seite.getByRole('dialog', { name: 'Kontozugang bearbeiten' });
      for (const [titel, dav, kennwort] of [['Kontakte über CardDAV', e.carddav, g.carddav], ['Kalender über CalDAV', e.caldav, g.caldav]]) {
        const box = bearbeiten.getByRole('group', { name: titel });
        await box.getByLabel(titel).check();
        await box.getByLabel('Dienst- oder Sammlungsadresse').fill(dav.url);
        await box.getByLabel('Zugangsdaten des E-Mail-Empfangs verwenden').uncheck();
        await box.getByLabel('Benutzername').fill(dav.benutzer);
        await box.getByLabel('Kennwort oder App-Kennwort').fill(kennwort);
      }
      for (const box of [IMAP, SMTP]) {
        const feld = bearbeiten.getByRole('group', { name: box }).getByLabel('Kennwort oder App-Kennwort');
        if (await feld.count()) await feld.fill(box === IMAP ? g.imap : g.smtp);
      }
      await bearbeiten.locator('.kf-formular .knopf.primaer').click();
      await bearbeiten.waitFor({ state: 'detached', timeout: wartezeit(90_000) });
      await zubehoerDa();
      await seite.getByRole('button', { name: /^Einstellungen/ }).click();
    }],
  ]),

  ['„Trennen“ mit dem Hauptkonto allein', async () => {
    await seite.getByRole('button', { name: 'Trennen' }).click();
    await seite.getByText('Noch kein Postfach verbunden.').waitFor({ timeout: wartezeit(60_000) });
    gleich(JSON.stringify(await rufen('konten')), '[]', 'keine Konten');
    gleich(schluessel(), null, 'Eintrag entfernt');
  }],
];

const gut = await lauf(schritte, { bildordner, seiteVon: () => seite });
await browser.close();
await kelvo.beenden();
process.exit(gut ? 0 : 1);
