// Arriving mail during the first sync on the user's road (started by kelvo_bench_nutzerweg,
// bench/nutzerweg.hpp): kelvo of the bench build as its own process on a fresh data folder, the
// main window's rhythm beside it, the account connected 5 s after the spawn; the first sync timed
// from the connect until the mail list counts every mail the server holds and `suche` finds the
// last generated one, once with a mail delivered at the server every 500 ms (doveadm save) from the
// connect until the list counts as many as the server held at the connect, and once without, the
// pairs alternated (KELVO_BENCH_MAIL_PAARE, default 3). The deliveries stop there so that the end
// is a fixed count: each delivery the program lists later than the next one starts kept it moving
// (one run at load ~98 never ended). A delivery that failed or is still under way is not counted
// (a failed one is printed); a delivered mail not listed within a minute after that is printed as
// a fault, and the run ends without it.
// Mail delivered in earlier runs stays at the server and counts in every later run. Each delivered mail's time until `suche` finds it by its subject's own word. Busy loops beside,
// load printed. KELVO_BENCH_VORHER=<kelvo> runs an earlier build's pair (with and without) in
// each pair too, its order swapped likewise. KELVO_BENCH_AUFZEICHNEN=1 keeps the data folder of
// each run with deliveries (its `leistung.log`; printed path). The processor time of the
// server's imap processes in each run (from /proc, sampled every 200 ms): all of them, the
// busiest one (the pass's session), and each one's, busiest first (the watch's IDLE session next).
// KELVO_BENCH_MBSYNC=1 runs `mbsync -a` into an empty maildir in each pair too, once with the same
// deliveries from its start until its end and once without (order swapped likewise): what the
// arrivals cost the server and a client that is not ours.
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { Hauptfenster, Programm, abwechselnd, ausfuehren, lastStarten, lastText, median, warteBis, warten } from './nutzerweg.mjs';

const programm = process.env.KELVO_PROGRAMM;
const n = Number(process.env.KELVO_NACHRICHTEN);
const argumente = JSON.parse(process.env.KELVO_VERBINDEN);
const PAARE = Number(process.env.KELVO_BENCH_MAIL_PAARE ?? 3);
const VORHER = process.env.KELVO_BENCH_VORHER;
const MBSYNC = process.env.KELVO_BENCH_MBSYNC === '1';
const TAKT_MS = 500;
const f = (x) => x.toFixed(0);

// Mail delivered in this bench's runs so far (it stays at the server), and the words' numbers.
let geliefert = 0;
let nummer = 0;

// The bench's Dovecot: the master process whose command line names the configuration doveadm
// is given.
function dovecotPid() {
  const konfiguration = /-c '([^']+)'/.exec(process.env.KELVO_DOVEADM ?? '')?.[1];
  for (const pid of readdirSync('/proc').filter((x) => /^\d+$/.test(x))) {
    try {
      const teile = readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0');
      if (teile[0].endsWith('dovecot') && teile.includes(konfiguration)) return pid;
    } catch { /* ended meanwhile */ }
  }
  throw new Error(`kein Dovecot mit ${konfiguration}`);
}

