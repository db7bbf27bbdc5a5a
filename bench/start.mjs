// The start of kelvo in both modes, with an empty store (made by one start before the measured
// ones):
//   browser mode: from the spawn until the first command (messages_page) is answered through
//     the bridge;
//   desktop mode, on a private Xvfb with a session bus of the run's own: from the spawn until the
//     main window is viewable, until it first shows content (`inhalt`: at least 64 distinct
//     colours; an empty window or a bare page background has one or two) and until that content
//     stands on the interface's own background, neither the empty window's nor the white of the
//     page before its styles apply (`bemalt`: the painted interface), by kelvo_fensterbild.
// With KELVO_BENCH_ABLAGE (a folder kelvo_imapablage filled) the browser start runs once more on
// a copy of its data folder, the store of a first IMAP pass, beside the empty store.
// KELVO_BENCH_STARTS starts per mode (default 10), min/median/max. With a second program the
// two run in alternating pairs (which goes first alternates too) and the median of the per-pair
// ratios (first ÷ second) is printed beside each side's figures.
//   node bench/start.mjs <kelvo> [<kelvo zum Vergleich>]
import { spawn } from 'node:child_process';
import { cpSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir, loadavg } from 'node:os';
import { dirname, join } from 'node:path';
import { ende, mitGrenze, nachEinemEnde, ruhig, sitzungsbus, umgebung, xvfb, zeile } from './startumgebung.mjs';

const programme = process.argv.slice(2);
if (programme.length === 0) throw new Error('Aufruf: node bench/start.mjs <kelvo> [<kelvo zum Vergleich>]');
const STARTS = Number(process.env.KELVO_BENCH_STARTS ?? 10);
const ABLAGE = process.env.KELVO_BENCH_ABLAGE;
const WAECHTER = process.env.KELVO_FENSTERBILD ?? join(dirname(programme[0]), '..', 'bench', 'kelvo_fensterbild');
const f = (x) => x.toFixed(1);
const jetzt = () => Number(process.hrtime.bigint()) / 1e6;
const last = () => loadavg().map((x) => x.toFixed(2)).join(' ');

// `bis_ruhig`: the process runs on until it is idle (the one-time work on a store new to it).
async function browserStart(programm, appdata, bis_ruhig = false) {
  const u = umgebung(appdata, { TARVEX_OBERFLAECHE: 'browser' });
  delete u.DISPLAY;
  const t0 = jetzt();
  const prozess = spawn(programm, [], { env: u, stdio: ['ignore', 'pipe', 'ignore'] });
  try {
    const [, basis, schluessel] = await zeile(prozess, /^(http:\/\/127\.0\.0\.1:\d+)\/#([0-9a-f]{64})$/);
    const r = await fetch(`${basis}/ipc/messages_page`, {
      method: 'POST',
      headers: { Authorization: `Bearer ${schluessel}`, 'X-Kelvo-Fenster': 'main', 'Content-Type': 'application/json' },
      body: JSON.stringify({ folder: 'INBOX', account: null, offset: 0, limit: 50 }),
    });
    await r.text();
    if (r.status !== 200) throw new Error(`messages_page: ${r.status}`);
    const antwort = jetzt() - t0;
    if (bis_ruhig) await ruhig(prozess.pid);
    return { antwort };
  } finally {
    await ende(prozess);
  }
}

async function desktopStart(programm, appdata, anzeige) {
  const waechter = spawn(WAECHTER, ['Fenra Kelvo'], { env: { ...process.env, DISPLAY: anzeige }, stdio: ['ignore', 'pipe', 'inherit'] });
  let prozess;
  try {
    await zeile(waechter, /^bereit$/);
    const gesehen = zeile(waechter, /^sichtbar (\d+) inhalt (\d+) bemalt (\d+)$/);
    const u = umgebung(appdata, { DISPLAY: anzeige });
    delete u.TARVEX_OBERFLAECHE;
    const t0 = jetzt();
    prozess = spawn(programm, [], { env: u, stdio: 'ignore' });
    // A hang fails with the process's stacks rather than waiting on.
    const [, sichtbar, inhalt, bemalt] = await mitGrenze(gesehen, prozess, 'das bemalte Hauptfenster');
    return { sichtbar: Number(sichtbar) / 1e6 - t0, inhalt: Number(inhalt) / 1e6 - t0, bemalt: Number(bemalt) / 1e6 - t0 };
  } finally {
    if (prozess) await ende(prozess);
    await ende(waechter);
  }
}

const median = (werte) => {
  const s = [...werte].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const spanne = (werte) => `min ${f(Math.min(...werte))} / Median ${f(median(werte))} / max ${f(Math.max(...werte))} ms`;

const ordner = mkdtempSync(join(tmpdir(), 'kelvo-bench-start-'));
let x, bus;
try {
  x = await xvfb();
  bus = await sitzungsbus();
  process.env.DBUS_SESSION_BUS_ADDRESS = bus.adresse;
  console.log(`Start (Last vorher ${last()}), ${STARTS} Starts je Art${programme.length > 1 ? ' und Programm, abwechselnd' : ''}`);
  const arten = [
    ['Browser, bis zur ersten Befehlsantwort', (p, a) => browserStart(p, a), ['antwort']],
    ['Desktop, bis das Fenster sichtbar ist / bis zur ersten bemalten Oberfläche', (p, a) => desktopStart(p, a, x.anzeige), ['sichtbar', 'inhalt', 'bemalt']],
  ];
  if (ABLAGE) arten.splice(1, 0, [`Browser mit der Ablage aus ${ABLAGE}, bis zur ersten Befehlsantwort`, (p, a, erst) => browserStart(p, a, erst), ['antwort'], ABLAGE]);
  for (const [titel, start, felder, vorlage] of arten) {
    // One store per program (a copy of the given one), made by a start that is not counted.
    const speicher = programme.map((_, i) => join(ordner, `${vorlage ? 'ablage' : felder[0]}-${i}`));
    if (vorlage) for (const s of speicher) cpSync(join(vorlage, 'TARVEX'), join(s, 'TARVEX'), { recursive: true });
    for (let i = 0; i < programme.length; ++i) await start(programme[i], speicher[i], true);
    const werte = programme.map(() => Object.fromEntries(felder.map((n) => [n, []])));
    for (let runde = 0; runde < STARTS; ++runde) {
      const folge = programme.map((_, i) => i);
      if (runde % 2) folge.reverse();
      for (const i of folge) {
        await nachEinemEnde();
        const r = await start(programme[i], speicher[i]);
        for (const n of felder) werte[i][n].push(r[n]);
      }
    }
    console.log(`${titel} (Ziel ≤ 100 ms):`);
    for (let i = 0; i < programme.length; ++i)
      console.log(`  ${programme.length > 1 ? `${i + 1}. ` : ''}${felder.map((n) => `${n} ${spanne(werte[i][n])}`).join('; ')}`);
    if (programme.length > 1)
      for (const n of felder) {
        const q = werte[0][n].map((w, k) => w / werte[1][n][k]);
        console.log(`  ${n}: 1. ÷ 2. je Paar Median ${median(q).toFixed(2)} (${Math.min(...q).toFixed(2)}–${Math.max(...q).toFixed(2)})`);
      }
  }
  console.log(`Last danach ${last()}`);
} finally {
  if (bus) await ende(bus.prozess);
  if (x) await ende(x.prozess);
  rmSync(ordner, { recursive: true, force: true });
}
