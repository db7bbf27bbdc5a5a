// What the start and memory benchmarks share: kelvo's environment for a run, its orderly end,
// and a private Xvfb.
import { spawn } from 'node:child_process';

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

// A private X server on a free display, told by -displayfd.
export function xvfb() {
  const p = spawn('Xvfb', ['-displayfd', '3', '-nolisten', 'tcp', '-screen', '0', '1400x900x24'], { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  return new Promise((fertig, scheitern) => {
    let aus = '';
    p.stdio[3].on('data', (d) => {
      aus += d;
      if (aus.includes('\n')) fertig({ prozess: p, anzeige: `:${aus.trim()}` });
    });
    p.once('exit', (c) => scheitern(new Error(`Xvfb endete mit ${c}`)));
  });
}
