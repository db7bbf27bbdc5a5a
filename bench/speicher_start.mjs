// Memory and start of kelvo in both modes, beside notmuch:
//   1. start to first answer, min/median/max over 5 starts: browser mode from the spawn to the
//      first command answered through the bridge, started in this harness's session and in one
//      of its own; desktop mode (on a private Xvfb) from the
//      spawn until the main window is viewable (xwininfo), which no command answers before;
//   2. the resident size of the kelvo process (VmRSS now with its file pages split into the
//      program's and its libraries', VmHWM its peak) with an empty store
//      after the first answer, and on the data folder of a first IMAP pass of 100,000 mails
//      (kelvo_imapablage: Dovecot, the application's pass, the index drain) at the first answer,
//      after paging through all of them (1,000 a page) and ten searches, and again once the
//      process is idle; desktop mode after the window's first page (WebKit's own processes are
//      counted apart);
//   3. notmuch's peak (GNU time's maximum resident size) for the same paging and searches on
//      the same 100,000 mails (kelvo_imapablage's maildir beside the data folder);
//   4. full-text searches through the bridge by rank and by date beside libnotmuch unsorted and
//      newest first in a process of its own (kelvo_notmuchzeit) on the same mails, in alternating
//      pairs (the median of each side's rounds, then the median of the pairs' ratios).
// The filled folder is kept under KELVO_BENCH_ORDNER (else /tmp/kelvo-bench-imapablage) and
// reused; each run works on a copy of its data folder.
// Targets: browser mode at most 40 MiB empty and 3 × notmuch at 100,000; start at most 100 ms.
//   node bench/speicher_start.mjs <kelvo> <kelvo_imapablage> <kelvo_notmuchzeit>
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { cpSync, mkdtempSync, readFileSync, realpathSync, rmSync, readdirSync } from 'node:fs';
import { tmpdir, loadavg } from 'node:os';
import { join } from 'node:path';
import { browserStarten, ende, fensterSichtbar, nachEinemEnde, ruhig, sitzungsbus, umgebung, warten, xvfb } from './startumgebung.mjs';

const [programm, imapablage, notmuchzeit] = process.argv.slice(2);
const ANZAHL = 100_000;
const STARTS = 5;
const WOERTER = ['Rechnung', 'Angebot', 'Termin', 'Projekt', 'Bericht', 'Meeting', 'invoice', 'Vertrag', 'Lieferung', 'Frage'];
// Searches timed by rank and by date: a common word, a sender's name, a prefix.
const SUCHEN = ['Rechnung', 'Müller', 'Rech'];
const SUCHRUNDEN = 20;
const SUCHPAARE = 5;
const f = (x) => x.toFixed(1);
const median = (werte) => [...werte].sort((a, b) => a - b)[Math.floor(werte.length / 2)];
const mib = (kib) => kib / 1024;

function status(pid) {
  const text = readFileSync(`/proc/${pid}/status`, 'utf8');
  const feld = (n) => Number(new RegExp(`^${n}:\\s+(\\d+) kB`, 'm').exec(text)?.[1] ?? 0);
  return { rss: feld('VmRSS'), hwm: feld('VmHWM'), anon: feld('RssAnon'), datei: feld('RssFile') };
}

// The resident file pages of the program itself and of its libraries, from smaps.
function dateiseiten(pid) {
  const programmpfad = realpathSync(programm);
  let eigen = 0, fremd = 0, pfad = '';
  for (const zeile of readFileSync(`/proc/${pid}/smaps`, 'utf8').split('\n')) {
    const kopf = /^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \d+\s*(.*)$/.exec(zeile);
    if (kopf) { pfad = kopf[1]; continue; }
    const m = /^(Rss|Anonymous):\s+(\d+) kB/.exec(zeile);
    if (!m || !pfad.startsWith('/')) continue;
    const kib = m[1] === 'Rss' ? Number(m[2]) : -Number(m[2]);
    if (pfad === programmpfad) eigen += kib;
    else fremd += kib;
  }
  return `Programm ${f(mib(eigen))}, Bibliotheken ${f(mib(fremd))}`;
}

function bibliotheken(pid) {
  const namen = new Set();
  for (const zeile of readFileSync(`/proc/${pid}/maps`, 'utf8').split('\n')) {
    const m = /\s(\/\S+\.so[.\d]*)$/.exec(zeile);
    if (m) namen.add(m[1]);
  }
  return namen.size;
}

// The resident size of kelvo's WebKit processes (children whose name starts with WebKit).
function webkitKib(pid) {
  let summe = 0;
  for (const p of readdirSync('/proc').filter((n) => /^\d+$/.test(n))) {
    try {
      const stat = readFileSync(`/proc/${p}/stat`, 'utf8');
      const eltern = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (eltern === pid && /WebKit/.test(readFileSync(`/proc/${p}/comm`, 'utf8'))) summe += status(p).rss;
    } catch { /* gone meanwhile */ }
  }
  return summe;
}

// Browser mode: the address line, then one command.
// `eigen`: in a session of its own, as a desktop's launcher starts a program in a group of its
// own; else in this harness's, whose threads then share the kernel's fair share with it.
const browserStart = (appdata, eigen = false) => browserStarten(programm, appdata, eigen ? ['setsid'] : []);

