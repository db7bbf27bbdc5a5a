// The settings in a real browser: sample mode for every page (keyboard
// included), then live on a fresh data folder and on the seeding program's
// store with two accounts.
//   node e2e/einstellungen.e2e.mjs <kelvo> <screenshot folder> <seeding program>
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, symlinkSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { abschnittOeffnen, kopf } from './abschnitt.mjs';
import { Kelvo, browserStarten, gleich, lauf, warteBis, ersteinrichtungSchliessen } from './harness.mjs';

const [programm, bildordner, saeen] = process.argv.slice(2);

// "Ordner zeigen" reaches the recording opener of platform/testdata, first on the PATH.
const frisch = new Kelvo(programm);
const oeffner = join(frisch.ordner, 'bin');
const aufzeichnung = join(frisch.ordner, 'aufzeichnung');
mkdirSync(oeffner);
symlinkSync(join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'platform', 'testdata', 'aufzeichnen.sh'), join(oeffner, 'xdg-open'));
process.env.PATH = `${oeffner}:${process.env.PATH}`;
process.env.KELVO_AUFZEICHNUNG = aufzeichnung;
const adresse = await frisch.starten();

const zwei = new Kelvo(programm);
execFileSync(saeen, [join(zwei.appdata, 'TARVEX'), '40'], { stdio: 'ignore' });
const adresseZwei = await zwei.starten();

const browser = await browserStarten();
const kontext = await browser.newContext({ viewport: { width: 1400, height: 950 } });
let seite;

const nav = () => seite.getByRole('navigation', { name: 'Einstellungen' });
const oeffnen = (abschnitt) => abschnittOeffnen(seite, abschnitt);
async function rufen(befehl, a = {}) {
  return seite.evaluate(([b, x]) => window.__KELVO__.aufrufen(b, x), [befehl, a]);
}
const imDialog = () => seite.evaluate(() => !!document.activeElement?.closest('[role=alertdialog]'));

