// Memory and the long answer on the interface's own paging, on the user's road: the bench
// build's kelvo as a process of its own in browser mode (nutzerweg.mjs) on a copy of the data
// folder of a first IMAP pass of 100,000 mails (kelvo_imapablage), caught up once beforehand,
// beside notmuch on the same mails as processes of its own, in alternating pairs with six busy
// loops beside:
//   - the peak resident size (VmHWM) after the first answer, the start's work until the process
//     is idle, paging through every mail as ui/src/mail/speicher.ts does for a list that held
//     them all (`seitenLaden`: pages of 10,000) and ten searches, beside notmuch's largest peak
//     (GNU time) for the same pages and searches (line: at most 3 ×);
//   - the 10,000-row answer through the bridge, timed at this client until it is read whole
//     (line: at most 100 ms), beside ten answers of 1,000 rows over the same rows, in turns.
//   - the interface's first page (1,000 rows, asked right after the first answer, as the list
//     opens) and the paging after it, with KELVO_BENCH_KALT=1 on a copy whose files the system
//     does not cache (each copied file synced and dropped from the file cache, that file only).
// KELVO_BENCH_VORHER=<kelvo> runs an earlier build in the same pairs; KELVO_BENCH_PAARE (3).
//   node bench/seitenspeicher.mjs <kelvo> <kelvo_imapablage>
import { execFileSync, spawnSync } from 'node:child_process';
import { cpSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Programm, lastStarten, lastText, median } from './nutzerweg.mjs';
import { ruhig } from './startumgebung.mjs';

const [programm, imapablage] = process.argv.slice(2);
const vorher = process.env.KELVO_BENCH_VORHER;
const ANZAHL = 100_000;
const SEITE = 10_000; // SEITE_HOECHSTENS of ui/src/mail/speicher.ts
const PAARE = Number(process.env.KELVO_BENCH_PAARE ?? 3);
const RUNDEN = 5;
const WOERTER = ['Rechnung', 'Angebot', 'Termin', 'Projekt', 'Bericht', 'Meeting', 'invoice', 'Vertrag', 'Lieferung', 'Frage'];
const KALT = process.env.KELVO_BENCH_KALT === '1';
const f = (x) => (x >= 100 ? x.toFixed(0) : x.toFixed(1));
const spanne = (l) => `${f(median(l))} (${f(Math.min(...l))}–${f(Math.max(...l))})`;

const ablage = join(process.env.KELVO_BENCH_ORDNER ?? join(tmpdir(), 'kelvo-bench-imapablage'), String(ANZAHL));
execFileSync(imapablage, [ablage, String(ANZAHL)], { stdio: ['ignore', 'inherit', 'inherit'] });
const ordner = mkdtempSync(join(process.env.KELVO_BENCH_ORDNER ?? tmpdir(), 'kelvo-seitenspeicher-'));
// Each build catches up a copy of its own: a file a build migrated opens only in builds of its
// schema version.
const eingeholt = (kelvo) => join(ordner, kelvo === vorher ? 'eingeholt-vorher' : 'eingeholt');

// One run of one build on a fresh copy of its caught-up folder.
async function kelvoLauf(kelvo, nr) {
  const daten = join(ordner, `lauf-${nr}`);
  cpSync(eingeholt(kelvo), daten, { recursive: true });
  if (KALT) ausDemCache(daten);
  const k = await Programm.starten(kelvo, { datenordner: daten });
  try {
    await k.befehl('status');
    // The list opens with the first 1,000 rows (MINDESTENS of ui/src/mail/speicher.ts).
    const erste = (await k.gemessen('messages_page', { folder: 'INBOX', account: null, offset: 0, limit: 1_000 })).ms;
    await ruhig(k.pid);
    // The interface's paging of a list that held every mail: pages of 10,000 until the total.
    const lang = [];
    let bytes = 0;
    for (let offset = 0; ; offset += SEITE) {
      const { ms, wert, bytes: b } = await k.gemessen('messages_page', { folder: 'INBOX', account: null, offset, limit: SEITE });
      lang.push(ms);
      bytes = Math.max(bytes, b);
      if (!wert.messages.length || offset + wert.messages.length >= wert.total) break;
    }
    for (const w of WOERTER) await k.befehl('suche', { query: w, bereich: 'postfach' });
    const { spitze } = k.speicher();
    // The long answer beside ten short ones over the same rows, in turns.
    const zehntausend = [], zehnMal = [];
    for (let r = 0; r < RUNDEN; ++r) {
      const offset = (r % 10) * SEITE;
      zehntausend.push((await k.gemessen('messages_page', { folder: 'INBOX', account: null, offset, limit: SEITE })).ms);
      let summe = 0;
      for (let i = 0; i < SEITE; i += 1_000)
        summe += (await k.gemessen('messages_page', { folder: 'INBOX', account: null, offset: offset + i, limit: 1_000 })).ms;
      zehnMal.push(summe);
    }
    await ruhig(k.pid);
    return { ms: spitze, spitze, ruhend: k.speicher().rss, erste, lang, zehntausend, zehnMal, bytes };
  } finally {
    await k.beenden();
    rmSync(daten, { recursive: true, force: true });
  }
}

