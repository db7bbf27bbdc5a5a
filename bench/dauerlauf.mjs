// A long day compressed (started by kelvo_bench_nutzerweg with KELVO_BENCH_NUTZERWEG=dauerlauf.mjs,
// which starts the peers, bench/nutzerweg.hpp): kelvo of the bench build as its own process in
// browser mode on a fresh data folder, the model endpoint of this script beside it (chat answers
// for Kel's turns, the assessment and the routing, and an embeddings endpoint that counts every
// text it receives), the account connected and its first sync and embedding through; then for
// KELVO_BENCH_DAUER_MIN minutes (default 44) the day's load: a new mail every 2 s, a flag change
// at the server every 10 s, a send every 30 s (10 KB, every fourth 3 MB), a folder page and a
// search every 5 s, a move and its undo (moved back) and a delete every 60 s, a Kel turn with an
// approval card every 90 s approved with its "Ja" (`agent_entscheiden`), the open chat's poll of `agent_stand` every 2 s, the
// SMTP sink stopped for 3 minutes and Dovecot restarted once; then KELVO_BENCH_RUHE_MIN idle
// minutes (default 4). Every 30 s a sample: the heap (RssAnon), the peak, the open files and
// event loops, the IMAP connections and logins, the embedding queue, the texts the endpoint got
// (and how many distinct), the layer file, tarvex.db and volltext.db (each with its log), the
// outbox rows, mitarbeiter.db, the size of the
// chat's last `agent_stand` answer (asked with `seit`, as the page) and of the whole report. At the end each quantity's change per hour of load beside the
// mails delivered.
import { execFile, spawn } from 'node:child_process';
import { existsSync, readFileSync, readdirSync, readlinkSync, realpathSync, statSync } from 'node:fs';
import http from 'node:http';
import { loadavg } from 'node:os';
import { dirname, join } from 'node:path';
import { Hauptfenster, Programm, lastStarten, lastText, standEinarbeiten, warteBis, warten } from './nutzerweg.mjs';

const programm = process.env.KELVO_PROGRAMM;
const n = Number(process.env.KELVO_NACHRICHTEN);
const argumente = JSON.parse(process.env.KELVO_VERBINDEN);
const doveadm = process.env.KELVO_DOVEADM;
const benutzer = process.env.KELVO_BENUTZER;
const DAUER_MIN = Number(process.env.KELVO_BENCH_DAUER_MIN ?? 44);
const RUHE_MIN = Number(process.env.KELVO_BENCH_RUHE_MIN ?? 4);
const TAKT_MS = 30_000;
const BREITE = 64;
const KARTENAUFTRAG = 'Schreib Bea, dass das Angebot passt.';
const dovecotOrdner = dirname(/-c '([^']+)'/.exec(doveadm)[1]);
const imapPort = argumente.einstellungen.imap.port;

const sh = (befehl, eingabe) => new Promise((fertig, scheitern) => {
  const p = execFile('sh', ['-c', befehl], { maxBuffer: 1 << 24 }, (e, aus) => (e ? scheitern(e) : fertig(aus)));
  if (eingabe !== undefined) p.stdin.end(eingabe);
});