const schritte = [
  ['Attrappen: Gruppen, Konten zuerst', async () => {
    seite = await kontext.newPage();
    await seite.goto(`${adresse.basis}/`);
    await seite.getByRole('button', { name: /^Einstellungen/ }).click();
    gleich(await kopf(seite), 'Konten', 'erste Seite');
    await seite.getByText('Postfächer, Freigaben und was davon lokal liegt.').waitFor();
    const gruppen = await nav().getByRole('group').evaluateAll((g) => g.map((x) => x.getAttribute('aria-label')));
    gleich(gruppen.join('|'), 'Postfach|Schutz und Abgleich|Assistent|Programm', 'Gruppen');
    await nav().getByRole('button', { name: 'Update verfügbar' }).waitFor();
  }],
  ['Attrappen: Konten – Beispielpostfach, IMAP nur in der Hülle, „Anderes Konto“ öffnet die Ersteinrichtung', async () => {
    gleich(await seite.getByRole('dialog', { name: 'Ersteinrichtung' }).count(), 0, 'keine Ersteinrichtung beim Start');
    const karte = seite.getByRole('region', { name: 'Verbundenes Postfach' });
    await karte.getByText('anna.berger@beispiel.de').waitFor();
    await karte.getByText('IMAP / SMTP').waitFor();
    await seite.getByRole('button', { name: 'Neues Konto hinzufügen' }).click();
    const dialog = seite.getByRole('dialog', { name: 'Neues Konto hinzufügen' });
    await dialog.getByRole('button', { name: 'IMAP / SMTP' }).click();
    await dialog.getByLabel('E-Mail-Adresse').fill('neu@beispiel.de');
    await dialog.getByLabel('IMAP-Server').fill('imap.beispiel.de');
    await dialog.getByRole('group', { name: 'E-Mails empfangen · IMAP' }).getByLabel('Kennwort oder App-Kennwort').fill('geheim');
    await dialog.getByLabel('SMTP-Server').fill('smtp.beispiel.de');
    await dialog.getByRole('button', { name: 'IMAP-Konto verbinden' }).click();
    await dialog.getByRole('alert').getByText('Ein Postfach lässt sich nur in der Fenra Kelvo-Hülle verbinden, nicht im Browser.').waitFor();
    gleich(await dialog.getByRole('group', { name: 'E-Mails empfangen · IMAP' }).getByLabel('Kennwort oder App-Kennwort').inputValue(), 'geheim', 'Kennwort bleibt');
    await dialog.getByRole('button', { name: 'Microsoft 365' }).click();
    await dialog.getByRole('button', { name: 'Anderes Konto' }).click();
    const erst = seite.getByRole('dialog', { name: 'Ersteinrichtung' });
    await erst.getByText('Keine AD-Domäne erkannt. Bitte die Kontodaten eintragen.').waitFor();
    await seite.keyboard.press('Escape');
    await erst.waitFor({ state: 'detached' });
  }],
  ['Attrappen bei 1.280 px: Wahlknöpfe, Schriftgröße, Notizzeilen und die Quelle einzeilig', async () => {
    await seite.setViewportSize({ width: 1280, height: 800 });
    // The texts of the given elements that run over more than one line.
    const mehrzeilig = (ort) => ort.evaluateAll((els) => els.filter((e) => {
      const r = document.createRange();
      r.selectNodeContents(e);
      const oben = new Set([...r.getClientRects()].filter((k) => k.width > 0).map((k) => Math.round(k.top / 4)));
      return oben.size > 1;
    }).map((e) => e.textContent));
    await oeffnen('Konten');
    await seite.getByRole('button', { name: 'Neues Konto hinzufügen' }).click();
    const dialog = seite.getByRole('dialog', { name: 'Neues Konto hinzufügen' });
    await dialog.getByRole('button', { name: 'IMAP / SMTP' }).click();
    await dialog.getByRole('button', { name: '1 Monat' }).first().waitFor();
    gleich((await mehrzeilig(dialog.locator('.segmente button'))).join(' | '), '', 'umbrochene Wahlknöpfe');
    await seite.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    await oeffnen('Erweiterungen');
    const quelle = seite.getByLabel('Quelle', { exact: true });
    const fehlt = await quelle.evaluate((f) => {
      const s = getComputedStyle(f);
      const c = document.createElement('canvas').getContext('2d');
      c.font = `${s.fontWeight} ${s.fontSize} ${s.fontFamily}`;
      const innen = f.clientWidth - parseFloat(s.paddingLeft) - parseFloat(s.paddingRight);
      return Math.max(0, Math.ceil(c.measureText(f.placeholder).width - innen));
    });
    gleich(fehlt, 0, 'abgeschnittene Pixel des Platzhalters der Quelle');
    await seite.getByRole('navigation', { name: 'Navigation' }).getByRole('button', { name: 'Notizen' }).click();
    await seite.locator('.notes-row-kopf').first().waitFor();
    gleich((await mehrzeilig(seite.locator('.notes-row-kopf > *'))).join(' | '), '', 'umbrochene Teile der Notizzeilen');
    const koepfe = await seite.locator('.notes-row-kopf').evaluateAll((els) => els.map((e) => Math.round(e.getBoundingClientRect().height)));
    gleich(new Set(koepfe).size, 1, `gleich hohe Notizzeilen (${koepfe.join(', ')})`);
    await seite.getByRole('navigation', { name: 'Navigation' }).getByRole('button', { name: 'Posteingang' }).click();
    await seite.getByRole('button', { name: 'Neue Nachricht' }).first().click();
    const groesse = seite.getByLabel('Schriftgröße');
    await groesse.waitFor();
    gleich(await groesse.evaluate((s) => s.selectedOptions[0]?.textContent ?? ''), '13', 'Schriftgröße vor dem ersten Klick in den Text');
    await seite.getByRole('button', { name: 'Schließen', exact: true }).click();
    await seite.setViewportSize({ width: 1400, height: 950 });
    await oeffnen('Konten');
  }],
  ['Attrappen: Abschnitte mit Tab und Enter', async () => {
    await nav().getByRole('button', { name: 'Konten', exact: true }).focus();
    await seite.keyboard.press('Tab');
    await seite.keyboard.press('Enter');
    await warteBis(async () => (await kopf(seite)) === 'Signaturen', 'Signaturen per Tastatur');
  }],
  ['Attrappen: Tastenkürzel', async () => {
    await oeffnen('Tastenkürzel');
    const zeilen = await seite.getByRole('table', { name: 'Tastenkürzel' }).getByRole('row').allInnerTexts();
    gleich(zeilen[0].replace(/\s+/g, ' '), 'Strg K Befehlspalette öffnen', 'erste Zeile');
    gleich(zeilen.at(-1).replace(/\s+/g, ' '), 'Esc Vorschläge, Überlagerung oder Entwurf schließen', 'letzte Zeile');
  }],
  ['Attrappen: Ansicht – Leertaste schaltet, Kelvo Office sperrt den Listenhinweis', async () => {
    await oeffnen('Ansicht');
    const woche = seite.getByRole('switch', { name: 'Nur die Arbeitswoche' });
    await woche.focus();
    await seite.keyboard.press('Space');
    gleich(await woche.isChecked(), true, 'Arbeitswoche nach der Leertaste');
    await seite.keyboard.press('Space');
    await seite.getByRole('button', { name: 'Kelvo Office' }).click();
    const hinweis = seite.getByRole('switch', { name: 'Assistenten-Hinweis in der Liste' });
    gleich(await hinweis.isChecked(), false, 'Listenhinweis');
    gleich(await hinweis.isDisabled(), true, 'Listenhinweis gesperrt');
    gleich(await seite.locator('label.schalter', { has: hinweis }).getAttribute('data-tip'), 'In Kelvo Office bleibt die Einschätzung aus', 'Hinweis');
    gleich(await seite.getByRole('switch', { name: 'Assistent anzeigen' }).isChecked(), false, 'Assistent');
    await seite.getByRole('button', { name: 'Kelvo AI' }).click();
  }],
  ['Attrappen: Signatur aus der Vorlage, Löschen-Dialog hält Tab und schließt mit Escape', async () => {
    await oeffnen('Signaturen');
    await seite.getByRole('button', { name: /Signatur bauen/ }).click();
    await seite.getByRole('button', { name: '„Schlicht" als neue Signatur' }).click();
    await seite.getByRole('textbox', { name: 'Signaturinhalt Schlicht' }).waitFor();
    await seite.getByRole('button', { name: 'Signatur Schlicht löschen' }).click();
    await seite.getByRole('alertdialog', { name: 'Signatur „Schlicht“ löschen?' }).waitFor();
    for (let i = 0; i < 3; i++) {
      await seite.keyboard.press('Tab');
      gleich(await imDialog(), true, `Fokus im Dialog nach Tab ${i + 1}`);
    }
    await seite.keyboard.press('Escape');
    await seite.getByRole('alertdialog').waitFor({ state: 'detached' });
    await seite.getByRole('textbox', { name: 'Signaturinhalt Schlicht' }).waitFor();
  }],
  ['Attrappen: Kategorie mit Enter, Linkschutz mit Enter, Absender abgelehnt', async () => {
    await oeffnen('Kategorien');
    const feld = seite.getByRole('textbox', { name: 'Neue Kategorie' });
    await feld.fill('Kunde');
    await feld.press('Enter');
    await warteBis(async () => (await feld.inputValue()) === '', 'Feld geleert');
    await oeffnen('Linkschutz');
    const domain = seite.getByRole('textbox', { name: 'Domain hinzufügen' });
    await domain.fill('  Beispiel.DE. ');
    await seite.getByRole('checkbox', { name: /Auch Subdomains ausnehmen/ }).check();
    await domain.press('Enter');
    await seite.getByText('Ausnahme gespeichert.').waitFor();
    await seite.getByRole('list', { name: 'Domain-Ausnahmen' }).getByText('Domain und alle Subdomains').waitFor();
    const absender = seite.getByRole('textbox', { name: 'Absender hinzufügen' });
    await absender.fill('kein absender');
    await absender.press('Enter');
    await seite.getByText(/^Das ist weder eine Adresse noch eine Domain\. Beispiele: /).waitFor();
  }],
  ['Attrappen: Abwesenheit, Regeln, Synchronisierung, Über', async () => {
    await oeffnen('Abwesenheit');
    await seite.getByRole('button', { name: 'An', exact: true }).click();
    gleich(await seite.getByRole('group', { name: 'Wer draussen eine Antwort bekommt' }).getByRole('button', { name: 'An alle' }).getAttribute('aria-pressed'), 'true', 'An alle');
    await oeffnen('Regeln');
    await seite.getByText(/^Keine Regeln\./).waitFor();
    await oeffnen('Synchronisierung');
    await seite.getByText('Keine offenen Hintergrundänderungen.').waitFor();
    await oeffnen('Über');
    await seite.getByText('Herausgeber: Brenk Systeme GmbH').waitFor();
    await seite.getByRole('button', { name: 'Verschlüsselung prüfen und für den nächsten Start aktivieren' }).waitFor();
    gleich(await seite.getByRole('button', { name: 'Verschlüsselung prüfen und für den nächsten Start aktivieren' }).isDisabled(), true, 'nur in der App');
  }],

  ['Live: Rufnummer anrufen übersteht das Neuladen', async () => {
    await seite.close();
    seite = await kontext.newPage();
    await seite.goto(adresse.voll);
    await ersteinrichtungSchliessen(seite);
    await seite.getByTestId('statuszeile').waitFor();
    await oeffnen('Ansicht');
    const telefon = () => seite.getByRole('switch', { name: 'Rufnummer anrufen statt kopieren' });
    await warteBis(async () => (await rufen('telefon_waehlt')) === false && !(await telefon().isChecked()), 'aus nach dem Laden');
    await telefon().click();
    await warteBis(async () => (await rufen('telefon_waehlt')) === true, 'gespeichert');
    await seite.reload();
    await ersteinrichtungSchliessen(seite);
    await seite.getByTestId('statuszeile').waitFor();
    await oeffnen('Ansicht');
    await warteBis(() => telefon().isChecked(), 'nach dem Neuladen an');
  }],
  ['Live: „Assistent“ bei 1.280 px, mit und ohne Kel: das Inhaltsverzeichnis liegt über keinem Block', async () => {
    await seite.setViewportSize({ width: 1280, height: 800 });
    await oeffnen('Assistent');
    const verzeichnis = seite.getByRole('navigation', { name: 'Inhalt dieser Seite' });
    await verzeichnis.getByRole('button').nth(3).waitFor();
    const kel = seite.getByRole('region', { name: 'Kel', exact: true });
    // Scrolled to the top, the middle and the end: what shows of each block lies outside the
    // contents' box, and nothing runs out sideways.
    const pruefen = async (wie) => {
      for (const anteil of [0, 0.5, 1]) {
        const befund = await verzeichnis.evaluate((nav, a) => {
          const seiteEl = nav.closest('.es-seite');
          const roller = [seiteEl, ...seiteEl.querySelectorAll('*')].find((e) => e.scrollHeight > e.clientHeight + 1 && getComputedStyle(e).overflowY !== 'visible' && e.querySelector('.es-block'));
          roller.scrollTop = a * (roller.scrollHeight - roller.clientHeight);
          const n = nav.getBoundingClientRect();
          const r = roller.getBoundingClientRect();
          const ueber = [...roller.querySelectorAll('.es-block, select, .es-block h2')].filter((b) => {
            const k = b.getBoundingClientRect();
            const oben = Math.max(k.top, r.top);
            const unten = Math.min(k.bottom, r.bottom);
            return unten > oben && Math.min(unten, n.bottom) > Math.max(oben, n.top) && Math.min(k.right, n.right) > Math.max(k.left, n.left);
          }).map((b) => b.querySelector('h2')?.textContent ?? b.getAttribute('aria-label') ?? b.tagName);
          const breit = [seiteEl, roller].filter((e) => e.scrollWidth > e.clientWidth + 1).map((e) => e.className);
          return [...ueber.map((u) => `unter dem Verzeichnis: ${u}`), ...breit.map((b) => `quer rollbar: ${b}`)].join('; ');
        }, anteil);
        if (befund) throw new Error(`${wie}, gerollt auf ${anteil * 100} %: ${befund}`);
      }
    };
    await pruefen('ohne Kel');
    await seite.getByRole('button', { name: /^Kel-Chat öffnen/ }).click();
    await kel.waitFor();
    await pruefen('mit Kel');
    await kel.press('Escape');
    await seite.setViewportSize({ width: 1400, height: 950 });
  }],
  ['Live: eine Kalendererinnerung liegt unter der Arbeitsfläche, nicht darüber', async () => {
    const morgen = Date.now() + 86_400_000;
    await seite.route('**/ipc/erinnerungen', (r) => r.fulfill({ status: 200, contentType: 'application/json',
      body: JSON.stringify([{ konto: 'anna@beispiel.de', schluessel: 'e1', titel: 'Jour fixe', beginnMs: morgen, ganztaegig: false, ort: 'Raum 2' }]) }));
    await seite.route('**/ipc/erinnerung_quittieren', (r) => r.fulfill({ status: 200, contentType: 'application/json', body: 'null' }));
    await seite.reload();
    await ersteinrichtungSchliessen(seite);
    const box = seite.getByRole('region', { name: 'Kalendererinnerungen' });
    await box.getByText('Jour fixe').waitFor();
    const [flaeche, erinnerung] = await Promise.all([seite.locator('.mitte').boundingBox(), box.boundingBox()]);
    if (flaeche.y + flaeche.height > erinnerung.y + 0.5) throw new Error(`Erinnerung ab ${erinnerung.y} px über der Arbeitsfläche bis ${flaeche.y + flaeche.height} px`);
    await seite.unroute('**/ipc/erinnerungen');
    await box.getByRole('button', { name: 'Schließen' }).click();
    await box.waitFor({ state: 'detached' });
    await seite.unroute('**/ipc/erinnerung_quittieren');
    await oeffnen('Ansicht');
  }],
  ['Live: Es hakt gerade, Ordner zeigen', async () => {
    await seite.getByRole('button', { name: 'Es hakt gerade' }).click();
    await seite.getByText(/^Marke gesetzt um \d\d:\d\d:\d\d\. Sie steht jetzt im Protokoll\.$/).waitFor();
    await warteBis(() => /\tmarke\t0\tvon Hand gesetzt \(\d\d:\d\d:\d\d\)\n/.test(frisch.leistungslog()), 'Marke im leistung.log');
    await seite.getByRole('button', { name: 'Ordner zeigen' }).click();
    await warteBis(() => existsSync(aufzeichnung), 'Aufzeichnung des Öffners');
    gleich(readFileSync(aufzeichnung, 'utf8'), `${join(frisch.appdata, 'TARVEX')}\0`, 'Ordner für den Öffner');
  }],
  ['Live: längste Blockade 1.2 Sekunden', async () => {
    await seite.route('**/ipc/protokoll_stand', (r) => r.fulfill({ status: 200, contentType: 'application/json', body: '{"pfad":"/x/leistung.log","zeilen":3,"laengsteBlockadeMs":1234}' }));
    await oeffnen('Tastenkürzel');
    await oeffnen('Ansicht');
    await seite.getByText(/Am längsten stand das Fenster 1\.2 Sekunden\./).waitFor();
    await seite.unroute('**/ipc/protokoll_stand');
  }],
  ['Live: Synchronisierung mit einer hängenden und einer wartenden Änderung', async () => {
    const eintrag = (marke, haengt) => ({ marke, account: 'anna@beispiel.de', an: [], betreff: 'Gelesen-Status', text: '', eingereihtMs: 1_700_000_000_000, haengt, versuche: 2, fehler: haengt ? 'Server sagt nein.' : null, background: true });
    await seite.route('**/ipc/postausgang', (r) => r.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify([eintrag('m1', true), eintrag('m2', false)]) }));
    await oeffnen('Synchronisierung');
    await seite.getByText('2 Hintergrundänderungen offen. Einige Änderungen konnten noch nicht übernommen werden. Details findest du unten.').waitFor();
    gleich(await seite.locator('.es-gruppendetails').count(), 2, 'Gruppen');
    await seite.unroute('**/ipc/postausgang');
  }],
  ['Live: Linkschutz', async () => {
    const da = await seite.evaluate(async (a) => (await fetch(`${a.basis}/ipc/get_link_domain_exceptions`, {
      method: 'POST', headers: { Authorization: `Bearer ${a.schluessel}`, 'X-Kelvo-Fenster': 'main', 'Content-Type': 'application/json' }, body: '{}',
    })).status, adresse);
    if (da === 404) {
      console.log('     übersprungen: der Kern führt die Domain-Ausnahmen noch nicht');
      return;
    }
    await oeffnen('Linkschutz');
    const feld = seite.getByRole('textbox', { name: 'Domain hinzufügen' });
    await feld.fill('  Beispiel.DE. ');
    await seite.getByRole('checkbox', { name: /Auch Subdomains ausnehmen/ }).check();
    await seite.getByRole('button', { name: 'Hinzufügen' }).first().click();
    await seite.getByText('Ausnahme gespeichert.').waitFor();
    const liste = seite.getByRole('list', { name: 'Domain-Ausnahmen' });
    await liste.getByText('beispiel.de', { exact: true }).waitFor();
    await liste.getByText('Domain und alle Subdomains').waitFor();
    await feld.fill('beispiel.de');
    await feld.press('Enter');
    await seite.getByText('Diese Domain steht bereits in der Ausnahmeliste.').waitFor();
    gleich(await liste.getByRole('listitem').count(), 1, 'Einträge');
    await feld.fill('192.168.0.1');
    await feld.press('Enter');
    await seite.getByText('Bitte eine vollständige Domain wie beispiel.de eingeben; IP-Adressen sind keine Domains.').waitFor();
  }],

  ['Live: die Seite „Aktualisierung“ einer selbst gebauten Fassung', async () => {
    // The page's address is reached through the foot entry, which shows only while an update
    // is offered: the watcher's first look is answered so once; the page's own look asks the core.
    const angebot = { verfuegbar: true, jetzige: '0.0.1', neue: '9.9.9', hinweise: null, eingerichtet: true };
    await seite.route('**/ipc/update_pruefen', (r) => r.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(angebot) }), { times: 1 });
    await seite.reload();
    await ersteinrichtungSchliessen(seite);
    await oeffnen('Ansicht');
    await nav().getByRole('button', { name: 'Update verfügbar' }).click();
    await warteBis(async () => (await kopf(seite)) === 'Aktualisierung', 'Seite Aktualisierung');
    const blatt = seite.getByRole('region', { name: 'Aktualisierung' });
    await blatt.getByText('Selbst gebaute Fassung', { exact: true }).waitFor();
    const stand = await rufen('update_pruefen');
    gleich(stand.eingerichtet, false, 'ohne Herausgeberschlüssel gebaut');
    await blatt.getByText(`Läuft gerade: ${stand.jetzige} — ohne Herausgeberschlüssel, deshalb ohne Selbstaktualisierung.`, { exact: true }).waitFor();
    gleich(await blatt.getByRole('button', { name: 'Nachsehen' }).count(), 0, 'kein „Nachsehen“');
    gleich(await blatt.getByRole('button', { name: 'Einspielen und neu starten' }).count(), 0, 'kein Einspielen');
    // The page stays reachable while it is open, now that the core offers nothing.
    await nav().getByRole('button', { name: 'Aktualisierung' }).waitFor();
  }],

  ['Live, zwei Postfächer: ein abgeschaltetes bleibt nach dem Neuladen aus', async () => {
    await seite.close();
    seite = await kontext.newPage();
    await seite.goto(adresseZwei.voll);
    await ersteinrichtungSchliessen(seite);
    await seite.getByTestId('statuszeile').waitFor();
    await oeffnen('Ansicht');
    const liste = seite.getByRole('group', { name: 'Von welchen Postfächern?' });
    await liste.waitFor();
    const kaesten = liste.getByRole('checkbox');
    gleich(await kaesten.count(), 2, 'Postfächer');
    await kaesten.nth(1).uncheck();
    await warteBis(async () => (await rufen('meldungen_postfaecher')).filter((p) => !p.an).length === 1, 'eines aus');
    await seite.reload();
    await ersteinrichtungSchliessen(seite);
    await seite.getByTestId('statuszeile').waitFor();
    await oeffnen('Ansicht');
    await liste.waitFor();
    gleich(await liste.getByRole('checkbox').nth(1).isChecked(), false, 'nach dem Neuladen');
    gleich(await liste.getByRole('checkbox').nth(0).isChecked(), true, 'das andere');
  }],
  ['Live, zwei Postfächer: „Schlicht" gespeichert und bei Strg+N vorgewählt', async () => {
    await oeffnen('Signaturen');
    await seite.getByRole('button', { name: /Signatur bauen/ }).click();
    await seite.getByRole('button', { name: '„Schlicht" als neue Signatur' }).click();
    await seite.getByRole('textbox', { name: 'Signaturinhalt Schlicht' }).waitFor();
    await seite.getByRole('button', { name: 'Speichern', exact: true }).click();
    await seite.getByText('Gespeichert.', { exact: true }).waitFor();
    const liste = await rufen('signaturen');
    gleich(JSON.stringify(liste.map((s) => [s.name, s.standard])), '[["Schlicht",true]]', 'signaturen');
    await seite.getByRole('navigation', { name: 'Navigation' }).getByRole('button', { name: 'Posteingang' }).click();
    await seite.keyboard.press('Control+n');
    const wahl = seite.getByRole('combobox', { name: 'Signatur wählen' });
    await warteBis(async () => (await wahl.inputValue()) === 'Schlicht', async () => `vorgewählt: ${await wahl.inputValue()}`);
  }],
];

let gut = false;
try {
  gut = await lauf(schritte, { bildordner, seiteVon: () => seite });
} finally {
  await browser.close();
  await frisch.beenden();
  await zwei.beenden();
}
process.exit(gut ? 0 : 1);