// The processor seconds of each imap process of the server, sampled until `beenden()`; a
// process that ended counts with its last sample, one running at the start from there.
function serverzeit(meister) {
  const anfang = new Map();
  const zuletzt = new Map();
  const lesen = () => {
    const jetzt = new Map();
    for (const pid of readdirSync('/proc').filter((x) => /^\d+$/.test(x))) {
      try {
        const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
        const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
        const felder = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
        if (name === 'imap' && felder[1] === meister) jetzt.set(pid, (Number(felder[11]) + Number(felder[12])) / 100);
      } catch { /* ended meanwhile */ }
    }
    return jetzt;
  };
  for (const [pid, s] of lesen()) anfang.set(pid, s);
  const takt = setInterval(() => { for (const [pid, s] of lesen()) zuletzt.set(pid, s); }, 200);
  return {
    beenden() {
      clearInterval(takt);
      for (const [pid, s] of lesen()) zuletzt.set(pid, s);
      const je = [...zuletzt].map(([pid, s]) => s - (anfang.get(pid) ?? 0));
      return { summe: je.reduce((a, b) => a + b, 0), groesste: Math.max(0, ...je), je: je.sort((a, b) => b - a) };
    },
  };
}
// One mail into INBOX at the server, with a word of its own in the subject.
function zustellen(wort) {
  const text = `From: Ankunft <ankunft@kelvo.test>\r\nTo: Bench <bench@kelvo.test>\r\nSubject: Neu ${wort}\r\n` +
    `Message-ID: <${wort}@kelvo.test>\r\nDate: ${new Date().toUTCString()}\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n` +
    `Eine neue Nachricht ${wort}.\r\n`;
  return new Promise((fertig, scheitern) => {
    const p = spawn('sh', ['-c', `${process.env.KELVO_DOVEADM} save -u ${process.env.KELVO_BENUTZER} -m INBOX`], { stdio: ['pipe', 'ignore', 'inherit'] });
    p.once('exit', (c) => (c === 0 ? fertig() : scheitern(new Error(`doveadm save endete mit ${c}`))));
    p.stdin.end(text);
  });
}

// As bench/erster_abgleich.mjs before each mbsync run: the maildir's removal written out first.
const platteRuhen = () => execFileSync('sync');

// mbsync as a user runs it, into an empty maildir, with a mail delivered every half second from
// its start until it ends, or without.
async function mbsyncLauf(mitAnkuenften) {
  rmSync(process.env.KELVO_MAILDIR, { recursive: true, force: true });
  mkdirSync(process.env.KELVO_MAILDIR, { recursive: true });
  platteRuhen();
  const server = serverzeit(dovecotPid());
  let aus = false;
  let imFlug = null;
  let zugestellt = 0;
  const liefern = (async () => {
    while (mitAnkuenften && !aus) {
      imFlug = zustellen(`ankunft${++nummer}x`).then(() => { geliefert += 1; zugestellt += 1; }, () => {});
      await imFlug;
      await warten(TAKT_MS);
    }
  })();
  try {
    const r = await ausfuehren('mbsync', ['-q', '-c', process.env.KELVO_MBSYNCRC, '-a']);
    const imap = server.beenden();
    console.log(`  Lauf mbsync -a, ${mitAnkuenften ? `mit Ankünften (${zugestellt} zugestellt)` : 'ohne'}: ${f(r.ms)} ms; imap ${imap.summe.toFixed(2)} s; ${lastText()}`);
    return { ms: r.ms, cpu: r.cpu, imap, zugestellt };
  } finally {
    aus = true;
    await liefern;
    await imFlug;
  }
}

const suchen = (k, wort) => k.befehl('suche', { query: wort, bereich: 'alles', konto: null, ordner: null, vonMs: null, bisMs: null,
  nurAnhang: null, vonAdresse: null, nurBetreff: null, nachDatum: null });

