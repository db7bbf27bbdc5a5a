// End-to-end harness: starts the test build of kelvo in browser mode on a
// free port with its data in a temporary folder, and drives Debian's
// Chromium through playwright-core. Later suites add their steps with
// `schritt`; each failing step leaves a screenshot in the build tree.
import { deflateSync } from 'node:zlib';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, rmSync, existsSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const CHROMIUM = process.env.KELVO_CHROMIUM || '/usr/bin/chromium';
// Without these Chromium keeps dialling out, which this machine refuses.
const FLAGGEN = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync'];

// The output of every program a suite started, printed with the first
// failing step: a run on another machine leaves nothing else to read.
const protokolle = [];
function protokollEnde(text, zeilen = 40) {
  return text.split('\n').slice(-zeilen).join('\n');
}

export class Kelvo {
  constructor(programm) {
    this.programm = programm;
    this.ordner = mkdtempSync(join(tmpdir(), 'kelvo-e2e-'));
    this.appdata = join(this.ordner, 'appdata');
    mkdirSync(this.appdata);
  }

  /** `port`: the port of an earlier run, as a restart on a fixed TARVEX_PORT keeps it. */
  async starten({ port } = {}) {
    // No test reaches PhishTank: the feed asks this machine, where nothing answers on 443.
    const umgebung = { ...process.env, APPDATA: this.appdata, TARVEX_OBERFLAECHE: 'browser', ASAN_OPTIONS: 'detect_leaks=0',
      TARVEX_PHISHTANK_HOST: '127.0.0.1', TARVEX_PHISHTANK_CDN_HOST: '127.0.0.1' };
    delete umgebung.TARVEX_PORT;
    if (port) umgebung.TARVEX_PORT = String(port);
    delete umgebung.DISPLAY;
    delete umgebung.WAYLAND_DISPLAY;
    this.prozess = spawn(this.programm, [], { env: umgebung, stdio: ['ignore', 'pipe', 'pipe'] });
    this.fehlerausgabe = '';
    this.prozess.stderr.on('data', (d) => { this.fehlerausgabe += d; });
    protokolle.push(['kelvo', () => this.fehlerausgabe]);
    this.adresse = await new Promise((fertig, scheitern) => {
      let aus = '';
      const uhr = setTimeout(() => scheitern(new Error(`kelvo nannte keine Adresse:\n${aus}\n${this.fehlerausgabe}`)), wartezeit(60_000));
      this.prozess.stdout.on('data', (d) => {
        aus += d;
        const m = /^(http:\/\/127\.0\.0\.1:\d+)\/#([0-9a-f]{64})$/m.exec(aus);
        if (m) {
          clearTimeout(uhr);
          fertig({ voll: m[0], basis: m[1], schluessel: m[2], port: Number(m[1].split(':')[2]) });
        }
      });
      this.prozess.on('exit', (code) => {
        clearTimeout(uhr);
        scheitern(new Error(`kelvo endete mit ${code}:\n${this.fehlerausgabe}`));
      });
    });
    return this.adresse;
  }

  /** Ends the running program and waits for its exit; the data folder stays. */
  async anhalten() {
    const ende = new Promise((r) => this.prozess.once('exit', r));
    this.prozess.kill('SIGTERM');
    await ende;
  }

  /** Starts the program again on the same data folder, as a user's restart. */
  async neuStarten(optionen) {
    await this.anhalten();
    return this.starten(optionen);
  }

  /** Installs a plugin archive through the program and agrees to it in the consent step. */
  async paketEinspielen(archiv) {
    const stand = async () => JSON.parse(await this.befehl('plugin_hol_stand', {}));
    await this.befehl('plugin_einspielen', { quelle: archiv });
    await warteBis(async () => (await stand()).phase === 'bestaetigen', async () => JSON.stringify(await stand()), 60_000);
    await this.befehl('plugin_einspielen_bestaetigen', { ja: true });
    await warteBis(async () => !(await stand()).laeuft, 'Einspielen endet', 60_000);
  }

  /** A command through the bridge as the main window sends it; answers the body as text. */
  async befehl(name, argumente = {}) {
    const r = await fetch(`${this.adresse.basis}/ipc/${name}`, {
      method: 'POST',
      headers: { Authorization: `Bearer ${this.adresse.schluessel}`, 'X-Kelvo-Fenster': 'main', 'Content-Type': 'application/json' },
      body: JSON.stringify(argumente),
    });
    return r.text();
  }

