// 5,000 moves of the co-worker's file plans on the user's road, beside `mv` and a disk writer.
// The bench build's kelvo starts as its own process in browser mode on a fresh data folder, its
// model a loopback server of this bench that answers the co-worker's steps as a model would:
// the plan's preview (`files.preview_changes` of 1,000 moves), `files.history` for its
// `planId`, then `files.apply_changes` of 50 after each batch until the plan is done. The bench
// drives the program as the chat does: a conversation with a granted working folder
// (`agent_files_grant_root`), each order sent with `agent_senden`, the conversation's notices
// heard (`agent_stand_abonnieren`, with the page's 200 ms poll beside) and its state read
// (`agent_stand`), each card approved with its own answer and fingerprint as its "Ja,
// ausführen" sends it. 5 plans of 1,000 files of 16 KiB move from one folder to another.
// Beside it, in alternated pairs, `mv` of as many such files of its own as its own process
// (and `mv` with one `sync -f` after it, the floor of moves durable when reported), while a disk
// writer (`dd … oflag=direct` in a loop) and six busy loops run; the load printed with every
// pair. Printed per run: the batches' own time (from each approval sent until the page reads
// its card done, summed: the line's figure), the whole road from the first order to the last
// card done (with the model's steps and the cards' preparation), and kelvo's processor time.
//   node bench/dateiplaene.mjs <kelvo>
//   KELVO_BENCH_RUNDEN (3) pairs; KELVO_BENCH_DATEIEN (5000) files; KELVO_BENCH_LAST (6) loops.
import { execFileSync, spawn } from 'node:child_process';
import { createServer } from 'node:http';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { randomBytes } from 'node:crypto';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Programm, ausfuehren, lastStarten, lastText, median, standEinarbeiten, warteBis } from './nutzerweg.mjs';

const programm = process.argv[2] ?? process.env.KELVO_PROGRAMM;
const RUNDEN = Number(process.env.KELVO_BENCH_RUNDEN ?? 3);
const DATEIEN = Number(process.env.KELVO_BENCH_DATEIEN ?? 5000);
const JE_PLAN = Math.min(1000, DATEIEN);
const PLAENE = Math.ceil(DATEIEN / JE_PLAN);
const ABSCHNITT = 50;
const f = (x) => (x >= 100 ? x.toFixed(0) : x.toFixed(1));
const ordner = mkdtempSync(join(process.env.KELVO_BENCH_ORDNER ?? tmpdir(), 'kelvo-dateiplaene-'));

// ---- The model: each step from what the co-worker's request carries (its order and the steps
// of its job so far).

