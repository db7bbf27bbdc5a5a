// Click-to-subject for opening a mail during a running pass beside idle
// (started by kelvo_bench_lesen_im_abgleich, which starts the peers and
// hands over the account in KELVO_VERBINDEN and the maildir of "Ablage",
// whose new mail waits in tmp, in KELVO_NACHSCHUB). kelvo reaches Dovecot
// through the throttling relay: the first pass and the idle round run on an
// open line; then the line narrows, the new mail is let in, and a fresh page
// starts a pass that takes its time while the other round opens mails.
//   node bench/lesen_im_abgleich.mjs <kelvo>
import { readFileSync, readdirSync, renameSync } from 'node:fs';
import { join } from 'node:path';
import { drosselStarten, median } from '../ui/e2e/harness.mjs';
import { livePostfach, verbindenArgumente } from '../ui/e2e/konto.mjs';

const RUNDEN = Number(process.env.KELVO_BENCH_RUNDEN ?? 15);
const LANGSAM = 24 * 1024;
const f = (x) => x.toFixed(1);

const [programm] = process.argv.slice(2);
const argumente = verbindenArgumente();
const drossel = await drosselStarten(argumente.einstellungen.imap.port);
argumente.einstellungen.imap.port = drossel.port;
const postfach = await livePostfach(programm, { argumente, kontext: { viewport: { width: 1400, height: 900 } } });
const { seite, rufen } = postfach;

async function warten(bedingung, was, ms = 120_000) {
  const ende = Date.now() + ms;
  while (!(await bedingung())) {
    if (Date.now() > ende) throw new Error(`Zeit abgelaufen: ${was}`);
    await new Promise((r) => setTimeout(r, 200));
  }
}
const laeuft = async () => (await rufen('sync_fortschritt')).laeuft;

// Waits until kelvo used under 2 % of a core over a second (its CPU time from /proc).
async function ruhe() {
  const cpu = () => readFileSync(`/proc/${postfach.kelvo.prozess.pid}/stat`, 'utf8').split(') ')[1].split(' ').slice(11, 13).reduce((a, b) => a + Number(b), 0);
  await new Promise((r) => setTimeout(r, 4_000));
  const ende = Date.now() + 120_000;
  for (let vorher = cpu(); Date.now() < ende;) {
    await new Promise((r) => setTimeout(r, 1_000));
    const jetzt = cpu();
    if (jetzt - vorher <= 2) return;
    vorher = jetzt;
  }
  console.log('  (kelvo kam nicht zur Ruhe)');
}

// A fresh page with the inbox open; answers the ids and subjects of its first rows.
async function posteingang() {
  await seite.reload();
  await seite.getByTestId('statuszeile').waitFor();
  await seite.locator('.kp-ordnerleiste [role="treeitem"]').filter({ hasText: /Posteingang|INBOX/ }).first().click();
  await seite.locator('[data-mail-row]').first().waitFor({ timeout: 60_000 });
  return seite.evaluate(() => [...document.querySelectorAll('[data-mail-row]')].map((z) => [z.getAttribute('data-mail-row'), z.querySelector('.kp-betreff')?.textContent ?? '']));
}

// From the click on the row until the reading pane shows its subject.
const oeffnen = ([id, betreff]) => seite.evaluate(async ([id, betreff]) => {
  const zeile = [...document.querySelectorAll('[data-mail-row]')].find((z) => z.getAttribute('data-mail-row') === id);
  const t = performance.now();
  zeile.click();
  const ende = t + 30_000;
  const gezeigt = () => [...document.querySelectorAll('[role="article"][aria-label="Nachricht"] :is(h1, h2, h3), article[aria-label="Nachricht"] :is(h1, h2, h3)')]
    .some((h) => h.textContent === betreff);
  while (!gezeigt()) {
    if (performance.now() > ende) throw new Error(`„${betreff}“ nicht gezeigt`);
    await new Promise((r) => requestAnimationFrame(r));
  }
  return performance.now() - t;
}, [id, betreff]);

try {
  await postfach.verbinden();
  await warten(async () => !(await laeuft()) && (await rufen('status')).messageCount >= 301, 'erster Abgleich');

  // Idle, on a fresh page whose own pass over the unchanged mailbox has ended and with kelvo
  // at rest; one opening first, so that no round pays for the first pane.
  const ruhend = async (von) => {
    const zeilen = await posteingang();
    await warten(async () => !(await laeuft()), 'Abgleich der frischen Seite');
    await ruhe();
    await oeffnen(zeilen[von]);
    const zeiten = [];
    for (const z of zeilen.slice(von + 1, von + 1 + RUNDEN)) zeiten.push(await oeffnen(z));
    return zeiten;
  };
  const vorher = await ruhend(0);

  // During a pass: the slow line carries the new mail of "Ablage".
  drossel.setzen(LANGSAM);
  const ordner = process.env.KELVO_NACHSCHUB;
  for (const name of readdirSync(join(ordner, 'tmp'))) renameSync(join(ordner, 'tmp', name), join(ordner, 'cur', name));
  const zeilen = await posteingang();
  // Measured once the pass is at the new mail of "Ablage" on the slow line.
  await warten(async () => {
    const s = await rufen('sync_fortschritt');
    return s.laeuft && s.ordner === 'Ablage';
  }, 'Abgleich holt „Ablage“ über die langsame Leitung', 60_000);
  const von = RUNDEN + 1;
  await oeffnen(zeilen[von]);
  const imAbgleich = [];
  for (const z of zeilen.slice(von + 1, von + 1 + RUNDEN)) {
    const ms = await oeffnen(z);
    // Only openings that ended while the pass still ran count.
    if (!(await laeuft())) break;
    imAbgleich.push(ms);
  }
  const stand = await rufen('sync_fortschritt');

  // Idle once more after the pass, so that the order of the rounds weighs on both sides.
  drossel.setzen(0);
  await warten(async () => !(await laeuft()), 'Ende des Abgleichs');
  const nachher = await ruhend(2 * RUNDEN + 2);

  const leer = [...vorher, ...nachher];
  const werte = (w) => `${f(median(w))} ms (höchstens ${f(Math.max(...w))} ms)`;
  console.log(`Nachricht öffnen, Klick bis Betreff (Median; je ${RUNDEN} Nachrichten)`);
  console.log(`  ruhend ${werte(leer)}: vor dem Abgleich ${werte(vorher)}, danach ${werte(nachher)}`);
  if (imAbgleich.length === 0) {
    console.log('  während des Abgleichs: keine Messung, der Abgleich endete zu früh');
  } else {
    console.log(`  während des Abgleichs ${werte(imAbgleich)}, ${imAbgleich.length} gemessen, Abgleich bei ` +
      `${stand.geholt ?? '?'} von ${stand.erwartet ?? '?'} · ${stand.ordner ?? '?'}; Verhältnis ${(median(imAbgleich) / median(leer)).toFixed(2)}`);
  }
} finally {
  await postfach.beenden();
  await drossel.beenden();
}
