// The mail assistant live: kelvo in browser mode on the seeding program's
// store, the model served by npm @dwmkerr/mock-llm. Each step counts the
// chat requests the mock logged: opening a mail asks once, a stored
// assessment and a section answered before ask nothing.
//   node e2e/assistent.e2e.mjs <kelvo> <screenshot folder> <seeding program>
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { abschnittOeffnen } from './abschnitt.mjs';
import {
  Kelvo, browserStarten, ersteinrichtungSchliessen, gleich, lauf, mockLlmRegel, mockLlmStarten, schluesselbundStarten, warteBis,
} from './harness.mjs';

const [programm, bildordner, saeen] = process.argv.slice(2);

const mock = await mockLlmStarten(
  mockLlmRegel('text', { text: 'Dear Anna, the offer follows on Friday.' })
  + mockLlmRegel('grus', { grus: 'hallo' })
  + mockLlmRegel('needs_reply', { priority: 'hoch', bullets: ['Angebot bis Freitag schicken'], needs_reply: true })
  + mockLlmRegel('tasks', { tasks: [{ title: 'Angebot schicken', due: 'Freitag' }, { title: 'Rückruf', due: 'ohne Frist' }] })
  + mockLlmRegel('slots', { title: 'Jahresgespräch', note: 'Felix schlägt zwei Zeiten vor.', slots: ['Dienstag, 14.5., 10 Uhr', 'Freitag 9:30–10:15'] })
  + mockLlmRegel('firma', { name: 'Lena Schubert', firma: 'Schubert & Partner GmbH', rolle: 'Leitung Einkauf', email: 'lena.schubert@beispiel.de',
    telefon: '+49 40 123456-0', mobil: null, fax: null, strasse: 'Hafenstraße 12', plz: '20457', ort: 'Hamburg', land: null, webseite: null })
  + mockLlmRegel('request', { request: 'Jonas braucht die unterschriebenen Unterlagen bis Freitag.', options: [
    ['erledigt', 'Bereits erledigt'], ['zusage', 'Werde ich umsetzen'], ['weiterleiten', 'Werde ich weiter geben'],
    ['rueckfrage', 'Ich brauche mehr Informationen'], ['absage', 'Kann ich leider nicht machen']].map(([kind, title]) => ({ kind, title, effect: title })) })
  // Last match wins: the reply's rule after the translation's "text".
  + mockLlmRegel('subject', { subject: 'Re: Frist: Unterlagen bis Freitag', text: 'Hallo Jonas,\n\ndie Unterlagen kommen rechtzeitig.\n\nViele Grüße\nAnna' })
  // For one mail the stances lack their required `kind`.
  + mockLlmRegel('request', { request: 'Zwei Bitten.', options: [{ title: 'Mache ich', effect: 'Zusage' }] }).replace(
    "'request')\"", "'request') && contains(body.messages[-1].content, 'Zwei Bitten zur Messe')\""));
// The endpoint setting goes through the credential store, even without a key.
const schluesselbund = await schluesselbundStarten();
const kelvo = new Kelvo(programm);
execFileSync(saeen, [join(kelvo.appdata, 'TARVEX'), '40'], { stdio: 'ignore' });
const adresse = await kelvo.starten();
// The co-worker's self-evaluation would ask the model in idle cycles: off, so that the counts
// below are the assistant's alone.
gleich(await kelvo.befehl('agent_evaluation_configure', { config: { enabled: false } }), 'null', 'Prüfkreislauf aus');
const browser = await browserStarten();
const kontext = await browser.newContext({ viewport: { width: 1600, height: 950 } });
let seite;

const leiste = () => seite.getByRole('complementary', { name: 'Assistent' });
const zeile = (betreff) => seite.locator('[data-mail-row]', { hasText: betreff });
const FRIST = 'Frist: Unterlagen bis Freitag';
// Opens a mail and waits for its assessment. The mock's assessment reads the same for every
// mail, so the reading pane must show this one first: the panel of the mail before is gone then.
async function einschaetzungOeffnen(betreff) {
  await zeile(betreff).click();
  await seite.getByRole('article', { name: 'Nachricht' }).getByRole('heading', { name: betreff }).waitFor();
  await leiste().getByText('Angebot bis Freitag schicken').waitFor();
}
async function anfragenWaehrend(erwartet, was, schritt) {
  const vorher = await mock.anfragen();
  await schritt();
  // The step's answer stands, so its requests were made; one arriving later still counts in
  // the next step's figure.
  gleich(await mock.anfragen() - vorher, erwartet, `Modellanfragen bei ${was}`);
}

