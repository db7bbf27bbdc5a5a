// What the start and memory benchmarks share: kelvo's environment for a run, its orderly end,
// a private Xvfb with a session bus, a child's output line, a start in browser mode, the wait
// until a process is idle, and a limit on a start's wait that writes out the hung process's stacks.
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';

// kelvo's environment with `appdata` as its data folder; the phishing feed stays on loopback.
export function umgebung(appdata, extra) {
  const u = { ...process.env, APPDATA: appdata, TARVEX_PHISHTANK_HOST: '127.0.0.1', TARVEX_PHISHTANK_CDN_HOST: '127.0.0.1', ...extra };
  delete u.TARVEX_PORT;
  delete u.WAYLAND_DISPLAY;
  return u;
}

// Ends `prozess` with SIGTERM unless it has ended; resolves once it has.
export function ende(prozess) {
  return new Promise((r) => {
    if (prozess.exitCode !== null || prozess.signalCode !== null) return r();
    prozess.once('exit', r);
    prozess.kill('SIGTERM');
  });
}

// A private X server on a free display, told by -displayfd. Without -noreset the server resets
// whenever its last client leaves, i.e. after every start, and a start that connects meanwhile
// loses its connection: the run would measure the server's reset.
export function xvfb() {
  const p = spawn('Xvfb', ['-displayfd', '3', '-nolisten', 'tcp', '-noreset', '-screen', '0', '1400x900x24'], { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  return new Promise((fertig, scheitern) => {
    let aus = '';
    p.stdio[3].on('data', (d) => {
      aus += d;
      if (aus.includes('\n')) fertig({ prozess: p, anzeige: `:${aus.trim()}` });
    });
    p.once('exit', (c) => scheitern(new Error(`Xvfb endete mit ${c}`)));
  });
}

// The next line of a child's standard output matching `muster`; fails when the child ends first.
export function zeile(prozess, muster) {
  return new Promise((fertig, scheitern) => {
    const leser = createInterface({ input: prozess.stdout });
    const beendet = (c) => scheitern(new Error(`${prozess.spawnfile} endete mit ${c}`));
    leser.on('line', (z) => {
      const m = muster.exec(z);
      if (!m) return;
      prozess.off('exit', beendet);
      leser.close();
      fertig(m);
    });
    prozess.once('exit', beendet);
  });
}

// A session bus of the run's own, as a desktop has one: without it GLib would start one per
// display by X11 autolaunch (with the accessibility bus), left running after the run.
export function sitzungsbus() {
  const p = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'ignore'] });
  return zeile(p, /^(unix:.+)$/).then(([, adresse]) => ({ prozess: p, adresse }));
}

export const warten = (ms) => new Promise((r) => setTimeout(r, ms));

// Before a measured start that follows the end of an earlier one: the kernel's fair share counts
// an ended program's threads against its session a while longer (their load halves every 32 ms),
// and beside a CPU load a start in the same session right after one took twice as long as after
// 300 ms. A user's start follows no earlier one by milliseconds.
export const nachEinemEnde = () => warten(500);

// Browser mode: kelvo on `appdata` (behind `vorweg`, a command and its arguments that run it,
// when given) until its address line, then one command; answers the time, the running process
// and a function that calls a command through the bridge.
export async function browserStarten(programm, appdata, vorweg = []) {
  const u = umgebung(appdata, { TARVEX_OBERFLAECHE: 'browser' });
  delete u.DISPLAY;
  const t0 = performance.now();
  const [befehlszeile, ...argumente] = [...vorweg, programm];
  const prozess = spawn(befehlszeile, argumente, { env: u, stdio: ['ignore', 'pipe', 'ignore'] });
  const adresse = await new Promise((fertig, scheitern) => {
    let aus = '';
    prozess.stdout.on('data', (d) => {
      aus += d;
      const m = /^(http:\/\/127\.0\.0\.1:\d+)\/#([0-9a-f]{64})$/m.exec(aus);
      if (m) fertig({ basis: m[1], schluessel: m[2] });
    });
    prozess.once('exit', (c) => scheitern(new Error(`kelvo endete mit ${c}`)));
  });
  const befehl = async (name, argumente) => {
    const r = await fetch(`${adresse.basis}/ipc/${name}`, {
      method: 'POST',
      headers: { Authorization: `Bearer ${adresse.schluessel}`, 'X-Kelvo-Fenster': 'main', 'Content-Type': 'application/json' },
      body: JSON.stringify(argumente),
    });
    const text = await r.text();
    if (r.status !== 200) throw new Error(`${name}: ${r.status} ${text.slice(0, 200)}`);
    return text;
  };
  await befehl('messages_page', { folder: 'INBOX', account: null, offset: 0, limit: 50 });
  return { ms: performance.now() - t0, prozess, befehl };
}