  leistungslog() {
    const pfad = join(this.appdata, 'TARVEX', 'leistung.log');
    return existsSync(pfad) ? readFileSync(pfad, 'utf8') : '';
  }

  async beenden() {
    // A program ended by a signal keeps exitCode null: only a running one is waited for.
    if (this.prozess && this.prozess.exitCode === null && this.prozess.signalCode === null) {
      const ende = new Promise((r) => this.prozess.once('exit', r));
      this.prozess.kill('SIGTERM');
      const uhr = setTimeout(() => this.prozess.kill('SIGKILL'), 10_000);
      await ende;
      clearTimeout(uhr);
    }
    rmSync(this.ordner, { recursive: true, force: true });
  }
}

/**
 * The throttling relay of platform/testdata/drossel.py in front of a
 * loopback server: `port` to connect to, `setzen(bytesJeSekunde,
 * verzoegerungMs)` (0: no limit) for every connection at once, `beenden()`.
 */
export async function drosselStarten(zielPort, bytesJeSekunde = 0, verzoegerungMs = 0) {
  const skript = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'platform', 'testdata', 'drossel.py');
  const prozess = spawn('/usr/bin/python3', [skript, String(zielPort), String(bytesJeSekunde), String(verzoegerungMs)],
    { stdio: ['pipe', 'pipe', 'inherit'] });
  const port = await new Promise((fertig, scheitern) => {
    let aus = '';
    prozess.stdout.on('data', (d) => {
      aus += d;
      if (aus.includes('\n')) fertig(Number(aus.split('\n')[0]));
    });
    prozess.on('exit', (code) => scheitern(new Error(`Drossel endete mit ${code}`)));
  });
  return {
    port,
    setzen: (rate, verzoegerung = 0) => prozess.stdin.write(`${rate} ${verzoegerung}\n`),
    // Cuts the line (every connection closed, new ones refused) until `oeffnen`.
    kappen: () => prozess.stdin.write('zu\n'),
    oeffnen: () => prozess.stdin.write('auf\n'),
    beenden: () => new Promise((r) => {
      if (prozess.exitCode !== null) return r();
      prozess.once('exit', r);
      prozess.stdin.end();
    }),
  };
}

/**
 * `ohneBildtakt`: frames follow each other as fast as they are done, not at
 * the display's 60 Hz, so that "until the next frame" measures the work and
 * not where in the 16.7 ms the keystroke fell.
 */
export async function browserStarten({ ohneBildtakt = false } = {}) {
  const browser = await chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    chromiumSandbox: process.getuid?.() !== 0,
    args: ohneBildtakt ? [...FLAGGEN, '--disable-frame-rate-limit', '--disable-gpu-vsync'] : FLAGGEN,
  });
  // Steps wait for what the page shows; on a loaded machine that can take longer than
  // Playwright's 30 s default. `newPage` opens its context through `newContext` too.
  const neuerKontext = browser.newContext.bind(browser);
  browser.newContext = async (...optionen) => {
    const kontext = await neuerKontext(...optionen);
    kontext.setDefaultTimeout(wartezeit());
    // Each action takes its timeout when it starts: keep it at what is left of the suite.
    if (FRIST !== null) {
      const uhr = setInterval(() => kontext.setDefaultTimeout(wartezeit()), 1_000);
      uhr.unref();
      kontext.on('close', () => clearInterval(uhr));
    }
    return kontext;
  };
  return browser;
}

/**
 * The mail list renders only the rows near what is seen: scrolls it from the
 * top until a row containing `text` is in the page and answers its locator,
 * or null when no row of the loaded list has it.
 */
export async function listenzeile(seite, text) {
  const da = await seite.locator('.kp-listenkoerper').evaluate(async (k, t) => {
    k.scrollTop = 0;
    for (;;) {
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      const z = [...k.querySelectorAll('[data-mail-row]')].find((e) => e.textContent.includes(t));
      if (z) {
        z.scrollIntoView({ block: 'center' });
        return true;
      }
      if (k.scrollTop + k.clientHeight >= k.scrollHeight - 1) return false;
      k.scrollTop += 2 * k.clientHeight;
    }
  }, text);
  return da ? seite.locator('[data-mail-row]').filter({ hasText: text }).first() : null;
}