const schritte = [
  ['Einstellungen: Einrichten gegen den Mock, Von selbst rechnen aus, Hauptpostfach Voll', async () => {
    seite = await kontext.newPage();
    await seite.goto(adresse.voll);
    await ersteinrichtungSchliessen(seite);
    await abschnittOeffnen(seite, 'Assistent');
    await seite.getByText('Noch nicht eingerichtet').waitFor();
    await seite.getByLabel('Endpunkt', { exact: true }).fill(mock.basis);
    await seite.getByLabel('Modell', { exact: true }).fill('qwen3');
    await anfragenWaehrend(1, 'der Probe', async () => {
      await seite.getByRole('button', { name: 'Einrichten' }).click();
      // A refusal names its reason in place of the confirmation.
      const antwort = seite.getByText('Eingerichtet — der Assistent rechnet.').or(seite.getByRole('alert')).first();
      await antwort.waitFor();
      gleich(await antwort.innerText(), 'Eingerichtet — der Assistent rechnet.', 'Einrichten');
    });
    await seite.getByText('Angeschlossen', { exact: true }).waitFor();
    const schalter = seite.getByRole('switch', { name: 'Von selbst rechnen' });
    await warteBis(() => schalter.isChecked(), 'Von selbst rechnen an');
    await schalter.click();
    await warteBis(async () => (await kelvo.befehl('ki_automatisch')) === 'false', 'ki_automatisch aus');
    const zeile = seite.getByRole('group', { name: 'Umfang für anna.berger@beispiel.de' });
    await zeile.getByRole('button', { name: 'Voll' }).click();
    await warteBis(async () => (await kelvo.befehl('ki_umfaenge')).includes('"wirksam":"voll","eigen":true'), 'Voll gespeichert');
    // Voll again: back to following the setting above.
    await zeile.getByRole('button', { name: 'Voll' }).click();
    await warteBis(async () => (await kelvo.befehl('ki_umfaenge')).includes('"konto":"anna.berger@beispiel.de","wirksam":"knopf","eigen":false'), 'eigene Wahl zurückgenommen');
    await seite.getByRole('region', { name: 'Verbrauch' }).getByText('In diesem Zeitraum hat der Assistent nichts gerechnet.').waitFor();
    await zeile.getByRole('button', { name: 'Voll' }).click();
    await warteBis(async () => (await kelvo.befehl('ki_umfaenge')).includes('"wirksam":"voll","eigen":true'), 'Voll gespeichert');
  }],
  ['Eine Mail öffnen fragt einmal, die gemerkte Einschätzung nicht mehr', async () => {
    await seite.getByRole('navigation', { name: 'Navigation' }).getByRole('button', { name: 'Posteingang' }).click();
    const zeilen = seite.locator('[data-mail-row]');
    await zeilen.first().waitFor();
    await anfragenWaehrend(1, 'der ersten Mail', async () => {
      await einschaetzungOeffnen(FRIST);
    });
    await leiste().getByText('Hoch', { exact: true }).waitFor();
    await anfragenWaehrend(1, 'der zweiten Mail', async () => {
      await einschaetzungOeffnen('Zwei Bitten zur Messe');
    });
    await anfragenWaehrend(0, 'der gemerkten Einschätzung', async () => {
      await zeile(FRIST).click();
      await leiste().getByText('qwen3 · gemerkt, kostete nichts').waitFor();
    });
  }],
  ['Der angedockte Chat liegt über der Assistenzleiste, auch in einem schmalen Fenster', async () => {
    const groesse = seite.viewportSize();
    await seite.setViewportSize({ width: 1000, height: groesse.height });
    await seite.getByRole('button', { name: /^Kel-Chat öffnen/ }).click();
    const chat = seite.locator('.ma-chat[data-open="true"]');
    await chat.waitFor();
    const kasten = await seite.locator('.ma-andock').boundingBox();
    // Across the chat's head: every point belongs to the dock, none to the panel beside it.
    const fremd = await seite.evaluate(({ x, y, breite }) => {
      const treffer = [];
      for (let i = 1; i < 10; i += 1) {
        const el = document.elementFromPoint(x + (breite * i) / 10, y);
        if (!el?.closest('.ma-andock')) treffer.push(el?.closest('[aria-label]')?.getAttribute('aria-label') ?? el?.tagName ?? '—');
      }
      return treffer;
    }, { x: kasten.x, y: kasten.y + 16, breite: kasten.width });
    gleich(JSON.stringify(fremd), '[]', 'was über dem Kopf des Chats liegt');
    // Escape closes the innermost layer first: in a narrow window the conversation list.
    const eingabe = seite.locator('.ma-chat').getByRole('textbox', { name: 'Nachricht an Kel' });
    await warteBis(async () => {
      if ((await seite.locator('.ma-chat[data-open="false"]').count()) > 0) return true;
      await eingabe.press('Escape');
      return false;
    }, 'angedockter Chat geschlossen');
    await seite.setViewportSize(groesse);
  }],
  ['Aufgaben: einmal gefragt, per Tastatur geöffnet und wieder zu', async () => {
    const kopf = leiste().getByRole('button', { name: /Aufgaben/ });
    await anfragenWaehrend(1, 'dem Aufgabenabschnitt', async () => {
      await kopf.focus();
      await seite.keyboard.press('Enter');
      await leiste().getByText('Angebot schicken (Freitag)').waitFor();
    });
    await anfragenWaehrend(0, 'dem zweiten Öffnen', async () => {
      await seite.keyboard.press(' ');
      await seite.keyboard.press(' ');
      await leiste().getByText('Rückruf', { exact: true }).waitFor();
    });
    // A section's content reads as text; only the folder list's headings are small capitals.
    const stil = await leiste().getByText('Rückruf', { exact: true }).evaluate((el) => {
      const s = getComputedStyle(el);
      return el.closest('section.kp-abschnitt') ? `${s.textTransform} ${s.fontSize}` : 'außerhalb eines Abschnitts';
    });
    if (stil.startsWith('außerhalb') || stil.startsWith('uppercase') || stil.endsWith(' 11px')) throw new Error(`Abschnittsinhalt: ${stil}`);
    await leiste().getByRole('checkbox', { name: 'Angebot schicken für die Aufgabenliste auswählen' }).check();
    await leiste().getByRole('button', { name: '1 Aufgabe übernehmen' }).waitFor();
    await leiste().getByText('Die Fristangabe kommt in den Titel — ein Datum wird daraus nicht erraten.').waitFor();
    await anfragenWaehrend(0, 'dem Eintragen', async () => {
      await leiste().getByRole('button', { name: '1 Aufgabe übernehmen' }).click();
      await leiste().getByText('1 Aufgabe in der Aufgabenliste').waitFor();
    });
    const gespeichert = JSON.parse(await kelvo.befehl('aufgaben_zu_nachricht', { nachricht: 'h-frist', konto: null }));
    gleich(gespeichert.map((a) => a.titel).join(), 'Angebot schicken (Freitag)', 'gespeicherte Aufgabe');
  }],
  ['Übersetzen: ein Ziel, eine Anfrage', async () => {
    await anfragenWaehrend(1, 'der Übersetzung', async () => {
      await leiste().getByRole('button', { name: /Übersetzen/ }).click();
      await leiste().getByText('Dear Anna, the offer follows on Friday.').waitFor();
    });
    await leiste().getByText('Im Rechenzentrum übersetzt · Original bleibt erhalten').waitFor();
  }],
  ['Termin: ein Zeitfenster gelesen und eingetragen', async () => {
    await anfragenWaehrend(1, 'der Einschätzung', async () => {
      await einschaetzungOeffnen('Terminvorschlag Jahresgespräch');
    });
    await anfragenWaehrend(1, 'dem Terminabschnitt', async () => {
      await leiste().getByRole('button', { name: /Termin/ }).first().click();
      await leiste().getByText('Jahresgespräch', { exact: true }).waitFor();
    });
    await leiste().getByRole('button', { name: 'Dienstag, 14.5., 10 Uhr' }).click();
    await leiste().getByText(/^Wird angelegt am .+ — Datum aus dem Vorschlag, Jahr \d{4} ergänzt/).waitFor();
    await leiste().getByText(/^Ein Ende nennt der Vorschlag nicht/).waitFor();
    // No mailbox is connected: appointments and contacts have no local route, the failure says so.
    await leiste().getByRole('button', { name: 'Termin anlegen' }).click();
    await leiste().getByText(/^Der Termin liess sich nicht eintragen\. .+/).waitFor();
    await leiste().getByRole('button', { name: 'Noch einmal versuchen' }).waitFor();
  }],
  ['Kontakt: die Signatur wird ein neuer Kontakt', async () => {
    await anfragenWaehrend(1, 'der Einschätzung', async () => {
      await einschaetzungOeffnen('Neue Ansprechpartnerin');
    });
    await anfragenWaehrend(1, 'dem Kontaktabschnitt', async () => {
      await leiste().getByRole('button', { name: /Kontakt/ }).click();
      await leiste().getByRole('button', { name: 'Lena Schubert erstellen' }).waitFor();
    });
    await leiste().getByRole('group', { name: 'Neue Informationen' }).getByRole('textbox', { name: 'Firma' }).waitFor();
    await leiste().getByRole('group', { name: 'Wofür der Kontakt kein Feld hat' }).getByRole('checkbox', { name: 'Funktion übernehmen' }).isDisabled()
      .then((aus) => gleich(aus, true, 'Funktion gesperrt'));
    await leiste().getByRole('button', { name: 'Lena Schubert erstellen' }).click();
    await leiste().getByText(/^Der Kontakt liess sich nicht übernehmen\. .+/).waitFor();
  }],
  ['Antwort entwerfen: Haltung, Entwurf, im Verfassen umgeschrieben, der Vermerk kostet nichts', async () => {
    await zeile(FRIST).click();
    await anfragenWaehrend(1, 'den Haltungen', async () => {
      await leiste().getByRole('button', { name: 'Antwort entwerfen' }).click();
      await leiste().getByText('Jonas braucht die unterschriebenen Unterlagen bis Freitag.').waitFor();
    });
    // The stance buttons stand one below the other without overlapping.
    const kaesten = await leiste().getByRole('group', { name: 'Haltungen' }).last().getByRole('button').evaluateAll((l) => l.map((k) => {
      const r = k.getBoundingClientRect();
      return { oben: r.top, unten: r.bottom, inhalt: k.scrollHeight, hoehe: k.clientHeight };
    }));
    kaesten.forEach((k, i) => {
      if (k.inhalt > k.hoehe + 1) throw new Error(`Haltung ${i + 1} läuft über: ${JSON.stringify(k)}`);
      if (i > 0 && k.oben < kaesten[i - 1].unten - 0.5) throw new Error(`Haltungen ${i} und ${i + 1} überlappen: ${JSON.stringify(kaesten)}`);
    });
    await anfragenWaehrend(1, 'dem Entwurf', async () => {
      await leiste().getByRole('button', { name: /Werde ich umsetzen/ }).click();
      await leiste().getByText('die Unterlagen kommen rechtzeitig.', { exact: false }).waitFor();
    });
    await anfragenWaehrend(0, 'dem Übernehmen', async () => {
      await leiste().getByRole('button', { name: 'Im Verfassen öffnen' }).click();
      await leiste().getByText('bereits übernommen').waitFor();
    });
    await zeile(FRIST).locator('[data-tip="Daraus hast du einen Entwurf gemacht"]').waitFor();
    const verfassen = seite.locator('[data-mail-composer]');
    const text = verfassen.getByRole('textbox', { name: 'Nachricht' });
    await text.getByText('die Unterlagen kommen rechtzeitig.').waitFor();
    // A selection from the own text into the quote: the chip works on the own text.
    await text.evaluate((feld) => {
      const zitat = feld.querySelector('blockquote');
      const r = document.createRange();
      r.setStart(feld.firstChild, 0);
      r.setEnd(zitat, zitat.childNodes.length);
      document.getSelection().removeAllRanges();
      document.getSelection().addRange(r);
    });
    await verfassen.getByText('Am eigenen Text').waitFor();
    await anfragenWaehrend(1, 'dem Kürzen', async () => {
      await verfassen.getByRole('button', { name: 'Kürzen' }).click();
      await text.getByText('Dear Anna, the offer follows on Friday.').waitFor();
    });
    gleich(await text.getByText('die Unterlagen kommen rechtzeitig.').count(), 0, 'eigener Text ersetzt');
    await text.locator('blockquote').getByText('unterschriebenen Unterlagen', { exact: false }).waitFor();
    await seite.keyboard.press('Escape');
    await seite.getByRole('button', { name: 'Verwerfen' }).click();
    await verfassen.waitFor({ state: 'detached' });

    await zeile('Zwei Bitten zur Messe').click();
    await leiste().getByRole('heading', { name: 'Zu dieser Mail' }).waitFor();
    await zeile(FRIST).click();
    await anfragenWaehrend(0, 'dem gemerkten Entwurf', async () => {
      await leiste().getByRole('button', { name: 'Antwort entwerfen' }).click();
      await leiste().getByText(/^Daraus hast du am \d\d\.\d\d\.\d{4} um \d\d:\d\d einen Entwurf gemacht\.$/).waitFor();
    });
    await anfragenWaehrend(1, 'dem neuen Gespräch', async () => {
      await leiste().getByRole('button', { name: 'Neues Gespräch beginnen' }).click();
      await leiste().getByText('Jonas braucht die unterschriebenen Unterlagen bis Freitag.').waitFor();
    });
    await leiste().getByRole('button', { name: 'Zurück zur Übersicht' }).click();
  }],
  ['Eine Antwort ohne Pflichtfeld: ein deutscher Grund, das Rohe hinter „Technische Details“', async () => {
    const BITTEN = 'Zwei Bitten zur Messe';
    await zeile(BITTEN).click();
    await seite.getByRole('article', { name: 'Nachricht' }).getByRole('heading', { name: BITTEN }).waitFor();
    await leiste().getByRole('button', { name: 'Antwort entwerfen' }).click();
    const fehler = leiste().getByRole('alert').filter({ hasText: 'Antwort passt nicht zur erwarteten Form' });
    await fehler.waitFor();
    const sichtbar = await fehler.innerText();
    if (!sichtbar.includes('Antwort passt nicht zur erwarteten Form: ein Pflichtfeld fehlt („kind“)')) throw new Error(`Meldung: ${sichtbar}`);
    for (const roh of ['missing field', 'line 1', 'Antwort war', '{"request"']) {
      if (sichtbar.includes(roh)) throw new Error(`„${roh}“ vor den Details: ${sichtbar}`);
    }
    await fehler.getByText('Technische Details').click();
    const offen = await fehler.innerText();
    if (!offen.includes('missing field `kind`') || !offen.includes('Antwort war: {"request":"Zwei Bitten."')) throw new Error(`Details: ${offen}`);
    await einschaetzungOeffnen(FRIST);
  }],
  ['Absender ausschliessen: die Stelle landet am Ende der Sperrliste', async () => {
    await leiste().getByTitle('Für solche Nachrichten keine KI mehr').click();
    await seite.getByRole('menu').waitFor();
    await seite.keyboard.press('Escape');
    await seite.getByRole('menu').waitFor({ state: 'detached' });
    await leiste().getByTitle('Für solche Nachrichten keine KI mehr').click();
    await seite.getByRole('menuitem', { name: /alle von dieser Stelle/ }).click();
    await leiste().getByText(/steht auf der Sperrliste$/).waitFor();
    const liste = JSON.parse(await kelvo.befehl('ki_gesperrt'));
    if (liste.length !== 1 || !liste[0].startsWith('@')) throw new Error(`Sperrliste: ${JSON.stringify(liste)}`);
    // The mock reports no token counts: every booking stays at 0.
    const v = JSON.parse(await kelvo.befehl('verbrauch', { abMs: 0 }));
    gleich(v.eingabeToken + v.ausgabeToken, 0, 'Token ohne Zahlen des Mocks');
  }],
];

const gut = await lauf(schritte, { bildordner, seiteVon: () => seite });
await browser.close();
await kelvo.beenden();
await mock.beenden();
await schluesselbund.beenden();
process.exit(gut ? 0 : 1);
