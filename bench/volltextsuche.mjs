// Full-text search on the user's road, beside libnotmuch: the release kelvo as its own process
// (nutzerweg.mjs) on the data folder of a first IMAP pass of N mails whose words come from a
// realistic vocabulary (`kelvo_imapablage` with KELVO_BENCH_WORTSCHATZ=1: a long tail of rare
// words, so that a short prefix starts many different words), searched through its bridge as the
// search palette asks (`suche`, the whole mailbox, by rank and by date), beside
// `kelvo_notmuchzeit` as a process of its own on the same mails (count and first 50, unsorted and
// newest first, the same prefix), in alternating pairs with six busy loops beside, the load
// printed per row. Each side of a pair is the median of its rounds; a row gives our time over
// notmuch's per pair (lines: by rank ≤ 1 ×, by date ≤ 0.5 ×) and both hit counts (`notmuch count`).
// Last the index built anew on an existing store: the folder the program caught up, without its
// index file (volltext.db), then the program's start and its back-fill until every mail is found.
//
//   node bench/volltextsuche.mjs <kelvo> <kelvo_imapablage> <kelvo_notmuchzeit>
//
// KELVO_BENCH_MAIL_NACHRICHTEN (100000), KELVO_BENCH_ORDNER (where the filled folder is kept);
// KELVO_BENCH_VORHER=<kelvo> runs an earlier build in the same pairs, on a copy of the folder of its
// own (each build catches its copy up to its schema version at its start).
import { execFile, execFileSync } from 'node:child_process';
import { cpSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Programm, lastStarten, lastText, median, warteBis, warten, cpuSekunden } from './nutzerweg.mjs';

const [kelvo, imapablage, notmuchzeit] = process.argv.slice(2);
const ANZAHL = Number(process.env.KELVO_BENCH_MAIL_NACHRICHTEN ?? 100_000);
// Prefixes that start many words of the vocabulary ("pro" some 57,000 mails of 100,000, "ver" 99,000), a whole word, and senders' names (also in
// Cc) by date.
const SUCHEN = [
  { text: 'pro', datum: true, rang: true },
  { text: 'ver', datum: true, rang: true },
  { text: 'Rechnung', datum: true, rang: true },
  { text: 'Schäfer', datum: true, rang: false },
  { text: 'Müller', datum: true, rang: false },
];
// KELVO_BENCH_SUCHEN=pro,Müller runs only the rows of those texts; KELVO_BENCH_UMBAU=0 leaves the
// rebuild out.
const nur = process.env.KELVO_BENCH_SUCHEN?.split(',');
const ZEILEN = nur ? SUCHEN.filter((s) => nur.includes(s.text)) : SUCHEN;
const RUNDEN = 20;
const PAARE = Number(process.env.KELVO_BENCH_PAARE ?? 5);
const f = (x) => (x >= 100 ? x.toFixed(0) : x.toFixed(1));

// Until the process has used no processor time for two seconds (its one-time work done). Part
// of that work starts only after the program's first answer, and the page asks `status` at once:
// so does this, before the wait (else the first pair's searches ran beside that work).
async function ruhig(p) {
  await p.befehl('status');
  const pid = p.pid;
  let vorher = cpuSekunden(pid);
  let seit = performance.now();
  await warteBis(async () => {
    await warten(250);
    const jetzt = cpuSekunden(pid);
    if (jetzt - vorher > 0.02) {
      vorher = jetzt;
      seit = performance.now();
      return false;
    }
    return performance.now() - seit > 2_000;
  }, 'ruhiger Prozess', { ms: 1_800_000, takt: 0 });
}