// The model endpoint: what a model request's first message asks for decides the answer.
// Kel's card is asked for once per order the harness gave (`auftraege`): the order stays in the
// context of the job's later steps, and answering each of them with the card again made every
// turn run to its stage limit, about 30 model calls, which used up the day's 120 by the fourth.
const endpunkt = { texte: new Map(), eingaben: 0, chat: 0, auftraege: 0, karten: 0 };
function vektor(text) {
  let h = 1469598103934665603n;
  for (const c of Buffer.from(text)) h = BigInt.asUintN(64, (h ^ BigInt(c)) * 1099511628211n);
  const v = [];
  for (let i = 0; i < BREITE; ++i) {
    h = BigInt.asUintN(64, h * 6364136223846793005n + 1442695040888963407n);
    v.push(Number((h >> 33n) % 2001n) / 1000 - 1);
  }
  return v;
}
function chatinhalt(anfrage) {
  const nachrichten = anfrage.messages ?? [];
  const erste = String(nachrichten[0]?.content ?? '');
  const letzte = String(nachrichten.at(-1)?.content ?? '');
  if (erste.startsWith('Antworte ausschliesslich mit dem geforderten JSON.')) return JSON.stringify({ grus: 'hallo' });
  if (erste.startsWith('Ordne ausschließlich'))
    return JSON.stringify({ mode: 'current', cardId: '', title: '', question: '', confidence: 1 });
  if (erste.startsWith('Du bist der Assistent eines deutschsprachigen Geschäftspostfachs'))
    return JSON.stringify({ priority: 'mittel', bullets: ['Eine Mail.'], needs_reply: false });
  if (erste.startsWith('Du bist Kel, der persönliche Mitarbeiter')) {
    if (letzte.includes(`"nutzerauftrag":"${KARTENAUFTRAG}"`) && endpunkt.karten < endpunkt.auftraege && ++endpunkt.karten)
      return JSON.stringify({ antwort: '', werkzeug: 'mail.senden', argumente: JSON.stringify({
        konto: benutzer, an: ['bea@kelvo.test'], betreff: 'Angebot', text: 'Hallo Bea, das Angebot passt.' }) });
    return JSON.stringify({ antwort: 'Erledigt.', werkzeug: '', argumente: '{}' });
  }
  return 'In Ordnung.';
}
const modell = http.createServer((req, res) => {
  let body = '';
  req.on('data', (d) => { body += d; });
  req.on('end', () => {
    let a = {};
    try { a = JSON.parse(body); } catch { /* answered as empty */ }
    if (req.url.endsWith('/embeddings')) {
      const input = Array.isArray(a.input) ? a.input : [];
      endpunkt.eingaben += input.length;
      for (const t of input) endpunkt.texte.set(t, (endpunkt.texte.get(t) ?? 0) + 1);
      res.setHeader('Content-Type', 'application/json');
      res.end(JSON.stringify({ object: 'list', model: a.model,
        data: input.map((t, i) => ({ object: 'embedding', index: i, embedding: vektor(String(t)) })),
        usage: { prompt_tokens: 3 * input.length, total_tokens: 3 * input.length } }));
      return;
    }
    endpunkt.chat += 1;
    const inhalt = chatinhalt(a);
    if (a.stream) {
      res.setHeader('Content-Type', 'text/event-stream');
      res.write(`data: ${JSON.stringify({ choices: [{ delta: { content: inhalt } }] })}\n\n`);
      res.write(`data: ${JSON.stringify({ choices: [], usage: { prompt_tokens: 10, completion_tokens: 5 } })}\n\n`);
      res.end('data: [DONE]\n\n');
      return;
    }
    res.setHeader('Content-Type', 'application/json');
    res.end(JSON.stringify({ id: 'c1', object: 'chat.completion', model: a.model,
      choices: [{ message: { role: 'assistant', content: inhalt }, finish_reason: 'stop' }],
      usage: { prompt_tokens: 10, completion_tokens: 5 } }));
  });
});
await new Promise((r) => modell.listen(0, '127.0.0.1', r));
const modellBasis = `http://127.0.0.1:${modell.address().port}/v1`;

