// The user's road for benchmarks: the built kelvo as a process of its own in browser mode on a
// fresh data folder, driven through its bridge as the page drives it (the event stream that names
// the page, then `POST /ipc/<command>` with the page's headers and JSON arguments), every time
// taken at this client; the anchors (mbsync, notmuch, …) as processes of their own in the same
// minutes, the pairs alternated, busy loops beside and the load printed.
//
//   const last = lastStarten();                 // six `yes > /dev/null`, KELVO_BENCH_LAST picks
//   const k = await Programm.starten(kelvo);    // spawn until the printed address
//   const { ms, wert } = await k.gemessen('status');
//   await k.beenden();  last.beenden();
//
// KELVO_BENCH_AUSGABE=<folder> keeps what says why a run went wrong: each program's whole
// standard error (`kelvo-<pid>.stderr`) and its performance log at its end
// (`kelvo-<pid>.leistung.log`), and the main window's failed commands are printed as they come.
import { execFileSync, spawn } from 'node:child_process';
import { appendFileSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';

export const warten = (ms) => new Promise((r) => setTimeout(r, ms));

// A command's failure as the page sees it: the status and the core's JSON (or text).
export class Befehlsfehler extends Error {
  constructor(befehl, status, wert) {
    super(`${befehl}: ${status} ${typeof wert === 'string' ? wert : JSON.stringify(wert)}`.slice(0, 400));
    this.status = status;
    this.wert = wert;
  }
}

// kelvo's CPU seconds (user and system, every thread) from /proc.
export function cpuSekunden(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const felder = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return (Number(felder[11]) + Number(felder[12])) / 100;
}

// The resident size now and its peak, in MiB, from /proc.
export function speicher(pid) {
  const text = readFileSync(`/proc/${pid}/status`, 'utf8');
  const feld = (n) => Number(new RegExp(`^${n}:\\s+(\\d+) kB`, 'm').exec(text)?.[1] ?? 0) / 1024;
  return { rss: feld('VmRSS'), spitze: feld('VmHWM') };
}

// One started kelvo. `starten` returns once the address line came; `gestartet` is the
// performance.now() of the spawn, so a row can count the start into its time.
export class Programm {
  static async starten(programm, { umgebung = {}, datenordner, fenster = 'main', grenzeMs = 120_000 } = {}) {
    const k = new Programm(programm, datenordner, fenster);
    await k.#starten(umgebung, grenzeMs);
    return k;
  }

  constructor(programm, datenordner, fenster) {
    this.programm = programm;
    this.eigenerOrdner = !datenordner;
    this.ordner = datenordner ?? mkdtempSync(join(process.env.KELVO_BENCH_ORDNER ?? tmpdir(), 'kelvo-nutzerweg-'));
    this.fenster = fenster;
    this.fehlerausgabe = '';
  }

  async #starten(extra, grenzeMs) {
    const u = { ...process.env, APPDATA: this.ordner, TARVEX_OBERFLAECHE: 'browser',
      TARVEX_PHISHTANK_HOST: '127.0.0.1', TARVEX_PHISHTANK_CDN_HOST: '127.0.0.1', ...extra };
    delete u.TARVEX_PORT;
    delete u.DISPLAY;
    delete u.WAYLAND_DISPLAY;
    // KELVO_BENCH_VORWEG runs the program behind a command (`perf record -g -o f --`, say): for
    // a profile, not for a figure (the process's own figures are then the command's).
    const [befehl, ...vorweg] = [...(process.env.KELVO_BENCH_VORWEG ?? '').split(' ').filter(Boolean), this.programm];
    this.gestartet = performance.now();
    this.prozess = spawn(befehl, vorweg, { env: u, stdio: ['ignore', 'pipe', 'pipe'] });
    const ausgabe = process.env.KELVO_BENCH_AUSGABE;
    if (ausgabe) mkdirSync(ausgabe, { recursive: true });
    this.prozess.stderr.on('data', (d) => {
      // The last 64 KiB are enough to say why a run failed.
      this.fehlerausgabe = (this.fehlerausgabe + d).slice(-65_536);
      if (ausgabe) appendFileSync(join(ausgabe, `kelvo-${this.prozess.pid}.stderr`), d);
    });
    this.adresse = await new Promise((fertig, scheitern) => {
      const uhr = setTimeout(() => scheitern(new Error(`kelvo nannte in ${grenzeMs} ms keine Adresse`)), grenzeMs);
      const leser = createInterface({ input: this.prozess.stdout });
      leser.on('line', (z) => {
        const m = /^(http:\/\/127\.0\.0\.1:\d+)\/#([0-9a-f]{64})$/.exec(z);
        if (!m) return;
        clearTimeout(uhr);
        fertig({ basis: m[1], schluessel: m[2] });
      });
      this.prozess.once('exit', (c) => {
        clearTimeout(uhr);
        scheitern(new Error(`kelvo endete mit ${c}:\n${this.fehlerausgabe}`));
      });
    });
    this.adresseMs = performance.now() - this.gestartet;
    this.seite = this.#kanalOeffnen();
  }

  #kopf() {
    return { Authorization: `Bearer ${this.adresse.schluessel}`, 'X-Kelvo-Fenster': this.fenster };
  }

  // The page's event stream: its first event ("hallo") names the page, which every command
  // carries; the stream stays open as the page keeps it.
  #kanalOeffnen() {
    this.kanal = new AbortController();
    this.kanaele = new Map();
    return new Promise((fertig) => {
      fetch(`${this.adresse.basis}/kanal`, { headers: this.#kopf(), signal: this.kanal.signal })
        .then(async (r) => {
          if (!r.ok || !r.body) return fertig(0);
          const dekoder = new TextDecoder();
          let puffer = '';
          for await (const stueck of r.body) {
            puffer += dekoder.decode(stueck, { stream: true });
            for (let ende; (ende = puffer.indexOf('\n\n')) >= 0;) {
              const block = puffer.slice(0, ende);
              puffer = puffer.slice(ende + 2);
              const daten = /^data:\s?(.*)$/m.exec(block);
              if (/^event:\s*kanal$/m.test(block) && daten) {
                const { id, rahmen } = JSON.parse(daten[1]);
                if (rahmen && typeof rahmen === 'object' && !('end' in rahmen)) this.kanaele.get(id)?.(rahmen.message);
                continue;
              }
              if (!/^event:\s*hallo$/m.test(block)) continue;
              fertig(daten ? JSON.parse(daten[1]).seite : 0);
            }
          }
          fertig(0);
        })
        .catch(() => fertig(0));
    });
  }

  // A channel as the page's client opens one (`__CHANNEL__:<id>`, its messages on the event
  // stream), handed to `befehl` under `schluessel`; answers the command's answer.
  async abonnieren(befehl, beiNachricht, { schluessel = 'channel', argumente = {} } = {}) {
    const id = (this.naechsterKanal = (this.naechsterKanal ?? 0) + 1);
    this.kanaele.set(id, beiNachricht);
    return this.befehl(befehl, { ...argumente, [schluessel]: `__CHANNEL__:${id}` });
  }

  // One command as the page's bridge sends it; answers the parsed JSON of a 200, throws a
  // Befehlsfehler otherwise.
  async befehl(name, argumente = {}) {
    return (await this.gemessen(name, argumente)).wert;
  }

  // The same, with the milliseconds from sending until the whole answer was read (and `bytes`).
  async gemessen(name, argumente = {}) {
    const seite = await this.seite;
    const kopf = { ...this.#kopf(), 'Content-Type': 'application/json' };
    if (seite) kopf['X-Kelvo-Seite'] = String(seite);
    const t = performance.now();
    const r = await fetch(`${this.adresse.basis}/ipc/${encodeURIComponent(name)}`,
      { method: 'POST', headers: kopf, body: JSON.stringify(argumente), cache: 'no-store' });
    const text = await r.text();
    const ms = performance.now() - t;
    let wert;
    try { wert = JSON.parse(text); } catch { wert = text; }
    if (r.status !== 200) throw new Befehlsfehler(name, r.status, wert);
    return { ms, wert, bytes: text.length };
  }

  get pid() { return this.prozess.pid; }
  cpu() { return cpuSekunden(this.prozess.pid); }
  speicher() { return speicher(this.prozess.pid); }
  leistungslog() {
    const pfad = join(this.ordner, 'TARVEX', 'leistung.log');
    return existsSync(pfad) ? readFileSync(pfad, 'utf8') : '';
  }

  // Ends the program (SIGTERM, after 10 s SIGKILL) and removes a data folder it made itself.
  async beenden({ behalten = false } = {}) {
    this.kanal?.abort();
    const p = this.prozess;
    const ausgabe = process.env.KELVO_BENCH_AUSGABE;
    const log = join(this.ordner, 'TARVEX', 'leistung.log');
    if (p && p.exitCode === null && p.signalCode === null) {
      const ende = new Promise((r) => p.once('exit', r));
      p.kill('SIGTERM');
      const uhr = setTimeout(() => p.kill('SIGKILL'), 10_000);
      await ende;
      clearTimeout(uhr);
    }
    if (ausgabe && p && existsSync(log)) copyFileSync(log, join(ausgabe, `kelvo-${p.pid}.leistung.log`));
    if (this.eigenerOrdner && !behalten) rmSync(this.ordner, { recursive: true, force: true });
  }
}

// The main window's own rhythm beside a row, as ui/src/rahmen/abgleich.ts runs it: at its start
// `status` and a pass (`sync_now`, with `sync_fortschritt` every 400 ms while it runs, then
// `status`), `sync_stand` and `hinweis` every second, the accessory pass (`konten`, then
// `sync_zubehoer` of each) after 4 s; `passStarten` is what a connected account asks for (ignored
// while a pass runs, as the page does). Failures are the page's to show, not
// the row's: they are counted.
export class Hauptfenster {
  constructor(k) {
    this.k = k;
    this.laeuft = null;
    this.fehler = [];
    this.paesse = 0;
    this.aus = false;
    const merken = (e) => { this.fehlerMerken(e.message ?? String(e)); };
    this.uhr = setInterval(() => {
      if (this.aus) return;
      this.k.befehl('sync_stand').catch(merken);
      this.k.befehl('hinweis').catch(merken);
    }, 1_000);
    this.k.befehl('status').catch(merken);
    this.passStarten();
    this.zubehoerUhr = setTimeout(() => this.zubehoerStarten(), 4_000);
  }

  fehlerMerken(text) {
    this.fehler.push(text);
    if (process.env.KELVO_BENCH_AUSGABE) console.log(`  [${new Date().toISOString()}] Befehl gescheitert: ${text}`);
  }

  // The accessory pass (contacts, events, tasks) of every account, one after the other: 4 s
  // after the start and right after a connect; asked for while one runs, once more after it.
  zubehoerStarten() {
    if (this.zubehoer) {
      this.zubehoerNochmal = true;
      return;
    }
    this.zubehoer = (async () => {
      const konten = await this.k.befehl('konten').catch(() => []);
      for (const k of Array.isArray(konten) ? konten : []) {
        if (this.aus) break;
        await this.k.befehl('sync_zubehoer', { konto: k.adresse ?? null }).catch((e) => this.fehlerMerken(e.message));
      }
    })().finally(() => {
      this.zubehoer = null;
      if (this.zubehoerNochmal && !this.aus) {
        this.zubehoerNochmal = false;
        this.zubehoerStarten();
      }
    });
  }

  // Starts a pass unless one runs; answers the running one's promise.
  passStarten() {
    if (this.laeuft) return this.laeuft;
    const fortschritt = setInterval(() => { if (!this.aus) this.k.befehl('sync_fortschritt').catch(() => {}); }, 400);
    this.laeuft = this.k.befehl('sync_now')
      .then((r) => { this.paesse += 1; return r; }, (e) => { this.fehlerMerken(`sync_now: ${e.message}`); return null; })
      .then(async (r) => { if (!this.aus) await this.k.befehl('status').catch(() => {}); return r; })
      .finally(() => { clearInterval(fortschritt); this.laeuft = null; });
    return this.laeuft;
  }

  // The first-run dialog's connect (ImapFormular), then the page's reaction to a new account
  // (Hauptfenster's kontoWechsel): a pass, the accessory pass, the account list and the main
  // account.
  async imapVerbinden(argumente) {
    const r = await this.k.gemessen('imap_verbinden', argumente);
    this.passStarten();
    this.zubehoerStarten();
    void Promise.all([this.k.befehl('konten'), this.k.befehl('konto_aktuell')]).catch(() => {});
    return r;
  }

  beenden() {
    this.aus = true;
    clearInterval(this.uhr);
    clearTimeout(this.zubehoerUhr);
  }
}

// `n` busy loops (`yes > /dev/null`) beside the row: one set on the machine serves every bench
// that runs, so only those missing are started here; `anzahl` counts all that run beside, and
// `beenden` ends exactly the ones started here, by pid.
export function lastStarten(n = Number(process.env.KELVO_BENCH_LAST ?? 6)) {
  let laufend = 0;
  try {
    laufend = Number(execFileSync('pgrep', ['-c', '-x', 'yes'], { encoding: 'utf8' }).trim()) || 0;
  } catch {
    // pgrep ends with 1 when none runs
  }
  const schleifen = Array.from({ length: Math.max(0, n - laufend) }, () => spawn('yes', [], { stdio: ['ignore', 'ignore', 'ignore'] }));
  return {
    anzahl: laufend + schleifen.length,
    beenden: () => Promise.all(schleifen.map((p) => new Promise((r) => {
      if (p.exitCode !== null || p.signalCode !== null) return r();
      p.once('exit', r);
      p.kill('SIGTERM');
    }))),
  };
}

// The load averages over 1, 5 and 15 minutes, as printed beside every row.
export const lastText = () => `Last ${loadavg().map((x) => x.toFixed(1)).join(' / ')}`;

// Runs a program to its end; answers the wall milliseconds at this client and the processor
// seconds of the child (user and system, from GNU time), with its output on failure.
export function ausfuehren(befehl, argumente, { umgebung, cwd } = {}) {
  return new Promise((fertig, scheitern) => {
    const t = performance.now();
    const p = spawn('/usr/bin/time', ['-f', '\n__zeit %U %S %M', befehl, ...argumente],
      { env: umgebung ?? process.env, cwd, stdio: ['ignore', 'pipe', 'pipe'] });
    let aus = '', fehler = '';
    p.stdout.on('data', (d) => { aus += d; });
    p.stderr.on('data', (d) => { fehler += d; });
    p.once('exit', (code) => {
      const ms = performance.now() - t;
      const m = /__zeit ([\d.]+) ([\d.]+) (\d+)\s*$/.exec(fehler);
      if (code !== 0) return scheitern(new Error(`${befehl} endete mit ${code}: ${fehler.slice(-2000)}`));
      fertig({ ms, cpu: m ? Number(m[1]) + Number(m[2]) : NaN, spitzeMib: m ? Number(m[3]) / 1024 : NaN, aus });
    });
  });
}

// Polls `bedingung` (async) every `takt` ms until it holds; throws after `ms`.
// `wecker` (a promise) ends the wait for the next look early once it settles: an event the
// page reacts to at once is not met a poll period late.
export async function warteBis(bedingung, was, { ms = 600_000, takt = 50, wecker } = {}) {
  const ende = performance.now() + ms;
  let geweckt = false;
  const weckruf = wecker ? Promise.resolve(wecker).then(() => { geweckt = true; }, () => { geweckt = true; }) : null;
  for (;;) {
    const w = await bedingung();
    if (w) return w;
    if (performance.now() > ende) throw new Error(`Zeit abgelaufen: ${was}`);
    await (weckruf && !geweckt ? Promise.race([warten(takt), weckruf]) : warten(takt));
  }
}

// The page's merge of an `agent_stand` answer `seit` the report it holds
// (ui/src/mitarbeiter/stand.ts); null when it names another report (then ask for the whole one).
export function standEinarbeiten(gehalten, antwort) {
  if (typeof antwort.seit !== 'string') return antwort;
  if (!gehalten || gehalten.stand !== antwort.seit) return null;
  const { seit: _seit, listen, ...felder } = antwort;
  const neu = { ...gehalten, ...felder };
  for (const [name, aenderung] of Object.entries(listen ?? {})) {
    const weg = new Set(aenderung.weg ?? []);
    const eintraege = aenderung.neu ?? [];
    const geaendert = new Map(eintraege.map((e) => [e.id, e]));
    const bisher = Array.isArray(neu[name]) ? neu[name] : [];
    const bekannt = new Set(bisher.map((e) => e.id));
    const bleibt = bisher.filter((e) => !weg.has(e.id)).map((e) => geaendert.get(e.id) ?? e);
    const dazu = eintraege.filter((e) => !bekannt.has(e.id));
    neu[name] = aenderung.vorne ? [...dazu, ...bleibt] : [...bleibt, ...dazu];
  }
  return neu;
}

export function median(werte) {
  const s = [...werte].sort((a, b) => a - b);
  return s.length ? s[Math.floor(s.length / 2)] : NaN;
}

// Runs the two sides `paare` times, the order swapped every pair; each side answers its
// measured value (ms) or an object with `ms`. Answers both lists and the per-pair ratios.
export async function abwechselnd(paare, wir, sie) {
  const w = [], s = [];
  for (let i = 0; i < paare; ++i) {
    if (i % 2 === 0) { w.push(await wir(i)); s.push(await sie(i)); }
    else { s.push(await sie(i)); w.push(await wir(i)); }
  }
  return paarung(w, s);
}

// Pairs of measurements as a row: each side's median and span, and their time over ours per
// pair ("Tempo": above 1 we are faster), with the lowest and highest pair.
export function paarung(wir, sie) {
  const ms = (x) => (typeof x === 'number' ? x : x.ms);
  const tempo = wir.map((x, i) => ms(sie[i]) / Math.max(1e-9, ms(x)));
  return {
    wir, sie, tempo,
    text(gegen) {
      const z = (l) => `${f(median(l.map(ms)))} ms (${f(Math.min(...l.map(ms)))}–${f(Math.max(...l.map(ms)))})`;
      return `wir ${z(wir)} | ${gegen} ${z(sie)} | Tempo ${median(tempo).toFixed(2)} × ` +
        `(Paare ${tempo.map((t) => t.toFixed(2)).join(', ')})`;
    },
  };
}

const f = (x) => (x >= 100 ? x.toFixed(0) : x.toFixed(1));