async function lauf(mitAnkuenften, welches = programm) {
  const k = await Programm.starten(welches);
  const fenster = new Hauptfenster(k);
  const ankuenfte = [];
  let aus = false;
  let genugGeliefert = false;
  let imFlug = null;
  const zuvor = geliefert;
  // Set once the looks for the delivered mails have had their minute after the pass.
  let genug = false;
  try {
    await warten(Math.max(0, 5_000 - (performance.now() - k.gestartet)));
    const cpu0 = k.cpu();
    const server = serverzeit(dovecotPid());
    const t0 = performance.now();
    await fenster.imapVerbinden(argumente);
    // Deliveries every half second, and a look for each delivered mail until it is found.
    const liefern = (async () => {
      while (mitAnkuenften && !aus && !genugGeliefert) {
        const wort = `ankunft${++nummer}x`;
        // Looked for from its delivery's start: one still being delivered when the pass ended
        // was never looked for once the looks had found all before it, and counted as not found.
        const a = { wort, ab: performance.now(), gefunden: null, gescheitert: null };
        ankuenfte.push(a);
        imFlug = zustellen(wort).then(() => { geliefert += 1; }, (e) => { a.gescheitert = e.message; });
        await imFlug;
        await warten(TAKT_MS);
      }
    })();
    const finden = (async () => {
      const offen = () => ankuenfte.filter((x) => x.gefunden === null && x.gescheitert === null);
      while (!genug && (!aus || offen().length > 0)) {
        for (const a of offen()) {
          if (genug) break;
          const r = await suchen(k, a.wort);
          if (r.treffer.some((t) => t.subject.includes(a.wort))) a.gefunden = performance.now() - a.ab;
        }
        await warten(100);
      }
    })();
    const letzte = String(n - 1);
    const gezaehlt = async () => (await k.befehl('status')).messageCount;
    await warteBis(async () => (await gezaehlt()) >= n + zuvor, 'so viele gelistet, wie der Server beim Verbinden hielt', { takt: 100 });
    genugGeliefert = true;
    // Every mail delivered meanwhile too (one still being delivered is only looked for); one the
    // program never lists is a fault, not a hang.
    const alle = n + geliefert;
    let nieGelistet = 0;
    await warteBis(async () => (await gezaehlt()) >= alle, 'jede Mail gelistet', { takt: 100, ms: 60_000 })
      .catch(async () => { nieGelistet = alle - (await gezaehlt()); });
    await warteBis(async () => (await suchen(k, letzte)).treffer.some((t) => t.subject.split(' ').includes(letzte)),
      'die Suche findet die letzte Mail', { takt: 100 });
    const ms = performance.now() - t0;
    const cpu = k.cpu() - cpu0;
    const imap = server.beenden();
    aus = true;
    await liefern;
    await imFlug;
    await Promise.race([finden, warten(60_000)]);
    // A search still running ends before the program does (a mail not found stays null).
    genug = true;
    await finden;
    const g = ankuenfte.filter((a) => a.gefunden !== null).map((a) => a.gefunden);
    // Each run as it ends: a series cut short keeps what it measured.
    console.log(`  Lauf ${welches === programm ? 'dieser Build' : welches}, ${mitAnkuenften ? 'mit' : 'ohne'} Ankünfte(n): ${f(ms)} ms` +
      (mitAnkuenften ? `, ${ankuenfte.length} geliefert, ${g.length} gefunden, Median ${f(median(g))} ms, längstes ${f(Math.max(...g))} ms` : '') +
      `; imap ${imap.summe.toFixed(2)} s (${imap.je.map((x) => x.toFixed(2)).join('/')}); ${lastText()}`);
    return {
      ms, cpu, imap, nieGelistet, last: lastText(),
      gefunden: ankuenfte.filter((a) => a.gescheitert === null).map((a) => a.gefunden),
      gescheitert: ankuenfte.filter((a) => a.gescheitert !== null).map((a) => a.gescheitert),
    };
  } finally {
    aus = true;
    genug = true;
    fenster.beenden();
    const behalten = process.env.KELVO_BENCH_AUFZEICHNEN === '1' && mitAnkuenften;
    if (behalten) console.log(`  Ordner behalten: ${k.ordner}`);
    await k.beenden({ behalten });
  }
}