// Waits until the process used no CPU for two half seconds in a row (at most two minutes).
export async function ruhig(pid) {
  const cpu = () => {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    const felder = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return Number(felder[11]) + Number(felder[12]);
  };
  let vorher = cpu();
  for (let still = 0, i = 0; still < 2 && i < 240; ++i) {
    await warten(500);
    const jetzt = cpu();
    still = jetzt === vorher ? still + 1 : 0;
    vorher = jetzt;
  }
}


// How long a start may take before it counts as hung (KELVO_BENCH_STARTGRENZE, in seconds).
export const STARTGRENZE_MS = Number(process.env.KELVO_BENCH_STARTGRENZE ?? 120) * 1000;

// Every thread's stack of `pid` (by gdb) into a file of its own; answers the file's path.
export function stapelSchreiben(pid, anlass) {
  const datei = join(mkdtempSync(join(tmpdir(), 'kelvo-bench-stapel-')), `kelvo-${pid}.txt`);
  const r = spawnSync('gdb', ['-p', String(pid), '-batch', '-ex', 'thread apply all bt'], { encoding: 'utf8', maxBuffer: 64 << 20 });
  writeFileSync(datei, `${anlass}\n\n${r.stdout ?? ''}${r.stderr ?? ''}${r.error ? `gdb: ${r.error.message}\n` : ''}`);
  return datei;
}

// `warte` (a promise) within STARTGRENZE_MS; past it the stacks of `prozess` are written out, the
// process is killed and the start fails with a message that names what it waited on and the file.
export async function mitGrenze(warte, prozess, worauf) {
  let uhr;
  const grenze = new Promise((_, scheitern) => {
    uhr = setTimeout(() => {
      const anlass = `kelvo (pid ${prozess.pid}) wartete ${STARTGRENZE_MS / 1000} s vergeblich auf ${worauf}`;
      const datei = prozess.exitCode === null ? stapelSchreiben(prozess.pid, anlass) : null;
      prozess.kill('SIGKILL');
      scheitern(new Error(`${anlass}; ${datei ? `die Stapel aller Threads stehen in ${datei}` : 'der Prozess war schon beendet'}`));
    }, STARTGRENZE_MS);
  });
  try {
    return await Promise.race([warte, grenze]);
  } finally {
    clearTimeout(uhr);
  }
}

// Desktop mode on `anzeige`: polls xwininfo until the main window of `prozess` is viewable,
// within STARTGRENZE_MS; fails when the process ends first.
export function fensterSichtbar(prozess, anzeige) {
  let aus = false;
  const schauen = (async () => {
    while (!aus) {
      // A turn of the event loop between the looks, else the child's exit is never seen.
      await new Promise(setImmediate);
      if (prozess.exitCode !== null) throw new Error(`kelvo endete mit ${prozess.exitCode}`);
      const r = spawnSync('xwininfo', ['-name', 'Fenra Kelvo'], { env: { ...process.env, DISPLAY: anzeige }, encoding: 'utf8' });
      if (/Map State: IsViewable/.test(r.stdout)) return;
    }
  })();
  return mitGrenze(schauen, prozess, 'das sichtbare Hauptfenster').finally(() => { aus = true; });
}
