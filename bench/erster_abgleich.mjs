// The first sync on the user's road (started by kelvo_bench_nutzerweg, which starts the
// peers, bench/nutzerweg.hpp): kelvo of the bench build as its own process on a fresh data
// folder, the main window's rhythm beside it (bench/nutzerweg.mjs), the account connected
// through `imap_verbinden` a set time after the spawn (KELVO_BENCH_VERBINDEN_MS, default 5000
// and 1000: later, and in the first two seconds as the first-run dialog allows), timed from the
// connect's first byte until the mail list counts every mail and `suche` finds the last one
// (its subject's number), and until the search has none waiting for the full-text index; then
// until the index drain has every mail. Beside it `mbsync -a` into
// an empty maildir as its own process, the pairs alternated (KELVO_BENCH_MAIL_PAARE, default 5),
// with the busy loops of the harness beside both and the load printed with every pair.
// KELVO_BENCH_VORHER=<kelvo> runs an earlier build in the same pairs, beside the same mbsync runs.
// KELVO_BENCH_AUFZEICHNEN=1 keeps the last run's `leistung.log` (printed path).
import { execFileSync } from 'node:child_process';
import { mkdirSync, rmSync } from 'node:fs';
import { Hauptfenster, Programm, abwechselnd, ausfuehren, lastStarten, lastText, median, paarung, warteBis, warten } from './nutzerweg.mjs';

const programm = process.env.KELVO_PROGRAMM;
const n = Number(process.env.KELVO_NACHRICHTEN);
const argumente = JSON.parse(process.env.KELVO_VERBINDEN);
const PAARE = Number(process.env.KELVO_BENCH_MAIL_PAARE ?? 5);
// KELVO_BENCH_VORHER: an earlier build's kelvo, run in the same pairs beside this one.
const VORHER = process.env.KELVO_BENCH_VORHER;
// KELVO_BENCH_INDEX=0: not waiting for the index drain after each run (quicker pairs).
const MIT_INDEX = process.env.KELVO_BENCH_INDEX !== '0';
const ZEITPUNKTE = (process.env.KELVO_BENCH_VERBINDEN_MS ?? '5000,1000').split(',').map(Number);
const f = (x) => x.toFixed(2);
// The processor a mail in three decimals (the 10 ms ticks of /proc give 5 µs a mail at 2,000
// mails, 0.5 µs at 20,000): at two a cut of a few percent did not show.
const cpuJeMail = (l) => l.map((w) => ((w.cpu * 1000) / n).toFixed(3));
const TAKT = 20;
const SUCHTAKT = 5;

// What the runs before wrote is on the disk before a timed run begins, for both sides alike.
const platteRuhen = () => execFileSync('sync');

// One first sync of kelvo; answers its times (ms) and its processor time.
async function kelvoLauf(verbindenNachMs, welches = programm) {
  platteRuhen();
  const k = await Programm.starten(welches);
  const fenster = new Hauptfenster(k);
  try {
    await warten(Math.max(0, verbindenNachMs - (performance.now() - k.gestartet)));
    const cpu0 = k.cpu();
    const t0 = performance.now();
    const verbunden = await fenster.imapVerbinden(argumente);
    // Until the list counts every mail and the search finds the last one, looked at every 20 ms
    // and at once when the page's pass answers (the page then asks for the count itself), the
    // search every 5 ms: mbsync's time ends with its exit, and each poll period added half of
    // itself to our time only (a look every 100 ms added up to 200 ms to a run of 300 ms at
    // 2,000 mails; two of 20 ms some 20 ms).
    const pass = fenster.laeuft;
    await warteBis(async () => (await k.befehl('status')).messageCount >= n, 'jede Mail gelistet', { takt: TAKT, wecker: pass });
    const letzte = String(n - 1);
    const frage = { query: letzte, bereich: 'alles', konto: null, ordner: null, vonMs: null, bisMs: null,
      nurAnhang: null, vonAdresse: null, nurBetreff: null, nachDatum: null };
    let offen = NaN;
    await warteBis(async () => {
      const r = await k.befehl('suche', frage);
      offen = r.aufbauOffen;
      return r.treffer.some((t) => t.subject.split(' ').includes(letzte));
    }, 'die Suche findet die letzte Mail', { takt: SUCHTAKT });
    const ms = performance.now() - t0;
    const cpu = k.cpu() - cpu0;
    // The index takes the newest notes ahead of a backlog, so the last mail can be found while
    // older ones still wait: also timed until the search says none waits (`aufbauOffen`).
    const offenBeimFund = offen;
    if (offen !== 0)
      await warteBis(async () => (await k.befehl('suche', frage)).aufbauOffen === 0, 'die Suche findet jede Mail',
        { takt: SUCHTAKT });
    const jede = performance.now() - t0;
    const cpuJede = k.cpu() - cpu0;
    if (MIT_INDEX)
      await warteBis(async () => (await k.befehl('status')).indexedDocuments >= n, 'der Index hat jede Mail', { takt: 200 });
    const index = MIT_INDEX ? performance.now() - t0 : NaN;
    // The performance log's waits for the core (from 20 ms on), by who waited.
    const gewartet = {};
    for (const z of k.leistungslog().split('\n')) {
      const [, art, , was] = z.split('\t');
      if (art === 'warten') gewartet[was] = (gewartet[was] ?? 0) + 1;
    }
    return { ms, jede, offenBeimFund, cpuJede, index, cpu, verbinden: verbunden.ms, adresse: k.adresseMs, paesse: fenster.paesse, fehler: fenster.fehler.length, gewartet };
  } finally {
    fenster.beenden();
    if (process.env.KELVO_BENCH_AUFZEICHNEN === '1') console.log(`  Ordner behalten: ${k.ordner}`);
    await k.beenden({ behalten: process.env.KELVO_BENCH_AUFZEICHNEN === '1' });
  }
}