const last = lastStarten();
try {
  console.log(`\n== Ankünfte während des ersten Abgleichs über die Brücke, ${n} Mails, eine alle ${TAKT_MS} ms, ` +
    `${PAARE} Paare in wechselnder Reihenfolge, ${last.anzahl} × yes daneben`);
  const vorher = [];
  const mbsync = [];
  const p = await abwechselnd(PAARE, async (i) => {
    if (MBSYNC) {
      const m = i % 2 === 0 ? [await mbsyncLauf(true), await mbsyncLauf(false)] : [await mbsyncLauf(false), await mbsyncLauf(true)];
      mbsync.push(i % 2 === 0 ? m : [m[1], m[0]]);
    }
    // The earlier build's pair in the same minutes, first every other pair.
    const davor = async () => {
      const v = i % 2 === 0 ? [await lauf(true, VORHER), await lauf(false, VORHER)] : [await lauf(false, VORHER), await lauf(true, VORHER)];
      vorher.push(i % 2 === 0 ? v : [v[1], v[0]]);
    };
    if (VORHER && i % 2 === 0) await davor();
    const r = await lauf(true);
    if (VORHER && i % 2 === 1) await davor();
    return r;
  }, () => lauf(false));
  const zeile = (wir, sie, name) => {
    const faktor = wir.map((w, i) => w.ms / sie[i].ms);
    console.log(`${name}: mit Ankünften ${f(median(wir.map((w) => w.ms)))} ms (${f(Math.min(...wir.map((w) => w.ms)))}–` +
      `${f(Math.max(...wir.map((w) => w.ms)))}), ohne ${f(median(sie.map((s) => s.ms)))} ms (${f(Math.min(...sie.map((s) => s.ms)))}–` +
      `${f(Math.max(...sie.map((s) => s.ms)))}): Faktor ${median(faktor).toFixed(2)} (Paare ${faktor.map((x) => x.toFixed(2)).join(', ')}); ` +
      `Prozessorzeit mit ${(median(wir.map((w) => w.cpu))).toFixed(2)} s, ohne ${(median(sie.map((x) => x.cpu))).toFixed(2)} s ` +
      `(Paare ${wir.map((w, i) => (w.cpu / sie[i].cpu).toFixed(2)).join(', ')}); Dovecots imap-Prozesse mit ` +
      `${wir.map((w) => `${w.imap.summe.toFixed(2)} s (der größte ${w.imap.groesste.toFixed(2)})`).join(', ')}, ohne ` +
      `${sie.map((x) => `${x.imap.summe.toFixed(2)} s (${x.imap.groesste.toFixed(2)})`).join(', ')}`);
    for (const w of wir) {
      const g = w.gefunden.filter((x) => x !== null);
      console.log(`  ${w.gefunden.length} geliefert, ${g.length} gefunden: bis gefunden Median ${f(median(g))} ms, längstes ` +
        `${f(Math.max(...g))} ms; imap-Prozesse je ${w.imap.je.map((x) => x.toFixed(2)).join(', ')} s`);
      if (w.nieGelistet > 0) console.log(`  FEHLER: ${w.nieGelistet} gelieferte Mails eine Minute danach nicht gelistet (der Lauf endete ohne sie)`);
      if (w.gescheitert.length > 0) console.log(`  ${w.gescheitert.length} Zustellungen gescheitert: ${[...new Set(w.gescheitert)].join('; ')}`);
    }
  };
  zeile(p.wir, p.sie, 'erster Abgleich');
  if (VORHER) zeile(vorher.map((v) => v[0]), vorher.map((v) => v[1]), `der Build davor (${VORHER}) in denselben Paaren`);
  if (MBSYNC) {
    const mit = mbsync.map((m) => m[0]), ohne = mbsync.map((m) => m[1]);
    const faktor = mit.map((m, i) => m.ms / ohne[i].ms);
    console.log(`mbsync -a in denselben Paaren: mit Ankünften ${f(median(mit.map((m) => m.ms)))} ms (${mit.map((m) => f(m.ms)).join(', ')}; ` +
      `${mit.map((m) => m.zugestellt).join('/')} zugestellt), ohne ${f(median(ohne.map((m) => m.ms)))} ms (${ohne.map((m) => f(m.ms)).join(', ')}): ` +
      `Faktor ${median(faktor).toFixed(2)} (Paare ${faktor.map((x) => x.toFixed(2)).join(', ')}); Prozessorzeit mit ` +
      `${median(mit.map((m) => m.cpu)).toFixed(2)} s, ohne ${median(ohne.map((m) => m.cpu)).toFixed(2)} s; Dovecots imap-Prozesse mit ` +
      `${mit.map((m) => `${m.imap.summe.toFixed(2)} s (der größte ${m.imap.groesste.toFixed(2)})`).join(', ')}, ohne ` +
      `${ohne.map((m) => `${m.imap.summe.toFixed(2)} s`).join(', ')}`);
  }
  console.log(`  ohne Ankünfte imap-Prozesse je ${p.sie.map((x) => x.imap.je.map((y) => y.toFixed(2)).join('/')).join(' · ')} s`);
  console.log(`  ${[...p.wir, ...p.sie].map((x) => x.last).join(' · ')}`);
} finally {
  await last.beenden();
}