// Every file below `ordner` written to the disk and dropped from the system's file cache: only
// these files' pages, so that other programs' caches stay as they are.
function ausDemCache(ordner) {
  for (const e of readdirSync(ordner, { withFileTypes: true, recursive: true }))
    if (e.isFile())
      execFileSync('dd', [`of=${join(e.parentPath ?? e.path, e.name)}`, 'oflag=nocache', 'conv=notrunc,fdatasync', 'count=0', 'status=none']);
}

// notmuch on the same mails: the same pages and searches, each call a process of its own.
function notmuchLauf() {
  const zeilen = [];
  for (let o = 0; o < ANZAHL; o += SEITE)
    zeilen.push(`notmuch search --output=messages --sort=newest-first --offset=${o} --limit=${SEITE} '*' >/dev/null`);
  for (const w of WOERTER) zeilen.push(`notmuch count ${w} >/dev/null; notmuch search --output=messages --limit=50 ${w} >/dev/null`);
  let spitze = 0;
  for (const z of zeilen) {
    const r = spawnSync('/usr/bin/time', ['-f', '%M', 'sh', '-c', z],
      { env: { ...process.env, NOTMUCH_CONFIG: join(ablage, 'notmuch-config') }, encoding: 'utf8' });
    const kib = Number(r.stderr.trim().split('\n').pop());
    if (Number.isFinite(kib)) spitze = Math.max(spitze, kib / 1024);
  }
  return { ms: spitze, spitze };
}

const last = lastStarten();
try {
  // The one-time work on new mail (as after a first sync) done once, so that every run pages
  // and searches a store that is caught up, as notmuch's.
  for (const kelvo of vorher ? [programm, vorher] : [programm]) {
    cpSync(join(ablage, 'TARVEX'), join(eingeholt(kelvo), 'TARVEX'), { recursive: true });
    const k = await Programm.starten(kelvo, { datenordner: eingeholt(kelvo) });
    await k.befehl('status');
    await ruhig(k.pid);
    await k.beenden();
  }
  const seiten = vorher ? [['wir', programm], ['vorher', vorher]] : [['wir', programm]];
  const ergebnisse = Object.fromEntries(seiten.map(([n]) => [n, []]));
  const notmuch = [];
  let nr = 0;
  for (let p = 0; p < PAARE; ++p) {
    const reihe = p % 2 === 0 ? [...seiten, ['notmuch']] : [['notmuch'], ...[...seiten].reverse()];
    for (const [name, kelvo] of reihe) {
      const e = kelvo ? await kelvoLauf(kelvo, nr++) : notmuchLauf();
      (kelvo ? ergebnisse[name] : notmuch).push(e);
    }
    const n = notmuch.at(-1).spitze;
    console.log(`Paar ${p + 1} (${lastText()}): ` + seiten.map(([name]) => {
      const e = ergebnisse[name].at(-1);
      return `${name} Spitze ${f(e.spitze)} MiB (${(e.spitze / n).toFixed(2)} × notmuch), ruhig ${f(e.ruhend)} MiB, ` +
        `erste Seite zu 1.000 ${f(e.erste)} ms, Seiten zu 10.000 ${e.lang.map(f).join('/')} ms, ${(e.bytes / 1e6).toFixed(1)} MB`;
    }).join(' | ') + ` | notmuch Spitze ${f(n)} MiB`);
  }
  for (const [name] of seiten) {
    const l = ergebnisse[name];
    const q = l.map((e, i) => e.spitze / notmuch[i].spitze);
    const zt = l.flatMap((e) => e.zehntausend), zm = l.flatMap((e) => e.zehnMal);
    const jeSeite = l.map((e) => median(e.zehntausend) / median(e.zehnMal));
    console.log(`${name}, ${ANZAHL.toLocaleString('de-DE')} Mails, geblättert wie die Oberfläche (Seiten zu ${SEITE.toLocaleString('de-DE')}) und zehn Suchen, ` +
      `${PAARE} Paare mit notmuch abwechselnd, ${last.anzahl} × yes daneben: Spitze ${spanne(l.map((e) => e.spitze))} MiB, ` +
      `notmuch ${spanne(notmuch.map((e) => e.spitze))} MiB: ${median(q).toFixed(2)} × (Paare ${q.map((x) => x.toFixed(2)).join(', ')}; Ziel ≤ 3 ×); ` +
      `ruhig ${spanne(l.map((e) => e.ruhend))} MiB`);
    console.log(`  ${KALT ? 'nicht im Datei-Cache: ' : ''}erste Seite zu 1.000 gleich nach der ersten Antwort ${spanne(l.map((e) => e.erste))} ms (Ziel ≤ 100 ms), ` +
      `erste Seite zu 10.000 danach ${spanne(l.map((e) => e.lang[0]))} ms, alle Seiten zu 10.000 beim ersten Blättern ${spanne(l.flatMap((e) => e.lang))} ms`);
    console.log(`  Antwort von 10.000 Zeilen ${spanne(zt)} ms (Ziel ≤ 100 ms; beim Blättern ${spanne(l.flatMap((e) => e.lang))} ms), ` +
      `zehn zu 1.000 über dieselben Zeilen ${spanne(zm)} ms: ${median(jeSeite).toFixed(2)} × (Läufe ${jeSeite.map((x) => x.toFixed(2)).join(', ')})`);
  }
} finally {
  await last.beenden();
  rmSync(ordner, { recursive: true, force: true });
}
