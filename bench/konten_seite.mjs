// The "Konten" settings page with three accounts and 1,000,000 mails
// (kelvo_testpostfach seeds two accounts and the mails, a third account is
// added to tarvex.db directly): opening the section from another section
// until the mailbox's counts and its contacts and events show, beside its
// calls (`konten`, `folders`, `aufbewahrung`, `account_inventory`, and the
// `konto_aktuell` they hang on) through the bridge alone, in the page's
// order; medians of the rounds and their ratio.
//   node bench/konten_seite.mjs <kelvo> <kelvo_testpostfach>
// KELVO_BENCH_MAILS changes the number of mails, KELVO_BENCH_RUNDEN the rounds (15).
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { Kelvo, browserStarten, median, wiederholtMessen } from '../ui/e2e/harness.mjs';

const [programm, saeen] = process.argv.slice(2);
const MAILS = Number(process.env.KELVO_BENCH_MAILS || 1_000_000);
const RUNDEN = Number(process.env.KELVO_BENCH_RUNDEN || 15);
const HAUPT = 'anna.berger@beispiel.de';
const f = (x) => x.toFixed(2);

const kelvo = new Kelvo(programm);
const db = join(kelvo.appdata, 'TARVEX');
const saatBeginn = performance.now();
execFileSync(saeen, [db, String(MAILS)], { stdio: 'ignore' });
execFileSync('sqlite3', [join(db, 'tarvex.db'),
  "INSERT INTO accounts (id, display_name, email, backend) VALUES ('weiteres@beispiel.de', 'Weiteres', 'weiteres@beispiel.de', 'jmap');" +
  "INSERT INTO account_settings (account, key, value) VALUES ('weiteres@beispiel.de', 'protokoll', 'jmap');"]);
console.log(`${MAILS} Nachrichten, drei Konten angelegt in ${f((performance.now() - saatBeginn) / 1000)} s`);
const adresse = await kelvo.starten();
const browser = await browserStarten();
try {
  // The four calls through the bridge alone.
  const { zeiten: bruecke } = await wiederholtMessen(async () => {
    await Promise.all([
      kelvo.befehl('konto_aktuell'), kelvo.befehl('folders', { konto: null }), kelvo.befehl('aufbewahrung'), kelvo.befehl('konten'),
    ]);
    await kelvo.befehl('account_inventory', { account: HAUPT });
  }, RUNDEN);

  const seite = await (await browser.newContext({ viewport: { width: 1400, height: 950 } })).newPage();
  await seite.goto(adresse.voll);
  await seite.getByRole('button', { name: /^Einstellungen/ }).click();
  await seite.getByRole('rowheader', { name: 'Termine' }).waitFor({ timeout: 120_000 });
  // From the click on "Konten" (coming from "Signaturen") until the frame
  // that shows the message count and the inventory rows.
  const oeffnen = () => seite.evaluate(async () => {
    const nav = document.querySelector('nav[aria-label="Einstellungen"]');
    const knopf = (name) => [...nav.querySelectorAll('button')].find((b) => b.textContent.trim() === name);
    knopf('Signaturen').click();
    await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 50)));
    const beginn = performance.now();
    knopf('Konten').click();
    for (;;) {
      await new Promise((r) => requestAnimationFrame(() => r()));
      const kopfzeilen = [...document.querySelectorAll('[role=rowheader]')].map((z) => z.textContent);
      if (kopfzeilen.includes('Nachrichten') && kopfzeilen.includes('Termine')) return performance.now() - beginn;
    }
  });
  const seitenzeiten = [];
  for (let i = 0; i < RUNDEN + 2; i++) {
    const ms = await oeffnen();
    if (i >= 2) seitenzeiten.push(ms);
  }
  const s = median(seitenzeiten);
  const b = median(bruecke);
  console.log(`„Konten“ öffnen bis zu den Zahlen (${RUNDEN} Runden, Median): ${f(s)} ms`);
  console.log(`ihre Aufrufe über die Brücke allein:                     ${f(b)} ms`);
  console.log(`Verhältnis:                                              ${f(s / b)}`);
} finally {
  await browser.close();
  await kelvo.beenden();
}