const ablage = join(process.env.KELVO_BENCH_ORDNER ?? tmpdir(), 'kelvo-bench-wortschatz', String(ANZAHL));
execFileSync(imapablage, [ablage, String(ANZAHL)], {
  stdio: ['ignore', 'inherit', 'inherit'], env: { ...process.env, KELVO_BENCH_WORTSCHATZ: '1' },
});
const nmKonfig = join(ablage, 'notmuch-config');
const vorher = process.env.KELVO_BENCH_VORHER;
// A copy of the data folder `von` in `ziel`, without its index file when `ohneIndex`.
function ablageKopieren(von, ziel, ohneIndex) {
  rmSync(join(ziel, 'TARVEX'), { recursive: true, force: true });
  cpSync(join(von, 'TARVEX'), join(ziel, 'TARVEX'), { recursive: true });
  if (ohneIndex) for (const e of ['', '-wal', '-shm']) rmSync(join(ziel, 'TARVEX', `volltext.db${e}`), { force: true });
}
const ordner = mkdtempSync(join(process.env.KELVO_BENCH_ORDNER ?? tmpdir(), 'kelvo-volltext-'));
const ordnerVorher = join(ordner, 'vorher');
const last = lastStarten();
let k, kv;
// A program that ends during the row says why.
const bewacht = (p) => p.prozess.once('exit', (c, sig) => {
  if (!p.beendet) console.error(`kelvo endete mit ${c ?? sig}:\n${p.fehlerausgabe.slice(-4000)}`);
});
try {
  ablageKopieren(ablage, ordner, false);
  k = await Programm.starten(kelvo, { datenordner: ordner });
  bewacht(k);
  await ruhig(k);
  if (vorher) {
    ablageKopieren(ablage, ordnerVorher, false);
    kv = await Programm.starten(vorher, { datenordner: ordnerVorher });
    bewacht(kv);
    await ruhig(kv);
  }
  console.log(`Volltextsuche, ${ANZAHL.toLocaleString('de-DE')} Mails mit Wortschatz, ${last.anzahl} × yes daneben (${lastText()})`);
  // A kept connection the program closed while notmuch ran fails before the request is out:
  // sent once more on a new one.
  const gesendet = async (p, name, argumente) => {
    try {
      return await p.gemessen(name, argumente);
    } catch (e) {
      if (!['EPIPE', 'ECONNRESET', 'UND_ERR_SOCKET'].includes(e?.cause?.code)) throw e;
      return p.gemessen(name, argumente);
    }
  };
  const unsere = async (query, nachDatum, p = k) => {
    const zeiten = [];
    let gesamt = 0;
    for (let i = 0; i <= RUNDEN; ++i) {
      const { ms, wert } = await gesendet(p, 'suche', { query, bereich: 'postfach', nachDatum });
      if (i > 0) zeiten.push(ms);
      gesamt = wert.gesamt;
    }
    return { ms: median(zeiten), gesamt };
  };
  // The anchors run beside an event loop that goes on: a call of minutes that blocked it left
  // the program's closes of the kept connections unseen, and the next command went out on one.
  const ausgabe = (befehl, argumente, optionen = {}) => new Promise((fertig, scheitern) => {
    execFile(befehl, argumente, { encoding: 'utf8', maxBuffer: 1 << 24, ...optionen },
      (fehler, aus) => (fehler ? scheitern(fehler) : fertig(aus)));
  });
  const notmuch = async (query, nachDatum) => {
    const [, unsortiert, neueste] = (await ausgabe(notmuchzeit, [nmKonfig, String(RUNDEN), `${query}*`]))
      .trim().split('\t').map(Number);
    return nachDatum ? neueste : unsortiert;
  };
  for (const s of ZEILEN) {
    const nmZahl = Number((await ausgabe('notmuch', ['count', `${s.text}*`],
      { env: { ...process.env, NOTMUCH_CONFIG: nmKonfig } })).trim());
    for (const nachDatum of [false, true]) {
      if (nachDatum ? !s.datum : !s.rang) continue;
      const paare = [];
      const lasten = [];
      const alt = [];
      let gesamt = 0, gesamtAlt = 0;
      for (let p = 0; p < PAARE; ++p) {
        let wir, sie, davor;
        if (p % 2 === 0) {
          wir = await unsere(s.text, nachDatum);
          if (kv) davor = await unsere(s.text, nachDatum, kv);
          sie = await notmuch(s.text, nachDatum);
        } else {
          sie = await notmuch(s.text, nachDatum);
          if (kv) davor = await unsere(s.text, nachDatum, kv);
          wir = await unsere(s.text, nachDatum);
        }
        gesamt = wir.gesamt;
        if (davor) { alt.push(davor.ms / sie); gesamtAlt = davor.gesamt; }
        paare.push([wir.ms, sie]);
        lasten.push(lastText().replace('Last ', ''));
      }
      const q = paare.map(([a, b]) => a / b);
      const davorText = kv ? `; die Build davor ${median(alt).toFixed(2)} × (Paare ${alt.map((x) => x.toFixed(2)).join(', ')}), ` +
        `Treffer ${gesamtAlt.toLocaleString('de-DE')}` : '';
      console.log(`„${s.text}“ ${nachDatum ? 'nach Datum (neueste zuerst)' : 'nach Rang (libnotmuch unsortiert)'}: ` +
        `wir ${f(median(paare.map((x) => x[0])))} ms, libnotmuch ${f(median(paare.map((x) => x[1])))} ms: ` +
        `${median(q).toFixed(2)} × (Paare ${q.map((x) => x.toFixed(2)).join(', ')}; Ziel ≤ ${nachDatum ? '0,5' : '1'} ×); ` +
        `Treffer wir ${gesamt.toLocaleString('de-DE')}, notmuch ${nmZahl.toLocaleString('de-DE')}${davorText}; Last ${lasten.join(' | ')}`);
    }
  }
  for (const p of [k, kv]) if (p) { p.beendet = true; await p.beenden(); }
  k = kv = undefined;

  // The folder this build caught up, without its index file, then the start that builds it
  // anew and the back-fill until every mail is found.
  if (process.env.KELVO_BENCH_UMBAU !== '0') {
    const ordnerUmbau = join(ordner, 'umbau');
    ablageKopieren(ordner, ordnerUmbau, true);
    const t0 = performance.now();
    k = await Programm.starten(kelvo, { datenordner: ordnerUmbau });
    const adresse = performance.now() - t0;
    const erste = await k.gemessen('status');
    const bisErste = performance.now() - t0;
    const offenAnfang = erste.wert.volltextOffen;
    await warteBis(async () => (await k.befehl('status')).volltextOffen === 0, 'Nachtrag', { ms: 1_800_000, takt: 200 });
    const fertig = performance.now() - t0;
    const treffer = (await k.befehl('suche', { query: 'Schäfer', bereich: 'postfach', nachDatum: true })).gesamt;
    console.log(`Umbau des Volltextindex eines bestehenden Speichers (${ANZAHL.toLocaleString('de-DE')} Mails): Adresse nach ${f(adresse)} ms, ` +
      `erste Antwort nach ${f(bisErste)} ms (${offenAnfang.toLocaleString('de-DE')} warten auf den Nachtrag), alle gefunden nach ` +
      `${(fertig / 1000).toFixed(1)} s; „Schäfer“ danach ${treffer.toLocaleString('de-DE')} Treffer (${lastText()})`);
  }
} finally {
  for (const p of [k, kv]) if (p) { p.beendet = true; await p.beenden(); }
  await last.beenden();
  rmSync(ordner, { recursive: true, force: true });
}