// Desktop mode on `anzeige`: until the main window is viewable (a hang fails with its stacks).
async function desktopStart(appdata, anzeige) {
  const u = umgebung(appdata, { DISPLAY: anzeige });
  delete u.TARVEX_OBERFLAECHE;
  const t0 = performance.now();
  const prozess = spawn(programm, [], { env: u, stdio: 'ignore' });
  await fensterSichtbar(prozess, anzeige);
  return { ms: performance.now() - t0, prozess };
}

function zusammenfassung(zeiten) {
  const s = [...zeiten].sort((a, b) => a - b);
  return `min ${f(s[0])} / Median ${f(s[Math.floor(s.length / 2)])} / max ${f(s[s.length - 1])} ms`;
}

async function starten(art, appdata, anzeige) {
  const zeiten = [];
  let zuletzt;
  for (let i = 0; i < STARTS; ++i) {
    await nachEinemEnde();
    const s = art === 'desktop' ? await desktopStart(appdata, anzeige) : await browserStart(appdata, art === 'eigen');
    zeiten.push(s.ms);
    if (i < STARTS - 1) await ende(s.prozess);
    else zuletzt = s;
  }
  return { zeiten, ...zuletzt };
}

function notmuchSpitze(konfiguration) {
  // One process pages through all and searches, as the program does in one.
  const skript = [];
  for (let o = 0; o < ANZAHL; o += 1000) skript.push(`notmuch search --output=messages --sort=newest-first --offset=${o} --limit=1000 '*' >/dev/null`);
  for (const w of WOERTER) skript.push(`notmuch count ${w} >/dev/null; notmuch search --output=messages --limit=50 ${w} >/dev/null`);
  let spitze = 0;
  // Each notmuch call is a process of its own: the peak is the largest of them.
  for (const zeile of skript) {
    const r = spawnSync('/usr/bin/time', ['-f', '%M', 'sh', '-c', zeile], { env: { ...process.env, NOTMUCH_CONFIG: konfiguration }, encoding: 'utf8' });
    const kib = Number(r.stderr.trim().split('\n').pop());
    if (Number.isFinite(kib)) spitze = Math.max(spitze, kib);
  }
  return spitze;
}