// Processes the bench started beside this script, found by their parent (never by name alone).
function kinderVon(pid) {
  const aus = [];
  for (const e of readdirSync('/proc')) {
    if (!/^\d+$/.test(e)) continue;
    try {
      const stat = readFileSync(`/proc/${e}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (ppid === pid) aus.push({ pid: Number(e), cmd: readFileSync(`/proc/${e}/cmdline`, 'utf8').split('\0') });
    } catch { /* gone */ }
  }
  return aus;
}
const bench = (() => {
  // node ← sh (system) ← kelvo_bench_nutzerweg
  const stat = readFileSync(`/proc/${process.ppid}/stat`, 'utf8');
  const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
  return readFileSync(`/proc/${ppid}/cmdline`, 'utf8').includes('kelvo_bench_') ? ppid : process.ppid;
})();

// The SMTP sink stopped (by its pid) and started again on its STARTTLS port.
let senke = kinderVon(bench).find((p) => p.cmd.some((c) => c.endsWith('smtp_senke.py')));
async function senkeAnhalten() {
  if (!senke) return false;
  process.kill(senke.pid, 'SIGKILL');
  return true;
}
async function senkeStarten() {
  const portdatei = senke.cmd[8];
  const port = readFileSync(portdatei, 'utf8').trim().split(/\s+/)[0];
  const cmd = ['/usr/bin/python3', ...senke.cmd.slice(1, 9), port];
  const p = spawn(cmd[0], cmd.slice(1), { stdio: 'ignore' });
  senke = { pid: p.pid, cmd, eigen: p };
}

// Dovecot stopped and started again (in the foreground, as the bench's own) with its
// configuration; the one started here is stopped by its pid at the end.
let dovecotNeu = null;
async function dovecotNeustarten() {
  await sh(`${doveadm} stop`).catch(() => {});
  await warteBis(async () => !(await sh(`${doveadm} who`).then(() => true, () => false)), 'Dovecot angehalten', { ms: 30_000, takt: 200 });
  dovecotNeu = spawn('/usr/sbin/dovecot', ['-F', '-c', /-c '([^']+)'/.exec(doveadm)[1]], { stdio: 'ignore' });
  await warteBis(async () => sh(`${doveadm} mailbox status -u '${benutzer}' messages INBOX`).then(() => true, () => false),
    'Dovecot wieder da', { ms: 60_000, takt: 200 });
}

function imapLogins() {
  const pfad = join(dovecotOrdner, 'dovecot.log');
  if (!existsSync(pfad)) return 0;
  return (readFileSync(pfad, 'utf8').match(/imap-login: (Info: )?Login: /g) ?? []).length;
}

// The process's open files and event loops, and its TCP connections to the IMAP port.
function offeneDateien(pid) {
  const z = { fds: 0, eventpoll: 0, eventfd: 0, timerfd: 0, imap: 0, tcp: 0 };
  const sockets = new Set();
  for (const fd of readdirSync(`/proc/${pid}/fd`)) {
    let ziel = '';
    try { ziel = readlinkSync(`/proc/${pid}/fd/${fd}`); } catch { continue; }
    z.fds += 1;
    if (ziel === 'anon_inode:[eventpoll]') z.eventpoll += 1;
    else if (ziel === 'anon_inode:[eventfd]') z.eventfd += 1;
    else if (ziel === 'anon_inode:[timerfd]') z.timerfd += 1;
    const m = /^socket:\[(\d+)\]$/.exec(ziel);
    if (m) sockets.add(m[1]);
  }
  const hex = imapPort.toString(16).toUpperCase().padStart(4, '0');
  for (const datei of ['/proc/net/tcp', '/proc/net/tcp6']) {
    if (!existsSync(datei)) continue;
    for (const zeile of readFileSync(datei, 'utf8').split('\n').slice(1)) {
      const f = zeile.trim().split(/\s+/);
      if (f.length < 10) continue;
      // Established (01), from one of this process's sockets; those to the IMAP port.
      if (f[3] !== '01' || !sockets.has(f[9])) continue;
      z.tcp += 1;
      if (f[2].endsWith(`:${hex}`)) z.imap += 1;
    }
  }
  return z;
}

function heap(pid) {
  const text = readFileSync(`/proc/${pid}/status`, 'utf8');
  const feld = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(text)?.[1] ?? 0) / 1024;
  return { anon: feld('RssAnon'), datei: feld('RssFile'), spitze: feld('VmHWM'),
    faeden: Number(/^Threads:\s+(\d+)/m.exec(text)?.[1] ?? 0) };
}

// Behind a command (KELVO_BENCH_VORWEG, heaptrack say) the program is that command's child:
// the process whose executable is the program.
function programmPid(pid) {
  const ziel = realpathSync(programm);
  for (let offen = [pid], tiefe = 0; offen.length && tiefe < 4; ++tiefe) {
    for (const p of offen) {
      try { if (readlinkSync(`/proc/${p}/exe`) === ziel) return p; } catch { /* gone */ }
    }
    offen = offen.flatMap((p) => kinderVon(p).map((c) => c.pid));
  }
  return pid;
}

const groesse = (p) => { try { return statSync(p).size; } catch { return 0; } };
const ordnergroesse = (o) => { try { return readdirSync(o).reduce((n, e) => n + groesse(join(o, e)), 0); } catch { return 0; } };
async function zeilen(db, sql) {
  try { return Number((await sh(`sqlite3 -readonly '${db}' '${sql}'`)).trim()); } catch { return NaN; }
}

function mail(i, gross = false) {
  const worte = ['Angebot', 'Rechnung', 'Termin', 'Projekt', 'Lieferung', 'Vertrag', 'Besprechung'];
  const text = Array.from({ length: gross ? 40 : 12 }, (_, j) => worte[(i * 7 + j) % worte.length]).join(' ');
  return `From: Anna <anna@kelvo.test>\r\nTo: ${benutzer}\r\nSubject: Dauerlauf ${i} ${worte[i % worte.length]}\r\n` +
    `Date: ${new Date().toUTCString()}\r\nMessage-ID: <dauerlauf-${i}-${Date.now()}@kelvo.test>\r\n` +
    `Content-Type: text/plain; charset=utf-8\r\n\r\nHallo,\r\n${text} Nummer ${i}.\r\nGruß Anna\r\n`;
}

const k = await Programm.starten(programm);
const pid = programmPid(k.pid);
let libnotify = 0;
k.prozess.stderr.on('data', (d) => { libnotify += (String(d).match(/libnotify-WARNING/g) ?? []).length; });
const fenster = new Hauptfenster(k);
const fehler = new Map();
const merken = (was) => (e) => fehler.set(was, (fehler.get(was) ?? 0) + 1) && (fehler.get(was) <= 3 && console.log(`  ${was}: ${String(e.message ?? e).slice(0, 200)}`));
const daten = join(k.ordner, 'TARVEX');
const tarvex = join(daten, 'tarvex.db');
const mitarbeiter = join(daten, 'mitarbeiter.db');
const volltext = join(daten, 'volltext.db');

// The busy loops beside the load (six unless KELVO_BENCH_LAST says otherwise).
let last;
try {
  await k.befehl('modell_setzen', { url: modellBasis, modell: 'dauer', schluessel: null });
  await k.befehl('einbett_modell_setzen', { modell: 'einbett' });
  // A day compressed into minutes makes the model calls of many days: the user's daily limit at
  // its highest (2,000), as the settings allow.
  const einstellungen = (await k.befehl('agent_stand', { gespraech: 1, lean: true })).einstellungen;
  await k.befehl('agent_einstellen', { einstellungen: { ...einstellungen, tageslimit: 2000 } });
  await fenster.imapVerbinden(argumente);
  const t0 = performance.now();
  await warteBis(async () => (await k.befehl('status')).messageCount >= n, 'jede Mail gelistet', { ms: 1_800_000, takt: 1_000 });
  await warteBis(async () => {
    const s = await k.befehl('status');
    return s.indexedVectors >= n && s.embedBacklog === 0;
  }, 'jede Mail eingebettet', { ms: 1_800_000, takt: 2_000 });
  last = lastStarten();
  console.log(`\n== Dauerlauf über die Brücke: ${n} Mails, erster Abgleich und Einbettung in ` +
    `${((performance.now() - t0) / 1000).toFixed(0)} s; ${DAUER_MIN} min Last, ${RUHE_MIN} min Ruhe; ` +
    `${last.anzahl} × yes daneben (${(await sh('pgrep -c -x yes || true')).trim()} auf der Maschine); ${lastText()}`);

  const ordner = await k.befehl('folders', { konto: null });
  const eingang = ordner.find((o) => o.role === 'inbox') ?? ordner[0];
  await k.befehl('ordner_anlegen', { name: 'Ablage', eltern: null, konto: null }).catch(merken('ordner_anlegen'));
  const ablage = await warteBis(async () => (await k.befehl('folders', { konto: null })).find((o) => o.name === 'Ablage'), 'Ablage', { ms: 60_000, takt: 500 });

  let geliefert = 0, gesendet = 0, karten = 0, bewegt = 0, gespraech = 1;
  // Each Kel turn's seconds until its card, and what the panel showed when none came.
  const kelZeiten = [], kelOhneKarte = [];
  const zaehlen = (liste, feld) => Object.entries((liste ?? []).reduce((z, x) => ({ ...z, [x?.[feld]]: (z[x?.[feld]] ?? 0) + 1 }), {}))
    .map(([w, z]) => `${w} ${z}`).join(', ');
  const kelBefund = (s) => `status ${JSON.stringify(s.status ?? null).slice(0, 160)}, Auftrag ${s.activeJobId ?? '–'}, ` +
    `tut ${JSON.stringify(s.doing ?? null).slice(0, 160)}, wartend ${JSON.stringify(s.wartend ?? null).slice(0, 160)}, ` +
    `Aufträge [${zaehlen(s.jobs, 'status')}], Aktionen [${zaehlen(s.aktionen, 'status')}], letzte Nachricht ` +
    `${JSON.stringify((s.nachrichten ?? []).at(-1) ?? null).slice(0, 240)}`;
  // The open chat's poll as the page asks it: `seit` the `stand` of the report it holds, the
  // changes worked in (ui/src/mitarbeiter/chatzustand.ts), one read at a time.
  let gehalten = null, abfrageBytes = NaN, kette = Promise.resolve();
  const chatLesen = () => (kette = kette.catch(() => {}).then(async () => {
    const a = await k.gemessen('agent_stand', { gespraech, lean: true, seit: gehalten?.stand ?? null });
    abfrageBytes = a.bytes;
    gehalten = standEinarbeiten(gehalten, a.wert) ?? await k.befehl('agent_stand', { gespraech, lean: true, seit: null });
  }));
  const start = performance.now();
  const minute = () => (performance.now() - start) / 60_000;
  const laeuft = new Set();
  // Each load runs on its own clock; a round not done when its next is due is skipped.
  const takt = (ms, was, f) => setInterval(() => {
    if (laeuft.has(was)) return;
    laeuft.add(was);
    f().catch(merken(was)).finally(() => laeuft.delete(was));
  }, ms);
  const uhren = [
    takt(2_000, 'neue Mail', async () => { await sh(`${doveadm} save -u '${benutzer}' -m INBOX`, mail(n + geliefert)); geliefert += 1; }),
    takt(10_000, 'Markierung', async () => {
      const uid = 1 + Math.floor(Math.random() * n);
      await sh(`${doveadm} flags ${Math.random() < 0.5 ? 'add' : 'remove'} -u '${benutzer}' '\\Flagged' mailbox INBOX uid ${uid}`);
    }),
    takt(30_000, 'Senden', async () => {
      const gross = gesendet % 4 === 3;
      const html = `<p>${'Ein Absatz mit etwas Text für den Versand. '.repeat(gross ? 70_000 : 230)}</p>`;
      await k.befehl('senden', { an: ['bea@kelvo.test'], cc: [], bcc: [], betreff: `Versand ${gesendet}`, html, anhaenge: [], konto: null });
      gesendet += 1;
    }),
    takt(5_000, 'Seite und Suche', async () => {
      await k.befehl('messages_page', { folder: eingang.id, account: null, offset: 0, limit: 50 });
      await k.befehl('suche', { query: ['Angebot', 'Termin', 'Vertrag'][Math.floor(Math.random() * 3)], bereich: 'alles', konto: null,
        ordner: null, vonMs: null, bisMs: null, nurAnhang: null, vonAdresse: null, nurBetreff: null, nachDatum: null });
    }),
    takt(60_000, 'Verschieben und Löschen', async () => {
      const seite = await k.befehl('messages_page', { folder: eingang.id, account: null, offset: 0, limit: 20 });
      const [eine, zweite] = seite.messages;
      if (!eine || !zweite) return;
      await k.befehl('verschieben', { id: eine.id, konto: null, ziel: ablage.id });
      const dort = await warteBis(async () => (await k.befehl('messages_page', { folder: ablage.id, account: null, offset: 0, limit: 5 }))
        .messages.find((m) => m.subject === eine.subject), 'verschoben', { ms: 60_000, takt: 500 });
      await k.befehl('verschieben', { id: dort.id, konto: null, ziel: eingang.id });
      await k.befehl('loeschen', { id: zweite.id, konto: null });
      bewegt += 1;
    }),
    takt(90_000, 'Kel-Karte', async () => {
      // In the first conversation: the card's "Ja" decides there (as the panel's button).
      const gesandt = performance.now();
      const vorher = new Set((await k.befehl('agent_stand', { gespraech, lean: true })).aktionen.map((a) => a.id));
      endpunkt.auftraege += 1;
      await k.befehl('agent_senden', { text: KARTENAUFTRAG, gespraech });
      let aktion;
      try {
        aktion = await warteBis(async () => (await k.befehl('agent_stand', { gespraech, lean: true })).aktionen
          .find((a) => a.status === 'freigabe' && !vorher.has(a.id)), 'Freigabekarte', { ms: 80_000, takt: 1_000 });
      } catch (e) {
        const s = await k.befehl('agent_stand', { gespraech, lean: true }).catch(() => ({}));
        kelOhneKarte.push(`${minute().toFixed(1)} min: ${kelBefund(s)}`);
        console.log(`  ${minute().toFixed(1)} min: keine Karte nach 80 s: ${kelBefund(s)}`);
        throw e;
      }
      kelZeiten.push((performance.now() - gesandt) / 1000);
      // The card's "Ja" as its button sends it.
      await k.befehl('agent_entscheiden', { id: aktion.id, erlauben: true, fingerabdruck: aktion.fingerabdruck });
      karten += 1;
    }),
    takt(2_000, 'Chat', chatLesen),
  ];
  // The SMTP outage from minute 15 for 3 minutes, the Dovecot restart at minute 25.
  const ereignisse = [
    { ab: Math.min(15, DAUER_MIN * 0.35), was: 'SMTP angehalten', f: senkeAnhalten },
    { ab: Math.min(15, DAUER_MIN * 0.35) + Math.min(3, DAUER_MIN * 0.15), was: 'SMTP wieder da', f: senkeStarten },
    { ab: Math.min(25, DAUER_MIN * 0.55), was: 'Dovecot neu gestartet', f: dovecotNeustarten },
  ];

  console.log('min  | Mails | RssAnon MiB | RssFile MiB | HWM MiB | Fäden | Dateien | epoll/eventfd/timerfd | TCP | IMAP-Verb. | Logins/min | ' +
    'embed_queue | Backlog | Texte an Endpunkt (verschieden) | Nachtrag KB | Index KB | tarvex.db KB | volltext.db KB | Postausgang | mitarbeiter.db KB | agent_stand B (Abfrage) | agent_stand B (ganz) | libnotify | Last 1 min');
  const proben = [];
  let logins = imapLogins();
  const probe = async (last) => {
    const h = heap(pid);
    const d = offeneDateien(pid);
    const s = await k.befehl('status').catch(() => ({}));
    // The whole report (a page's first read) every fifth minute; the chat's own poll every sample.
    const ganz = proben.length % 10 === 0 || !last
      ? (await k.gemessen('agent_stand', { gespraech, lean: true }).catch(() => ({ bytes: NaN }))).bytes : NaN;
    const jetzt = imapLogins();
    const p = { min: minute(), mails: geliefert, anon: h.anon, datei: h.datei, spitze: h.spitze, faeden: h.faeden, ...d,
      logins: ((jetzt - logins) * 60_000) / TAKT_MS, queue: await zeilen(tarvex, 'SELECT count(*) FROM embed_queue'),
      backlog: s.embedBacklog, eingaben: endpunkt.eingaben, verschieden: endpunkt.texte.size,
      nachtrag: groesse(join(daten, 'index', 'vektoren.nachtrag')) / 1024,
      index: ordnergroesse(join(daten, 'index')) / 1024,
      tdb: (groesse(tarvex) + groesse(`${tarvex}-wal`)) / 1024,
      vdb: (groesse(volltext) + groesse(`${volltext}-wal`)) / 1024,
      outbox: await zeilen(tarvex, 'SELECT count(*) FROM outbox'),
      mdb: (groesse(mitarbeiter) + groesse(`${mitarbeiter}-wal`)) / 1024, stand: abfrageBytes, ganz, libnotify, last,
      last1: loadavg()[0] };
    logins = jetzt;
    proben.push(p);
    console.log(`${p.min.toFixed(1).padStart(4)} | ${p.mails} | ${p.anon.toFixed(1)} | ${p.datei.toFixed(1)} | ${p.spitze.toFixed(1)} | ` +
      `${p.faeden} | ${p.fds} | ${p.eventpoll}/${p.eventfd}/${p.timerfd} | ${p.tcp} | ${p.imap} | ${p.logins.toFixed(0)} | ${p.queue} | ${p.backlog} | ` +
      `${p.eingaben} (${p.verschieden}) | ${p.nachtrag.toFixed(0)} | ${p.index.toFixed(0)} | ${p.tdb.toFixed(0)} | ${p.vdb.toFixed(0)} | ${p.outbox} | ${p.mdb.toFixed(0)} | ` +
      `${p.stand} | ${Number.isNaN(p.ganz) ? '–' : p.ganz} | ${p.libnotify} | ${p.last1.toFixed(1)}${last ? '' : ' (Ruhe)'}`);
  };
  await probe(true);
  while (minute() < DAUER_MIN) {
    await warten(TAKT_MS - ((performance.now() - start) % TAKT_MS));
    for (const e of ereignisse.filter((e) => !e.erledigt && minute() >= e.ab)) {
      e.erledigt = true;
      await e.f().catch(merken(e.was));
      console.log(`  ${minute().toFixed(1)} min: ${e.was}`);
    }
    await probe(true);
  }
  uhren.forEach(clearInterval);
  await warteBis(async () => laeuft.size === 0, 'die letzten Runden', { ms: 120_000, takt: 200 });
  const lastEnde = proben.at(-1);
  const ruheEnde = start + (DAUER_MIN + RUHE_MIN) * 60_000;
  while (performance.now() < ruheEnde) {
    await warten(Math.min(TAKT_MS, ruheEnde - performance.now()));
    await probe(false);
  }

  // Each quantity's change per hour of load between the fifth minute and the end of the load,
  // beside the mails delivered meanwhile; then after the idle minutes.
  const anfang = proben.find((p) => p.min >= 5) ?? proben[0];
  const stunden = (lastEnde.min - anfang.min) / 60;
  const je = (feld) => ((lastEnde[feld] - anfang[feld]) / stunden).toFixed(1);
  const ganze = proben.filter((p) => p.last && p.min >= 5 && !Number.isNaN(p.ganz));
  const jeGanz = ganze.length > 1
    ? (((ganze.at(-1).ganz - ganze[0].ganz) * 60) / (ganze.at(-1).min - ganze[0].min)).toFixed(1) : 'NaN';
  const wiederholt = [...endpunkt.texte.values()].filter((x) => x > 1).length;
  console.log(`\nZuwachs je Stunde Last (Minute ${anfang.min.toFixed(0)} bis ${lastEnde.min.toFixed(0)}, ` +
    `${lastEnde.mails - anfang.mails} Mails geliefert, ${gesendet} gesendet, ${karten} Karten, ${bewegt} Verschiebungen):` +
    ` RssAnon ${je('anon')} MiB, Fäden ${je('faeden')}, Dateien ${je('fds')}, Ereignisschleifen ${je('eventpoll')}, TCP ${je('tcp')},` +
    ` IMAP-Verbindungen ${je('imap')}, embed_queue ${je('queue')}, Index ${je('index')} KB, tarvex.db ${je('tdb')} KB, volltext.db ${je('vdb')} KB,` +
    ` Texte ${je('eingaben')} (verschiedene ${je('verschieden')}), Postausgang ${je('outbox')},` +
    ` mitarbeiter.db ${je('mdb')} KB, agent_stand ${je('stand')} B (Abfrage), ${jeGanz} B (ganz)`);
  const r = proben.at(-1);
  console.log(`nach ${RUHE_MIN} min Ruhe: embed_queue ${r.queue}, Backlog ${r.backlog}, RssAnon ${r.anon.toFixed(1)} MiB, ` +
    `Dateien ${r.fds}, IMAP-Verbindungen ${r.imap}; Texte mehrfach an den Endpunkt: ${wiederholt}; ` +
    `libnotify-Warnungen ${r.libnotify}; Modellanfragen ${endpunkt.chat}, Kel-Aufrufe heute ` +
    `${(await k.befehl('agent_stand', { gespraech, lean: true }).catch(() => ({}))).aufrufe}`);
  const sortiert = [...kelZeiten].sort((a, b) => a - b);
  console.log(`Kel-Runden: ${kelZeiten.length} Karten, ${kelOhneKarte.length} ohne Karte nach 80 s; Sekunden bis zur Karte: ` +
    `Median ${(sortiert[Math.floor(sortiert.length / 2)] ?? NaN).toFixed?.(1)}, ${sortiert.map((x) => x.toFixed(1)).join(' ')}`);
  for (const b of kelOhneKarte) console.log(`  ohne Karte ${b}`);
  if (fehler.size) console.log(`Fehler der Last: ${[...fehler].map(([w, z]) => `${w} ${z}`).join(', ')}`);
  const oft = [...endpunkt.texte].filter(([, x]) => x > 1).sort((a, b) => b[1] - a[1]).slice(0, 5);
  for (const [t, x] of oft) console.log(`  ${x} ×: ${JSON.stringify(t.slice(0, 100))}`);
} finally {
  await last?.beenden();
  fenster.beenden();
  // For a heap profile (KELVO_BENCH_VORWEG=heaptrack …): ended at once, what it holds counts as kept.
  if (process.env.KELVO_BENCH_HART_ENDEN === '1' && pid !== k.pid) process.kill(pid, 'SIGKILL');
  await k.beenden({ behalten: process.env.KELVO_BENCH_AUFZEICHNEN === '1' });
  if (senke?.eigen) senke.eigen.kill('SIGKILL');
  if (dovecotNeu && dovecotNeu.exitCode === null && dovecotNeu.signalCode === null) {
    const ende = new Promise((r) => dovecotNeu.once('exit', r));
    dovecotNeu.kill('SIGTERM');
    await ende;
  }
  modell.close();
}
