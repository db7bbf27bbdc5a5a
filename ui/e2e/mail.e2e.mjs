// The mail page in a real browser: sample mode first (list, reading pane,
// delete with undo, the question before deleting for good), then live
// against a tarvex.db written by the seeding program.
//   node e2e/mail.e2e.mjs <kelvo> <screenshot folder> [<seeding program>]
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { join } from 'node:path';
import { Kelvo, browserStarten, gleich, lauf, listenzeile, warteBis, ersteinrichtungSchliessen } from './harness.mjs';

const [programm, bildordner, saeen] = process.argv.slice(2);
const kelvo = new Kelvo(programm);
if (saeen) execFileSync(saeen, [join(kelvo.appdata, 'TARVEX')], { stdio: 'inherit' });
const adresse = await kelvo.starten();
const browser = await browserStarten();
const kontext = await browser.newContext({ viewport: { width: 1400, height: 900 } });
let seite;
let anzahl = 0;

const zeilen = () => seite.locator('[data-mail-row]');
const hinweis = () => seite.locator('.kp-hinweisbox');

const schritte = [
  ['Attrappen: Posteingang mit Datumsfächern und Lesebereich', async () => {
    seite = await kontext.newPage();
    await seite.goto(`${adresse.basis}/`);
    await seite.getByRole('heading', { name: 'Posteingang' }).waitFor();
    await seite.locator('.kp-ende').waitFor();
    anzahl = await zeilen().count();
    if (anzahl < 2) throw new Error(`nur ${anzahl} Nachrichten im Posteingang`);
    // Rows reach the list column's edge (inside its border).
    const [zeilenRand, spaltenRand] = await zeilen().first().evaluate((z) => {
      const liste = z.closest('.kp-liste');
      return [z.getBoundingClientRect().right, liste.getBoundingClientRect().left + liste.clientLeft + liste.clientWidth];
    });
    gleich(Math.round(zeilenRand), Math.round(spaltenRand), 'rechter Rand der Zeile');
    await seite.getByRole('button', { name: /^Heute/ }).waitFor();
    await zeilen().first().click();
    await seite.getByRole('article', { name: 'Nachricht' }).getByRole('heading', { name: 'Angebot für die Frühjahrsaktion' }).waitFor();
    await seite.getByRole('button', { name: 'Angebot.pdf speichern unter …' }).waitFor();
  }],
  ['Attrappen: Löschen und Strg+Z', async () => {
    await seite.keyboard.press('Delete');
    await warteBis(async () => (await zeilen().count()) === anzahl - 1, 'eine Nachricht weniger nach dem Löschen');
    await seite.keyboard.press('Control+z');
    await warteBis(async () => (await hinweis().innerText().catch(() => '')) === 'Zurückgenommen: Löschen.', async () => `Hinweis: ${await hinweis().innerText().catch(() => '—')}`);
    await warteBis(async () => (await zeilen().count()) === anzahl, 'die Nachricht ist zurück');
  }],
  ['Attrappen: ohne Papierkorb erst fragen', async () => {
    await seite.locator('.kp-ordnerleiste').getByText('Posteingang').last().click();
    await warteBis(async () => (await zeilen().count()) === 1, 'eine Nachricht im Teampostfach');
    await zeilen().first().click();
    await seite.keyboard.press('Delete');
    const frage = seite.getByRole('alertdialog', { name: 'Endgültig löschen?' });
    await frage.waitFor();
    await frage.getByRole('button', { name: 'Abbrechen' }).click();
    gleich(await zeilen().count(), 1, 'Nachricht nach Abbrechen');
  }],
];