console.log(`Speicher und Start (Last ${loadavg().map((x) => x.toFixed(2)).join(' ')})`);
const ordner = mkdtempSync(join(tmpdir(), 'kelvo-bench-speicher-'));
const leer = join(ordner, 'leer');
const voll = join(ordner, 'voll');
let x, bus;
try {
  // Browser mode, empty store.
  let b = await starten('browser', leer);
  const bLeer = status(b.prozess.pid);
  console.log(`Browser, leerer Speicher: Start bis zur ersten Antwort ${zusammenfassung(b.zeiten)} (Ziel ≤ 100 ms); ` +
    `RSS ${f(mib(bLeer.rss))} MiB (anonym ${f(mib(bLeer.anon))}, Dateien ${f(mib(bLeer.datei))}: ${dateiseiten(b.prozess.pid)}), Spitze ${f(mib(bLeer.hwm))} MiB (Ziel ≤ 40 MiB); ${bibliotheken(b.prozess.pid)} Bibliotheken`);
  await ende(b.prozess);
  const eigenLeer = await starten('eigen', leer);
  await ende(eigenLeer.prozess);
  console.log(`  in einer eigenen Sitzung: ${zusammenfassung(eigenLeer.zeiten)}`);

  // Browser mode, 100,000 mails a first IMAP pass stored: paged through and searched.
  const ablage = join(process.env.KELVO_BENCH_ORDNER ?? join(tmpdir(), 'kelvo-bench-imapablage'), String(ANZAHL));
  execFileSync(imapablage, [ablage, String(ANZAHL)], { stdio: ['ignore', 'inherit', 'inherit'] });
  cpSync(join(ablage, 'TARVEX'), join(voll, 'TARVEX'), { recursive: true });
  // One start does the one-time work on new mail (as after a first sync) until the process is
  // idle, so that the measured starts page and search a store that is caught up, as notmuch's.
  b = await browserStart(voll);
  await ruhig(b.prozess.pid);
  const z = JSON.parse(await b.befehl('status', {}));
  await ende(b.prozess);
  const eigenVoll = await starten('eigen', voll);
  await ende(eigenVoll.prozess);
  b = await starten('browser', voll);
  const bErste = status(b.prozess.pid);
  const erstDateien = dateiseiten(b.prozess.pid);
  await ruhig(b.prozess.pid);
  for (let o = 0; o < ANZAHL; o += 1000) await b.befehl('messages_page', { folder: 'INBOX', account: null, offset: o, limit: 1000 });
  for (const w of WOERTER) await b.befehl('suche', { query: w, bereich: 'postfach' });
  const bVoll = status(b.prozess.pid);
  console.log(`Browser, ${ANZAHL.toLocaleString('de-DE')} Mails aus dem IMAP-Abgleich (${z.indexedDocuments} Volltextdokumente): Start ${zusammenfassung(b.zeiten)}; ` +
    `bei der ersten Antwort RSS ${f(mib(bErste.rss))} MiB (anonym ${f(mib(bErste.anon))}, Dateien ${f(mib(bErste.datei))}: ${erstDateien}); nach Blättern und Suchen ` +
    `RSS ${f(mib(bVoll.rss))} MiB (anonym ${f(mib(bVoll.anon))}, Dateien ${f(mib(bVoll.datei))}: ${dateiseiten(b.prozess.pid)}), Spitze ${f(mib(bVoll.hwm))} MiB`);
  console.log(`  Start in einer eigenen Sitzung: ${zusammenfassung(eigenVoll.zeiten)}`);
  // What stays once the process is idle again (freed heap given back after the work).
  await ruhig(b.prozess.pid);
  const bRuhig = status(b.prozess.pid);
  console.log(`  danach ruhig: RSS ${f(mib(bRuhig.rss))} MiB (anonym ${f(mib(bRuhig.anon))}, Dateien ${f(mib(bRuhig.datei))})`);
  // Full text through the bridge, by rank and by date, beside libnotmuch in its own process on
  // the same mails (count and first 50; our search takes a word as its prefix, notmuch is given
  // the same prefix).
  const zeitenBruecke = async (query, nachDatum) => {
    const zeiten = [];
    for (let i = 0; i <= SUCHRUNDEN; ++i) {
      const t0 = performance.now();
      await b.befehl('suche', { query, bereich: 'postfach', nachDatum });
      if (i > 0) zeiten.push(performance.now() - t0);
    }
    return median(zeiten);
  };
  // In alternating pairs, each side's median of SUCHRUNDEN, so that both meet the same load.
  const nmZeit = (w, nachDatum) => {
    const [, unsortiert, neueste] = execFileSync(notmuchzeit,
      [join(ablage, 'notmuch-config'), String(SUCHRUNDEN), `${w}*`], { encoding: 'utf8' }).trim().split('\t').map(Number);
    return nachDatum ? neueste : unsortiert;
  };
  const paare = async (w, nachDatum) => {
    const liste = [];
    for (let k = 0; k < SUCHPAARE; ++k) liste.push([await zeitenBruecke(w, nachDatum), nmZeit(w, nachDatum)]);
    const q = liste.map(([a, n]) => a / n);
    return `${f(median(liste.map((x) => x[0])))} ms, libnotmuch ${nachDatum ? 'neueste zuerst' : 'unsortiert'} ` +
      `${f(median(liste.map((x) => x[1])))} ms: ${median(q).toFixed(2)} × (Paare ${Math.min(...q).toFixed(2)} bis ${Math.max(...q).toFixed(2)}; ` +
      `${liste.map(([a, n]) => `${f(a)}/${f(n)}`).join(', ')})`;
  };
  for (const w of SUCHEN) {
    const rang = await paare(w, false);
    const datum = await paare(w, true);
    console.log(`Volltext „${w}“ über die Brücke (${SUCHPAARE} Paare, Median von ${SUCHRUNDEN} je Seite, Last ${loadavg()[0].toFixed(1)}): ` +
      `nach Rang ${rang} (Ziel ≤ 1 ×); nach Datum ${datum} (Ziel ≤ 0,5 ×)`);
  }
  await ende(b.prozess);

  const nm = notmuchSpitze(join(ablage, 'notmuch-config'));
  console.log(`notmuch, dieselben ${ANZAHL.toLocaleString('de-DE')} Mails, dasselbe Blättern und Suchen: Spitze ${f(mib(nm))} MiB; ` +
    `Verhältnis Spitze ${f(mib(bVoll.hwm) / mib(nm))} × (Ziel ≤ 3 ×), ruhig ${f(mib(bRuhig.rss) / mib(nm))} ×`);

  // Desktop mode on a private X server.
  x = await xvfb();
  bus = await sitzungsbus();
  process.env.DBUS_SESSION_BUS_ADDRESS = bus.adresse;
  for (const [name, appdata] of [['leerer Speicher', leer], [`${ANZAHL.toLocaleString('de-DE')} Mails`, voll]]) {
    const d = await starten('desktop', appdata, x.anzeige);
    // The window's first page: settled once the resident size stays for a second.
    let vorher = -1;
    for (let i = 0; i < 60 && status(d.prozess.pid).rss !== vorher; ++i) {
      vorher = status(d.prozess.pid).rss;
      await warten(1000);
    }
    const s = status(d.prozess.pid);
    console.log(`Desktop, ${name}: Start bis das Fenster sichtbar ist ${zusammenfassung(d.zeiten)}; RSS ${f(mib(s.rss))} MiB, ` +
      `Spitze ${f(mib(s.hwm))} MiB, WebKit-Prozesse ${f(mib(webkitKib(d.prozess.pid)))} MiB; ${bibliotheken(d.prozess.pid)} Bibliotheken`);
    await ende(d.prozess);
  }
} finally {
  if (bus) await ende(bus.prozess);
  if (x) await ende(x.prozess);
  rmSync(ordner, { recursive: true, force: true });
}