/**
 * The yardstick of the interface benchmarks: a plain DOM list of the texts,
 * one div of `hoehe` px each, put over the page as #schlicht (the caller
 * removes it); answers the milliseconds until it is painted.
 */
export function schlichteListe(seite, texte, hoehe) {
  return seite.evaluate(async ([zeilen, h]) => {
    const box = document.createElement('div');
    box.id = 'schlicht';
    box.style.cssText = 'position:fixed;inset:0;overflow:auto;background:#fff;z-index:99';
    const t = performance.now();
    for (const text of zeilen) {
      const d = document.createElement('div');
      d.style.cssText = `height:${h}px;border-bottom:1px solid #ddd;white-space:pre-line;overflow:hidden`;
      d.textContent = text;
      box.append(d);
    }
    document.body.append(box);
    box.getBoundingClientRect();
    await new Promise((r) => requestAnimationFrame(r));
    return performance.now() - t;
  }, [texte, hoehe]);
}

/**
 * Frame times and long tasks while the element `auswahl` scrolls from top to
 * bottom in 40 steps: {p95, lang}; it ends scrolled back to the top.
 */
export function scrollMessen(seite, auswahl) {
  return seite.evaluate(async (sel) => {
    const el = document.querySelector(sel);
    const lang = [];
    const beob = new PerformanceObserver((l) => l.getEntries().forEach((e) => lang.push(e.duration)));
    beob.observe({ type: 'longtask', buffered: false });
    const rahmen = [];
    let zuletzt = performance.now();
    for (let i = 1; i <= 40; i++) {
      el.scrollTop = (el.scrollHeight * i) / 40;
      await new Promise((r) => requestAnimationFrame(r));
      const jetzt = performance.now();
      rahmen.push(jetzt - zuletzt);
      zuletzt = jetzt;
    }
    beob.disconnect();
    el.scrollTop = 0;
    rahmen.sort((a, b) => a - b);
    return { p95: rahmen[Math.floor(rahmen.length * 0.95)], lang: lang.length };
  }, auswahl);
}

/** The middle value of a list of times. */
export const median = (werte) => [...werte].sort((a, b) => a - b)[Math.floor(werte.length / 2)];

/**
 * `runden` timed calls of `aufruf` after two untimed ones that warm the
 * caches: {zeiten, letzte} with the last call's answer.
 */
export async function wiederholtMessen(aufruf, runden) {
  const zeiten = [];
  let letzte;
  for (let i = 0; i < runden + 2; i++) {
    const t = performance.now();
    letzte = await aufruf();
    if (i >= 2) zeiten.push(performance.now() - t);
  }
  return { zeiten, letzte };
}

/**
 * The figures of a direct Google Benchmark program run on the seeded
 * tarvex.db of `datenordner`: {name: {ms, bytes}}; none without a program.
 */
export function direktMessen(programm, datenordner, schluessel = (name) => name) {
  if (!programm) return {};
  const aus = JSON.parse(execFileSync(programm, ['--benchmark_format=json'],
    { env: { ...process.env, KELVO_BENCH_DB: join(datenordner, 'tarvex.db') } }));
  const ms = {};
  for (const b of aus.benchmarks) ms[schluessel(b.name)] = { ms: b.real_time, bytes: b.json_bytes };
  return ms;
}

// The bound only ends a test that would never pass; a loaded machine needs far less than it.
/**
 * Signs a plugin archive with a new minisign key in `werkstatt` and lets the
 * data folder `daten` trust that key.
 */
export function paketSignieren(archiv, werkstatt, daten) {
  execFileSync('minisign', ['-G', '-W', '-p', join(werkstatt, 'k.pub'), '-s', join(werkstatt, 'k.key')], { stdio: 'ignore' });
  execFileSync('minisign', ['-S', '-W', '-s', join(werkstatt, 'k.key'), '-m', archiv], { stdio: 'ignore' });
  mkdirSync(daten, { recursive: true });
  writeFileSync(join(daten, 'plugin-schluessel.pub'), readFileSync(join(werkstatt, 'k.pub')));
}

/** CPU seconds (user and system) a process has used so far. */
export function cpuSekunden(pid) {
  const felder = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (Number(felder[11]) + Number(felder[12])) / 100;
}

/** What a step waits at most for a state it expects where the suite's deadline is not known. */
export const WARTEZEIT = 90_000;