async function ipc(befehl, argumente = {}) {
  const r = await fetch(`${adresse.basis}/ipc/${befehl}`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${adresse.schluessel}`, 'X-Kelvo-Fenster': 'main', 'Content-Type': 'application/json' },
    body: JSON.stringify(argumente),
  });
  return { status: r.status, wert: await r.json() };
}

const rahmenText = async () => (await seite.frameLocator('iframe[title="Nachricht"]').locator('body').innerText()).trim();
async function oeffnen(betreff) {
  await (await listenzeile(seite, betreff)).click();
  await seite.getByRole('article', { name: 'Nachricht' }).getByRole('heading', { name: betreff }).waitFor();
}

if (saeen) schritte.push(
  ['Live: Seiten von 1.000 und „Weitere Nachrichten laden“', async () => {
    seite = await kontext.newPage();
    await seite.goto(adresse.voll);
    await ersteinrichtungSchliessen(seite);
    const zaehler = seite.locator('.kp-zaehler');
    await warteBis(async () => /^1\.000 von 3\.011 geladen$/.test(await zaehler.innerText().catch(() => '')), async () => `Zähler: ${await zaehler.innerText().catch(() => '—')}`);
    // One click is enough: sync passes that reload the list meanwhile keep the
    // further page instead of dropping it.
    await seite.getByRole('button', { name: 'Weitere Nachrichten laden' }).click();
    await warteBis(async () => (await zaehler.innerText()) === '2.000 von 3.011 geladen', async () => `Zähler: ${await zaehler.innerText().catch(() => '—')}`);
  }],
  ['Live: lange Liste zeigt nach Sprüngen Zeilen, Pfeil ab folgt der geöffneten', async () => {
    // The list renders only the rows near what is seen: a jump must show rows in the same frame.
    const gesehen = () => seite.locator('.kp-listenkoerper').evaluate((k) => {
      const r = k.getBoundingClientRect();
      return [...k.querySelectorAll('[data-mail-row]')].filter((z) => {
        const b = z.getBoundingClientRect();
        return b.bottom > r.top + 30 && b.top < r.bottom;
      }).map((z) => z.getAttribute('data-mail-row'));
    });
    for (const anteil of [0.5, 0.95, 0.2]) {
      const zahl = await seite.locator('.kp-listenkoerper').evaluate(async (k, a) => {
        k.scrollTop = k.scrollHeight * a;
        await new Promise((r) => requestAnimationFrame(r));
        const r = k.getBoundingClientRect();
        return [...k.querySelectorAll('[data-mail-row]')].filter((z) => z.getBoundingClientRect().bottom > r.top && z.getBoundingClientRect().top < r.bottom).length;
      }, anteil);
      if (zahl < 5) throw new Error(`nach dem Sprung auf ${anteil} der Höhe ${zahl} Zeilen zu sehen`);
    }
    await seite.locator(`[data-mail-row="${(await gesehen())[0]}"]`).click();
    for (let i = 0; i < 50; i++) await seite.keyboard.press('ArrowDown');
    const offen = await seite.locator('.kp-zeile.offen').getAttribute('data-mail-row');
    if (!(await gesehen()).includes(offen)) throw new Error(`die geöffnete Zeile ${offen} ist nicht zu sehen`);
  }],
  ['Live: fremde Bilder erst nach „Bilder laden“', async () => {
    await oeffnen('Newsletter mit Bildern');
    await seite.getByText('Bilder von fremden Servern sind nicht geladen.', { exact: false }).waitFor();
    const policy = await seite.frameLocator('iframe[title="Nachricht"]').locator('meta[http-equiv="Content-Security-Policy"]').getAttribute('content');
    if (policy.includes('https:')) throw new Error(`Richtlinie lässt Bilder zu: ${policy}`);
    await seite.getByRole('button', { name: 'Bilder laden' }).click();
    await warteBis(async () => (await seite.frameLocator('iframe[title="Nachricht"]').locator('meta[http-equiv="Content-Security-Policy"]').getAttribute('content')).includes('https:'), 'Bilder zugelassen');
  }],
  ['Live: kein Skript, keine Weiterleitung im Rahmen', async () => {
    await oeffnen('Nachricht mit Skript');
    await warteBis(async () => (await rahmenText()) === 'Ohne Skript.', async () => `Rahmen: ${await rahmenText()}`);
    await oeffnen('Weiterleitung per Meta');
    await warteBis(async () => (await rahmenText()) === 'Bleib hier.', 'Rahmen ohne Weiterleitung');
    gleich(new URL(seite.url()).host, new URL(adresse.basis).host, 'Seite');
  }],
  ['Live: Einladung mit Antwortknöpfen, Anhänge mit Speichern', async () => {
    await oeffnen('Einladung: Abstimmung Messestand');
    await seite.getByText('Besprechungsanfrage', { exact: true }).waitFor();
    await seite.getByRole('button', { name: 'Mit Vorbehalt' }).waitFor();
    await oeffnen('Angebot mit Anhängen');
    await seite.getByRole('button', { name: 'Preise.zip speichern unter …' }).waitFor();
  }],
  ['Live: Auftragsstand, Klick liest, Dateiorte', async () => {
    const stand = await ipc('auftrag_stand', { marke: 'gibt-es-nicht' });
    gleich(JSON.stringify(stand.wert), '{"vorhanden":false,"erledigt":false,"kennung":""}', 'auftrag_stand');
    gleich((await ipc('auftrag_verwerfen', { marke: 'gibt-es-nicht' })).wert, false, 'auftrag_verwerfen');
    gleich((await ipc('klick_liest')).wert, true, 'klick_liest');
    const orte = (await ipc('dateiorte')).wert;
    if (!orte.some((o) => o.pfad === '/' && o.laufwerk)) throw new Error(`Dateiorte: ${JSON.stringify(orte)}`);
  }],
  ['Live: ein Klick auf einen Link fragt nach der lokalen Phishing-Prüfung', async () => {
    // The list as an import leaves it, written with sqlite3 beside the running program.
    const db = join(kelvo.appdata, 'TARVEX', 'phishtank.sqlite3');
    const jetzt = Date.now();
    const sql = (befehl) => execFileSync('sqlite3', ['-cmd', '.timeout 5000', db, befehl], { encoding: 'utf8' });
    const eintragen = (link, id) => sql(`CREATE TABLE IF NOT EXISTS urls (hash BLOB PRIMARY KEY, phish_id INTEGER NOT NULL) WITHOUT ROWID;
      INSERT INTO urls VALUES(x'${createHash('sha256').update(link).digest('hex')}', ${id});`);
    eintragen('https://phish.example/', 1);
    sql(`UPDATE feed_state SET last_updated_at=${jetzt}, feed_updated_at=${jetzt}, entry_count=1, failures=0, error=NULL, next_update_at=${jetzt + 21_600_000}`);
    const dialog = seite.getByRole('alertdialog', { name: 'Externe Website öffnen?' });
    const pruefend = seite.getByRole('status').filter({ hasText: 'Link wird lokal geprüft' });
    const zuLange = dialog.getByText('Die lokale Prüfung dauert zu lange.', { exact: false });
    // A click that lands while the frame still loads its document reaches no handler; as a user
    // would, the test clicks again then, and when the question asks for it. A click while the
    // check runs would start it anew, so none comes while the check shows.
    const klicken = async () => {
      await oeffnen('Links mit Basisadresse');
      const link = seite.frameLocator('iframe[title="Nachricht"]').getByText('Relativer Link');
      await warteBis(async () => {
        if ((await zuLange.count()) > 0) await dialog.getByRole('button', { name: 'Abbrechen' }).click();
        else if ((await dialog.count()) > 0) return true;
        if ((await pruefend.count()) > 0) return false;
        await link.click({ timeout: 5_000 }).catch(() => undefined);
        await dialog.or(pruefend).first().waitFor({ timeout: 5_000 }).catch(() => undefined);
        return false;
      }, 'Frage „Externe Website öffnen?“ nach dem Klick', 90_000);
    };
    await klicken();
    await dialog.getByText('Kein bekannter Phishing-Treffer').waitFor();
    await dialog.getByText('basis.example', { exact: true }).waitFor();
    await dialog.getByRole('button', { name: 'Abbrechen' }).click();
    eintragen('https://basis.example/verzeichnis/seite.html', 2);
    await klicken();
    await dialog.getByText('Warnung: Bekannter Phishing-Link').waitFor();
    await dialog.getByRole('button', { name: 'Abbrechen' }).click();
  }],
  ['Live: ohne Papierkorb erst fragen', async () => {
    await seite.locator('.kp-ordnerleiste [role="treeitem"]').filter({ hasText: 'Posteingang' }).last().click();
    await warteBis(async () => (await zeilen().count()) === 12, 'zwölf Nachrichten im Teampostfach');
    await zeilen().first().click();
    await seite.keyboard.press('Delete');
    const frage = seite.getByRole('alertdialog', { name: 'Endgültig löschen?' });
    await frage.waitFor();
    await frage.getByRole('button', { name: 'Abbrechen' }).click();
    gleich(await zeilen().count(), 12, 'Nachrichten nach Abbrechen');
  }],
);

let ok = false;
try {
  ok = await lauf(schritte, { bildordner, seiteVon: () => seite });
  if (process.env.KELVO_E2E_BILD) await seite.screenshot({ path: process.env.KELVO_E2E_BILD });
} finally {
  await browser.close();
  await kelvo.beenden();
}
process.exit(ok ? 0 : 1);