// mbsync as a user runs it, into an empty maildir.
async function mbsyncLauf() {
  rmSync(process.env.KELVO_MAILDIR, { recursive: true, force: true });
  mkdirSync(process.env.KELVO_MAILDIR, { recursive: true });
  platteRuhen();
  return ausfuehren('mbsync', ['-q', '-c', process.env.KELVO_MBSYNCRC, '-a']);
}

const last = lastStarten();
try {
  console.log(`\n== erster Abgleich über die Brücke, ${n} Mails, ${PAARE} Paare in wechselnder Reihenfolge, ` +
    `${last.anzahl} × yes daneben`);
  for (const nach of ZEITPUNKTE) {
    const lasten = [];
    const vorher = [];
    const p = await abwechselnd(PAARE, async (i) => {
      // An earlier build in the same pairs, first every other pair.
      if (VORHER && i % 2 === 0) vorher.push(await kelvoLauf(nach, VORHER));
      const r = await kelvoLauf(nach);
      if (VORHER && i % 2 === 1) vorher.push(await kelvoLauf(nach, VORHER));
      lasten.push(lastText());
      return r;
    }, () => mbsyncLauf());
    const wir = p.wir, sie = p.sie;
    console.log(`verbunden ${nach} ms nach dem Start, bis gelistet und gefunden: ${p.text('mbsync -a')}`);
    console.log(`  bis der Index jede Mail hat: Median ${(median(wir.map((w) => w.index)) / 1000).toFixed(2)} s ` +
      `(Tempo ${f(median(wir.map((w, i) => sie[i].ms / w.index)))} ×); imap_verbinden ${median(wir.map((w) => w.verbinden)).toFixed(0)} ms; ` +
      `Adresse nach ${median(wir.map((w) => w.adresse)).toFixed(0)} ms; Pässe der Seite ${wir.map((w) => w.paesse).join(', ')}`);
    const bisJede = (l) => `${paarung(l.map((w) => w.jede), sie).text('mbsync -a')}; beim Fund der letzten noch offen ` +
      `${l.map((w) => w.offenBeimFund).join(', ')}; CPU je Mail ${median(l.map((w) => (w.cpuJede * 1000) / n)).toFixed(3)} ms`;
    console.log(`  bis die Suche jede Mail findet: ${bisJede(wir)}`);
    console.log(`  CPU je Mail: wir ${median(cpuJeMail(wir).map(Number)).toFixed(3)} ms, mbsync ${median(cpuJeMail(sie).map(Number)).toFixed(3)} ms` +
      ` (Paare wir ${cpuJeMail(wir).join(', ')})`);
    console.log(`  Warten im Leistungslog: ${wir.map((w) => JSON.stringify(w.gewartet)).join(' · ')}`);
    if (VORHER) {
      const v = paarung(vorher, sie);
      console.log(`  der Build davor (${VORHER}) in denselben Paaren: ${v.text('mbsync -a')}; CPU je Mail ` +
        `${median(cpuJeMail(vorher).map(Number)).toFixed(3)} ms (${cpuJeMail(vorher).join(', ')}); imap_verbinden ` +
        `${median(vorher.map((w) => w.verbinden)).toFixed(0)} ms; Warten ${vorher.map((w) => JSON.stringify(w.gewartet)).join(' · ')}`);
      console.log(`    davor bis die Suche jede Mail findet: ${bisJede(vorher)}`);
    }
    console.log(`  ${lasten.join(' · ')}`);
    if (wir.some((w) => w.fehler)) console.log(`  Fehler der Seite: ${wir.map((w) => w.fehler).join(', ')}`);
  }
} finally {
  await last.beenden();
}