// ctest's TIMEOUT of the suite in seconds (shell/CMakeLists.txt passes it in). With it every wait
// lasts until shortly before that deadline, so a loaded machine gets all the time the suite has,
// and a state that never comes still fails with its message and the programs stopped before
// ctest kills the suite.
const FRIST_S = Number(process.env.KELVO_TESTFRIST);
const FRIST = FRIST_S > 0 ? performance.timeOrigin + FRIST_S * 1000 - Math.min(30_000, FRIST_S * 200) : null;

/** Milliseconds a wait that would otherwise take `ms` may last (never 0: Playwright's "for ever"). */
export function wartezeit(ms = WARTEZEIT) {
  return FRIST === null ? ms : Math.max(1, Math.floor(FRIST - Date.now()));
}

export async function warteBis(f, text, ms = WARTEZEIT) {
  const ende = Date.now() + wartezeit(ms);
  for (;;) {
    const wert = await f();
    if (wert) return wert;
    if (Date.now() > ende) throw new Error(`Zeit abgelaufen: ${typeof text === "function" ? await text() : text}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

/**
 * Resolves once `n` more answers of the command `befehl` have reached `seite`: a poll that
 * started after the call has run, however slow the machine is. Two answers are the safe
 * choice where one may already have been on its way.
 */
export function antwortenAbwarten(seite, befehl, n = 2) {
  return new Promise((fertig, fehler) => {
    let zahl = 0;
    const hoeren = (r) => {
      if (!r.url().endsWith(`/ipc/${befehl}`) || ++zahl < n) return;
      clearTimeout(uhr);
      seite.off('response', hoeren);
      fertig();
    };
    const uhr = setTimeout(() => {
      seite.off('response', hoeren);
      fehler(new Error(`Zeit abgelaufen: ${zahl} von ${n} Antworten auf ${befehl}`));
    }, wartezeit());
    seite.on('response', hoeren);
  });
}

/** A computed style of the element and the same property set from the app's variable, side by side. */
export async function stilUndVariable(ort, eigenschaft, variable) {
  return ort.evaluate((e, [name, v]) => {
    const probe = document.createElement(e.tagName);
    probe.style.setProperty(name, `var(${v})`);
    e.parentElement.append(probe);
    const soll = getComputedStyle(probe).getPropertyValue(name);
    probe.remove();
    return { ist: getComputedStyle(e).getPropertyValue(name), soll };
  }, [eigenschaft, variable]);
}

export function gleich(ist, soll, was) {
  if (ist !== soll) throw new Error(`${was}: ${JSON.stringify(ist)} statt ${JSON.stringify(soll)}`);
}

/** Runs the named steps in order and prints "N passed, N failed". */
export async function lauf(schritte, { bildordner, seiteVon }) {
  let gut = 0;
  let schlecht = 0;
  let gezeigt = false;
  // An uncaught error of the page leaves no trace on it: a click that threw looks like one never made.
  const seitenfehler = [];
  const belauscht = new WeakSet();
  const belauschen = () => {
    const s = seiteVon?.();
    if (!s || belauscht.has(s)) return;
    belauscht.add(s);
    s.on('pageerror', (e) => seitenfehler.push(e?.stack ?? String(e)));
  };
  for (const [name, f] of schritte) {
    const beginn = Date.now();
    belauschen();
    try {
      await f();
      gut += 1;
      console.log(`ok   ${name} (${Date.now() - beginn} ms)`);
    } catch (e) {
      schlecht += 1;
      console.log(`FEHL ${name}: ${e?.stack ?? e}`);
      const seite = seiteVon?.();
      const meldungen = seite ? await seite.locator('[role=alert]').allInnerTexts().catch(() => []) : [];
      if (meldungen.length > 0) console.log(`     Meldungen der Seite: ${JSON.stringify(meldungen)}`);
      for (const f of seitenfehler.splice(0)) console.log(`     Fehler der Seite: ${f}`);
      if (!gezeigt) {
        gezeigt = true;
        for (const [wer, text] of protokolle) console.log(`--- Ausgabe von ${wer} (Ende) ---\n${protokollEnde(text())}`);
      }
      if (seite && bildordner) {
        mkdirSync(bildordner, { recursive: true });
        await seite.screenshot({ path: join(bildordner, `${name.replace(/[^A-Za-z0-9äöüÄÖÜß_-]+/g, '_')}.png`) }).catch(() => {});
      }
    }
  }
  console.log(`${gut} passed, ${schlecht} failed`);
  return schlecht === 0;
}

/**
 * A live page on an empty data folder opens the first-run dialog; suites
 * that do not connect through it close it with Escape. Returns at once when
 * the program lists an account.
 */
export async function ersteinrichtungSchliessen(seite) {
  const konten = await seite.evaluate(() => window.__KELVO__?.aufrufen('konten', {}) ?? null);
  if (konten === null) return;
  if (Array.isArray(konten) && konten.length > 0) return;
  const dialog = seite.getByRole('dialog', { name: 'Ersteinrichtung' });
  await dialog.waitFor();
  await seite.keyboard.press('Escape');
  await dialog.waitFor({ state: 'detached' });
}

export function freierPort() {
  return new Promise((fertig) => {
    const s = createServer().listen(0, '127.0.0.1', () => {
      const p = s.address().port;
      s.close(() => fertig(p));
    });
  });
}

/**
 * Runs the steps `f` of a suite without a browser against `kelvo` and `mock`: a failure prints
 * the ends of both logs; both are stopped and the process ends with the suite's result.
 */
export async function ohneBrowserLaufen(name, kelvo, mock, f) {
  let gut = false;
  try {
    await f();
    gut = true;
  } catch (e) {
    console.error(e);
    console.error(protokollEnde(mock.protokoll()));
    console.error(protokollEnde(kelvo.fehlerausgabe ?? ''));
  } finally {
    await kelvo.beenden();
    await mock.beenden();
  }
  console.log(`${name}: ${gut ? 'in Ordnung' : 'FEHLER'}`);
  process.exit(gut ? 0 : 1);
}

/**
 * One statement through sqlite3 on the database at `pfad`, its output trimmed. While the running
 * program writes there, it waits up to 10 s for the lock instead of failing at once.
 */
export function sqliteAnfrage(pfad, anfrage) {
  return execFileSync('sqlite3', ['-cmd', '.timeout 10000', pfad, anfrage], { encoding: 'utf8' }).trim();
}

/**
 * Starts `kelvo` twice: the first start creates its databases, which then get the model at
 * `modellBasis`, no self-evaluation in idle cycles and `mitarbeiterSql` while no program has
 * them open. Answers `sql(db)`, a reader of the named database through sqlite3.
 */
export async function mitarbeiterStarten(kelvo, modellBasis, mitarbeiterSql = '') {
  await kelvo.starten();
  const daten = join(kelvo.appdata, 'TARVEX');
  const sql = (db) => (anfrage) => sqliteAnfrage(join(daten, db), anfrage);
  // The co-worker opens its database after the address line.
  await warteBis(() => existsSync(join(daten, 'mitarbeiter.db'))
    && sql('mitarbeiter.db')("SELECT count(*) FROM sqlite_master WHERE name='meta'") === '1', 'mitarbeiter.db angelegt');
  const ende = new Promise((r) => kelvo.prozess.once('exit', r));
  kelvo.prozess.kill('SIGTERM');
  await ende;
  sql('tarvex.db')(`INSERT OR REPLACE INTO meta(key,value) VALUES('llm_url','${modellBasis}'),('llm_modell','mock-modell')`);
  sql('mitarbeiter.db')(`INSERT INTO meta(id, wert) VALUES ('evaluationSettings', '{"enabled":false}');${mitarbeiterSql}`);
  await kelvo.starten();
  return sql;
}

/**
 * npm @dwmkerr/mock-llm on a free loopback port with the given `rules:`
 * list (YAML, last match wins): `basis` as a user enters it, `anfragen()`
 * the chat requests it has taken so far, `beenden()`.
 */
export async function mockLlmStarten(regeln) {
  const ordner = mkdtempSync(join(tmpdir(), 'kelvo-mock-llm-'));
  const konfiguration = join(ordner, 'mock-llm.yaml');
  // Every chat message is routed first: by default it stays in its conversation (a suite's own
  // rule, given later, wins).
  writeFileSync(konfiguration, `streaming:\n  chunkSize: 5\n  chunkIntervalMs: 1\nrules:\n${mockLlmRoutingRegel()}${regeln}`);
  const paket = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'third_party', 'node_modules', '@dwmkerr', 'mock-llm', 'dist', 'main.js');
  // A real endpoint takes the co-worker's long requests; the mock's own body limit is 100 kB.
  const grenze = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'agent', 'testdata', 'mock_llm_grenze.cjs');
  // The port is free when asked but may be taken before the mock binds it
  // (the suites run side by side): only the mock's own start line counts,
  // and a mock that could not bind starts again on another port.
  let port;
  let prozess;
  let protokoll = '';
  for (let versuch = 1; ; versuch += 1) {
    port = await freierPort();
    protokoll = '';
    prozess = spawn(process.execPath, ['--require', grenze, paket, '--config', konfiguration],
      { env: { ...process.env, HOST: '127.0.0.1', PORT: String(port) }, stdio: ['ignore', 'pipe', 'pipe'] });
    prozess.stdout.on('data', (d) => { protokoll += d; });
    prozess.stderr.on('data', (d) => { protokoll += d; });
    const laeuft = await warteBis(() => (prozess.exitCode !== null ? 'beendet'
      : protokoll.includes(`running on 127.0.0.1:${port}`) && 'laeuft'), () => `mock-llm meldet sich nicht:\n${protokoll}`);
    if (laeuft === 'laeuft') break;
    if (versuch === 3) throw new Error(`mock-llm startet nicht:\n${protokoll}`);
  }
  await warteBis(async () => fetch(`http://127.0.0.1:${port}/health`).then((r) => r.ok, () => false), () => `mock-llm antwortet nicht:\n${protokoll}`);
  protokolle.push(['mock-llm', () => protokoll]);
  let marken = 0;
  return {
    basis: `http://127.0.0.1:${port}/v1`,
    anfragen: async () => {
      // The mock logs each request on arrival, in order, but its output reaches us on a pipe of
      // its own, behind the answers: once a request of ours after them is logged, every earlier
      // one is read too.
      marken += 1;
      const marke = `GET /kelvo-marke-${marken}`;
      await fetch(`http://127.0.0.1:${port}/kelvo-marke-${marken}`).then((r) => r.arrayBuffer(), () => null);
      await warteBis(() => protokoll.split('\n').some((z) => z.trim() === marke), () => `mock-llm protokolliert nicht:\n${protokoll}`);
      return protokoll.split('\n').filter((z) => z.trim() === 'POST /v1/chat/completions').length;
    },
    protokoll: () => protokoll,
    beenden: () => new Promise((r) => {
      rmSync(ordner, { recursive: true, force: true });
      if (prozess.exitCode !== null) return r();
      prozess.once('exit', r);
      prozess.kill('SIGTERM');
    }),
  };
}

/** One mock-llm rule answering the routing of a chat message with `entscheidung`. */
export function mockLlmRoutingRegel(entscheidung = { mode: 'current', cardId: '', title: '', question: '', confidence: 1 }) {
  const nachricht = JSON.stringify({ id: 'c1', object: 'chat.completion', model: 'mock-modell',
    choices: [{ message: { role: 'assistant', content: JSON.stringify(entscheidung) }, finish_reason: 'stop' }] });
  return `  - path: "/v1/chat/completions"\n    method: "POST"\n    match: "starts_with(body.messages[0].content, 'Ordne ausschließlich')"\n`
    + `    response:\n      status: 200\n      content: |\n        ${nachricht}\n`;
}

/** One mock-llm rule answering requests whose answer schema has the property `schluessel` with `inhalt` (JSON). */
export function mockLlmRegel(schluessel, inhalt) {
  const nachricht = JSON.stringify({ id: 'c1', object: 'chat.completion', model: 'qwen3',
    choices: [{ message: { role: 'assistant', content: JSON.stringify(inhalt) }, finish_reason: 'stop' }] });
  return `  - path: "/v1/chat/completions"\n    method: "POST"\n    match: "contains(keys(body.response_format.json_schema.schema.properties), '${schluessel}')"\n`
    + `    response:\n      status: 200\n      content: |\n        ${nachricht}\n`;
}

/**
 * One mock-llm rule answering Kel's instructions with the model step
 * `schritt` ({antwort, werkzeug, argumente}). With `auftrag`, only in the job
 * of that user message; with `nach`, only once the job's steps name that text
 * (a later cycle of the same job).
 */
export function mockLlmKelRegel(schritt, { auftrag, nach } = {}) {
  const teile = ["starts_with(body.messages[0].content, 'Du bist Kel, der persönliche Mitarbeiter')"];
  // The job's context goes to the model as the last message, its user text as `nutzerauftrag`.
  if (auftrag) teile.push(`contains(body.messages[-1].content, '${JSON.stringify({ nutzerauftrag: auftrag }).slice(1, -1)}')`);
  if (nach) teile.push(`contains(body.messages[-1].content, '${nach}')`);
  const nachricht = JSON.stringify({ id: 'c1', object: 'chat.completion', model: 'mock-modell',
    choices: [{ message: { role: 'assistant', content: JSON.stringify({ werkzeug: '', argumente: '{}', ...schritt }) }, finish_reason: 'stop' }] });
  return `  - path: "/v1/chat/completions"\n    method: "POST"\n    match: ${JSON.stringify(teile.join(' && '))}\n`
    + `    response:\n      status: 200\n      content: |\n        ${nachricht}\n`;
}

/**
 * A throw-away credential store (platform/testdata/mit_schluesselbund.sh)
 * for programs started afterwards: sets DBUS_SESSION_BUS_ADDRESS;
 * `beenden()` closes the session.
 */
export async function schluesselbundStarten() {
  const skript = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'platform', 'testdata', 'mit_schluesselbund.sh');
  const prozess = spawn(skript, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  const adresse = await new Promise((fertig, scheitern) => {
    let aus = '';
    prozess.stdout.on('data', (d) => {
      aus += d;
      if (aus.includes('\n')) fertig(aus.split('\n')[0]);
    });
    prozess.on('exit', (code) => scheitern(new Error(`Schlüsselbund endete mit ${code}`)));
  });
  process.env.DBUS_SESSION_BUS_ADDRESS = adresse;
  return {
    beenden: () => new Promise((r) => {
      if (prozess.exitCode !== null) return r();
      prozess.once('exit', r);
      prozess.stdin.end();
    }),
  };
}

/**
 * Runs the calling suite again inside a private network namespace
 * (`unshare --user --map-root-user --net`, `lo` up), for peers that bind
 * fixed ports or every address. Answers inside the namespace; outside it
 * ends the process with the inner run's exit code, or with 0 and a message
 * where user namespaces are missing.
 */
export function imPrivatenNetz(datei) {
  if (process.env.KELVO_E2E_PRIVATES_NETZ) return;
  if (spawnSync('unshare', ['--user', '--map-root-user', '--net', 'true']).status !== 0) {
    console.log('Ohne unprivilegierte Benutzer-Namensräume kein privates Netz; übersprungen.');
    process.exit(0);
  }
  const r = spawnSync('unshare', ['--user', '--map-root-user', '--net', 'sh', '-c', 'ip link set lo up && exec "$0" "$@"',
    process.execPath, fileURLToPath(datei), ...process.argv.slice(2)],
  { stdio: 'inherit', env: { ...process.env, KELVO_E2E_PRIVATES_NETZ: '1' } });
  process.exit(r.status ?? 1);
}

// A PNG of noise, so that it does not compress: `seite` pixels square, RGB.
export function pngBauen(seite) {
  const crc = (puffer) => {
    let c = ~0;
    for (const b of puffer) {
      c ^= b;
      for (let k = 0; k < 8; k++) c = (c >>> 1) ^ (0xedb88320 & -(c & 1));
    }
    return ~c >>> 0;
  };
  const block = (art, daten) => {
    const laenge = Buffer.alloc(4);
    laenge.writeUInt32BE(daten.length);
    const inhalt = Buffer.concat([Buffer.from(art), daten]);
    const pruef = Buffer.alloc(4);
    pruef.writeUInt32BE(crc(inhalt));
    return Buffer.concat([laenge, inhalt, pruef]);
  };
  const kopf = Buffer.alloc(13);
  kopf.writeUInt32BE(seite, 0);
  kopf.writeUInt32BE(seite, 4);
  kopf.set([8, 2, 0, 0, 0], 8);
  const zeilen = Buffer.alloc(seite * (seite * 3 + 1));
  let z = 12345;
  for (let i = 0; i < zeilen.length; i++) {
    z = (z * 1103515245 + 12345) >>> 0;
    zeilen[i] = i % (seite * 3 + 1) === 0 ? 0 : z >>> 24;
  }
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), block('IHDR', kopf),
    block('IDAT', deflateSync(zeilen, { level: 0 })), block('IEND', Buffer.alloc(0))]);
}