const auftrag = (p) => `Verschiebe Teil ${p} aus v nach x.`;
const modell = { scope: '', anfragen: 0 };
function kelSchritt(kontext) {
  const p = Number(/Verschiebe Teil (\d+) aus v nach x/.exec(kontext.nutzerauftrag ?? '')?.[1] ?? NaN);
  if (!Number.isInteger(p)) return { antwort: 'Gern.' };
  const schritte = kontext.arbeitsschritte ?? [];
  const letzter = schritte.at(-1);
  const anzahl = Math.min(JE_PLAN, DATEIEN - p * JE_PLAN);
  if (!schritte.some((s) => s.werkzeug === 'files.preview_changes')) {
    const changes = Array.from({ length: anzahl }, (_, i) => i + p * JE_PLAN)
      .map((i) => ({ action: 'move', source: `v/${i}.bin`, destination: `x/${i}.bin` }));
    return { werkzeug: 'files.preview_changes', argumente: JSON.stringify({ scopeId: modell.scope, changes }) };
  }
  const verlauf = schritte.find((s) => s.werkzeug === 'files.history');
  if (!verlauf) return { werkzeug: 'files.history', argumente: JSON.stringify({ scopeId: modell.scope, limit: 1 }) };
  const plan = /planId\\*"\s*:\s*\\*"([^"\\]+)/.exec(JSON.stringify(verlauf.ergebnis))?.[1];
  if (!plan) throw new Error(`keine planId in ${JSON.stringify(verlauf.ergebnis).slice(0, 500)}`);
  const erledigt = schritte.filter((s) => s.werkzeug === 'files.apply_changes' && s.ergebnis).length;
  if (erledigt * ABSCHNITT >= anzahl && letzter?.werkzeug === 'files.apply_changes')
    return { antwort: `Teil ${p} ist verschoben.` };
  return { werkzeug: 'files.apply_changes', argumente: JSON.stringify({ planId: plan, batchSize: ABSCHNITT }) };
}

function antwortText(body) {
  const system = body.messages?.[0]?.content ?? '';
  if (system.startsWith('Ordne ausschließlich'))
    return JSON.stringify({ mode: 'current', cardId: '', title: '', question: '', confidence: 1 });
  if (system.startsWith('Du bist Kel, der persönliche Mitarbeiter')) {
    let kontext = {};
    try { kontext = JSON.parse(body.messages.at(-1).content); } catch { /* no job context */ }
    const s = JSON.stringify({ werkzeug: '', argumente: '{}', antwort: '', ...kelSchritt(kontext) });
    modell.zuletzt = `${s.slice(0, 300)} nach ${JSON.stringify((kontext.arbeitsschritte ?? []).map((x) => [x.werkzeug, !!x.ergebnis]))}`;
    return s;
  }
  return '{}';
}

const server = createServer((req, res) => {
  let text = '';
  req.on('data', (d) => { text += d; });
  req.on('end', () => {
    modell.anfragen += 1;
    let body = {};
    try { body = JSON.parse(text); } catch { /* answered as an unknown request */ }
    const stueck = (x) => `data: ${JSON.stringify({ id: 'c1', object: 'chat.completion.chunk', model: 'bench-modell', ...x })}\n\n`;
    res.writeHead(200, { 'Content-Type': 'text/event-stream' });
    res.end(stueck({ choices: [{ index: 0, delta: { role: 'assistant', content: antwortText(body) }, finish_reason: null }] })
      + stueck({ choices: [{ index: 0, delta: {}, finish_reason: 'stop' }] })
      + stueck({ choices: [], usage: { prompt_tokens: 1, completion_tokens: 1, total_tokens: 2 } })
      + 'data: [DONE]\n\n');
  });
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const modellBasis = `http://127.0.0.1:${server.address().port}/v1`;

// ---- Files, the disk writer and the program

function dateienAnlegen(pfad, n) {
  mkdirSync(pfad, { recursive: true });
  for (let i = 0; i < n; ++i) writeFileSync(join(pfad, `${i}.bin`), randomBytes(16 * 1024));
}
function zurueck(von, nach) {
  for (const n of readdirSync(von)) renameSync(join(von, n), join(nach, n));
}
const sql = (db, anfrage) => execFileSync('sqlite3', ['-cmd', '.timeout 10000', db, anfrage], { encoding: 'utf8' }).trim();

// `dd` of 64 MiB past the page cache, again and again, on the file system of the moves.
function plattenschreiber() {
  const p = spawn('sh', ['-c', `while :; do dd if=/dev/zero of='${join(ordner, 'dd.bin')}' bs=1M count=64 oflag=direct status=none; done`],
    { detached: true, stdio: 'ignore' });
  return { beenden: () => new Promise((r) => { p.once('exit', r); process.kill(-p.pid, 'SIGTERM'); }) };
}

// A fresh data folder whose model is ours and whose co-worker does no self-evaluation while idle.
async function programmStarten() {
  const datenordner = mkdtempSync(join(ordner, 'daten-'));
  const daten = join(datenordner, 'TARVEX');
  // A command in front (KELVO_BENCH_VORWEG, a profiler) runs the measured start only.
  const vorweg = process.env.KELVO_BENCH_VORWEG;
  delete process.env.KELVO_BENCH_VORWEG;
  const erst = await Programm.starten(programm, { datenordner });
  if (vorweg !== undefined) process.env.KELVO_BENCH_VORWEG = vorweg;
  await warteBis(() => existsSync(join(daten, 'mitarbeiter.db'))
    && sql(join(daten, 'mitarbeiter.db'), "SELECT count(*) FROM sqlite_master WHERE name='meta'") === '1', 'mitarbeiter.db');
  await erst.beenden({ behalten: true });
  sql(join(daten, 'tarvex.db'), `INSERT OR REPLACE INTO meta(key,value) VALUES('llm_url','${modellBasis}'),('llm_modell','bench-modell')`);
  sql(join(daten, 'mitarbeiter.db'), `INSERT INTO meta(id, wert) VALUES ('evaluationSettings', '{"enabled":false}')`);
  return { k: await Programm.starten(programm, { datenordner }), datenordner };
}

// One run: the 5 orders one after the other, each card approved as soon as the page reads it.
async function kelvoLauf(ablage) {
  const { k, datenordner } = await programmStarten();
  try {
    let gespraech = 0;
    // A notice during a read makes the next read follow at once, as the page's `nochmal`.
    let gemeldet = () => { nochmal = true; };
    let nochmal = false;
    await k.abonnieren('agent_stand_abonnieren', (n) => { if (n?.gespraech === gespraech) gemeldet(); });
    // The page's state after a notice, or its 200 ms poll while a step is waiting; read as the
    // page reads it, with the `stand` it holds (`seit`), the changes worked in.
    let gehalten = null;
    const standzeiten = [];
    const naechsterStand = async (bedingung, was) => {
      const ende = performance.now() + Number(process.env.KELVO_BENCH_GRENZE ?? 120_000);
      for (;;) {
        nochmal = false;
        gemeldet = () => { nochmal = true; };
        const { ms, wert: antwort } = await k.gemessen('agent_stand', { gespraech, lean: true, seit: gehalten?.stand ?? null });
        standzeiten.push(ms);
        gehalten = standEinarbeiten(gehalten, antwort) ?? await k.befehl('agent_stand', { gespraech, lean: true, seit: null });
        const s = gehalten;
        const w = bedingung(s);
        if (w) return w;
        if (performance.now() > ende)
          throw new Error(`Zeit abgelaufen: ${was}\n${JSON.stringify((s.nachrichten ?? []).slice(-3).map((n) => [n.rolle, String(n.text).slice(0, 200)]))} ${JSON.stringify(s.jobs).slice(0, 400)} ${s.activeJobId}\n${modell.zuletzt}\n${k.fehlerausgabe.slice(-2000)}`);
        if (nochmal) continue;
        await new Promise((r) => {
          const uhr = setTimeout(r, 200);
          gemeldet = () => { clearTimeout(uhr); r(); };
        });
      }
    };
    const cpu = k.cpu();
    const beginn = performance.now();
    let abschnitte = 0, summe = 0;
    const zeiten = [];
    for (let p = 0; p < PLAENE; ++p) {
      gehalten = null;
      gespraech = Number(await k.befehl('agent_gespraech_neu', { titel: `Teil ${p}`, fortsetzen: null }));
      modell.scope = (await k.befehl('agent_files_grant_root', { conversation: gespraech, path: ablage })).scopeId;
      await k.befehl('agent_senden', { text: auftrag(p), gespraech });
      const fertig = new Set();
      for (;;) {
        // The next card, or the order's answer once every batch is done.
        const karte = await naechsterStand((s) => {
          const a = (s.aktionen ?? []).find((x) => x.werkzeug === 'files.apply_changes' && x.status === 'freigabe' && !fertig.has(x.id));
          if (a) return a;
          // Every batch done and the order's job ended.
          return fertig.size * ABSCHNITT >= Math.min(JE_PLAN, DATEIEN - p * JE_PLAN) && s.activeJobId == null && 'fertig';
        }, `Karte ${abschnitte + 1}`);
        if (karte === 'fertig') break;
        const t = performance.now();
        await k.befehl('agent_senden', { text: `Freigabe ${karte.id}: Ja, bitte ausführen.`, gespraech, fingerabdruck: karte.fingerabdruck });
        const erg = await naechsterStand((s) => {
          const a = (s.aktionen ?? []).find((x) => x.id === karte.id);
          return a && !['freigabe', 'bestaetigt', 'laeuft', 'queued'].includes(a.status) && a;
        }, `Abschnitt ${abschnitte + 1}`);
        const ms = performance.now() - t;
        const z = erg.ergebnis?.counts ?? {};
        if (erg.status !== 'erledigt' || (erg.ergebnis?.processedBatch?.length ?? 0) !== ABSCHNITT || z.failed || z.uncertain)
          throw new Error(`Abschnitt ${abschnitte + 1}: ${erg.status} ${JSON.stringify(erg.ergebnis ?? null).slice(0, 600)}`);
        fertig.add(karte.id);
        abschnitte += 1;
        summe += ms;
        zeiten.push(ms);
      }
    }
    const weg = performance.now() - beginn;
    const bewegt = readdirSync(join(ablage, 'x')).length;
    if (bewegt !== DATEIEN || abschnitte * ABSCHNITT !== DATEIEN) throw new Error(`${bewegt} Dateien in x, ${abschnitte} Abschnitte`);
    return { ms: summe, weg, cpu: k.cpu() - cpu, abschnitte, median: median(zeiten), laengster: Math.max(...zeiten),
      stand: standzeiten.length, standMedian: median(standzeiten), standSumme: standzeiten.reduce((a, b) => a + b, 0) };
  } finally {
    await k.beenden();
    rmSync(datenordner, { recursive: true, force: true });
  }
}

const ablage = join(ordner, 'Ablage');
dateienAnlegen(join(ablage, 'v'), DATEIEN);
mkdirSync(join(ablage, 'x'));
dateienAnlegen(join(ordner, 'mv_q'), DATEIEN);
mkdirSync(join(ordner, 'mv_z'));
const mv = async (mitSync) => {
  const r = await ausfuehren('sh', ['-c', `mv '${join(ordner, 'mv_q')}'/*.bin '${join(ordner, 'mv_z')}'/${mitSync ? ` && sync -f '${join(ordner, 'mv_z')}'` : ''}`]);
  zurueck(join(ordner, 'mv_z'), join(ordner, 'mv_q'));
  return r;
};

// The busy loops on the machine (a shared set counts: KELVO_BENCH_LAST=0 starts none).
const yes = () => { try { return Number(execFileSync('pgrep', ['-c', '-x', 'yes'], { encoding: 'utf8' }).trim()); } catch { return 0; } };
const last = lastStarten();
const schreiber = plattenschreiber();
try {
  const wir = [], sie = [], mitSync = [];
  for (let i = 0; i < RUNDEN; ++i) {
    const kelvo = async () => {
      const r = await kelvoLauf(ablage);
      zurueck(join(ablage, 'x'), join(ablage, 'v'));
      wir.push(r);
    };
    const anker = async () => { sie.push(await mv(false)); mitSync.push(await mv(true)); };
    if (i % 2 === 0) { await kelvo(); await anker(); } else { await anker(); await kelvo(); }
    const w = wir.at(-1), s = sie.at(-1), m = mitSync.at(-1);
    console.log(`  Paar ${i + 1}: ${DATEIEN.toLocaleString('de-DE')} Verschiebungen in ${w.abschnitte} Abschnitten ${f(w.ms)} ms ` +
      `(je Abschnitt Median ${f(w.median)}, längster ${f(w.laengster)} ms; der ganze Weg ${f(w.weg)} ms, Prozessor ${f(w.cpu * 1000)} ms; ${w.stand} × agent_stand, Median ${f(w.standMedian)} ms) | ` +
      `mv ${f(s.ms)} ms (Prozessor ${f(s.cpu * 1000)} ms), mv + sync -f ${f(m.ms)} ms | ${f(w.ms / s.ms)} × mv | ${yes()} × yes | ${lastText()}`);
  }
  const q = wir.map((w, i) => w.ms / sie[i].ms);
  const qs = wir.map((w, i) => w.ms / mitSync[i].ms);
  const qw = wir.map((w, i) => w.weg / sie[i].ms);
  const spanne = (l) => `${median(l).toFixed(2)} × (${l.map((x) => x.toFixed(2)).join(', ')})`;
  console.log(`Dateipläne: ${DATEIEN.toLocaleString('de-DE')} Verschiebungen je 16 KiB über die Brücke, ${yes()} × yes und dd oflag=direct daneben: ` +
    `${spanne(q)} mv; ${spanne(qs)} mv + sync -f; der ganze Weg ${spanne(qw)} mv; Ziel ≤ 5 × mv in jedem Paar: ` +
    `${q.every((x) => x <= 5) ? 'gehalten' : 'nicht gehalten'} | ${lastText()}`);
} finally {
  await schreiber.beenden();
  await last.beenden();
  server.close();
  rmSync(ordner, { recursive: true, force: true });
}
