// 1 % flag changes on the user's road (started by kelvo_bench_nutzerweg, bench/nutzerweg.hpp):
// kelvo of the bench build as its own process, first synced through its bridge (untimed), and
// mbsync's maildir first synced; then every hundredth mail's \Flagged changes at the server
// (set and cleared in turns) right before each pair, and the page's pass (`sync_now`, timed at
// this client until its answer) runs beside `mbsync -a` as its own process, the order alternated. KELVO_BENCH_MAIL_PAARE pairs (default 5) while the embedding backlog
// after the first sync drains, and as many once it is done; busy loops beside, load printed.
import { execSync } from 'node:child_process';
import { mkdirSync, readFileSync, rmSync } from 'node:fs';
import { Hauptfenster, Programm, abwechselnd, ausfuehren, lastStarten, lastText, warteBis, warten } from './nutzerweg.mjs';

const programm = process.env.KELVO_PROGRAMM;
const n = Number(process.env.KELVO_NACHRICHTEN);
const argumente = JSON.parse(process.env.KELVO_VERBINDEN);
const PAARE = Number(process.env.KELVO_BENCH_MAIL_PAARE ?? 5);
const doveadm = (a) => execSync(`${process.env.KELVO_DOVEADM} ${a}`, { stdio: ['ignore', 'pipe', 'pipe'] }).toString();
const mbsync = () => ausfuehren('mbsync', ['-q', '-c', process.env.KELVO_MBSYNCRC, '-a']);
// Sign-ins the server logged so far (its log beside the configuration doveadm is given): those
// during a `sync_now` are its pass's own (mbsync runs before or after it, never beside).
const dovecotLog = /-c '([^']+)\/dovecot\.conf'/.exec(process.env.KELVO_DOVEADM)?.[1] + '/dovecot.log';
const anmeldungen = () => (readFileSync(dovecotLog, 'utf8').match(/imap-login: (?:Info: )?Login:/g) ?? []).length;

// Every hundredth UID, as doveadm's search takes them.
const uids = Array.from({ length: Math.max(1, Math.floor(n / 100)) }, (_, i) => i * 100 + 1).join(',');
let gesetzt = false;
const aendern = () => {
  doveadm(`flags ${gesetzt ? 'remove' : 'add'} -u ${process.env.KELVO_BENUTZER} '\\Flagged' mailbox INBOX uid ${uids}`);
  gesetzt = !gesetzt;
};

// Before each pair: mbsync's one-second maildir clock past its last run, then the change, which
// the side that runs first meets at once. When kelvo runs second its watcher in IDLE may have
// brought the change already: what each `sync_now` brought is printed.
const vorDemPaar = async () => {
  await warten(1_100);
  aendern();
};

const last = lastStarten();
const k = await Programm.starten(programm);
const fenster = new Hauptfenster(k);
try {
  await warten(Math.max(0, 5_000 - (performance.now() - k.gestartet)));
  await fenster.imapVerbinden(argumente);
  await warteBis(async () => (await k.befehl('status')).messageCount >= n, 'erster Abgleich', { takt: 200 })
    .catch(async (e) => {
      // What the page would show: the count it stopped at, the notice and the failed commands.
      const s = await k.befehl('status').catch(() => ({}));
      const h = await k.befehl('hinweis').catch(() => null);
      console.log(`erster Abgleich steht bei ${s.messageCount} von ${n}; Hinweis: ${h}; gescheitert: ${JSON.stringify(fenster.fehler)}`);
      throw e;
    });
  await fenster.laeuft;
  rmSync(process.env.KELVO_MAILDIR, { recursive: true, force: true });
  mkdirSync(process.env.KELVO_MAILDIR, { recursive: true });
  await mbsync();

  console.log(`\n== 1 % Flags (\\Flagged an ${uids.split(',').length} Mails) über die Brücke, ${n} Mails, ` +
    `${PAARE} Paare in wechselnder Reihenfolge, ${last.anzahl} × yes daneben; ${anmeldungen()} Anmeldungen bisher`);
  // The performance log's waits for the core (from 20 ms on) since `ab` lines, by who waited:
  // how many, and the longest and all together in ms.
  const wartezeiten = (ab) => {
    const w = {};
    for (const z of k.leistungslog().split('\n').slice(ab)) {
      const [, art, ms, wer] = z.split('\t');
      if (art !== 'warten') continue;
      const e = (w[wer] ??= { n: 0, laengste: 0, summe: 0 });
      e.n += 1;
      e.laengste = Math.max(e.laengste, Number(ms));
      e.summe += Number(ms);
    }
    return JSON.stringify(w);
  };
  const reihe = async (was) => {
    const ab = k.leistungslog().split('\n').length - 1;
    const lasten = [];
    const geaendert = [];
    const angemeldet = [];
    const p = await abwechselnd(PAARE, async (i) => {
      if (i % 2 === 0) await vorDemPaar();
      const vorher = anmeldungen();
      const { ms, wert } = await k.gemessen('sync_now');
      angemeldet.push(anmeldungen() - vorher);
      geaendert.push(wert.upserted);
      lasten.push(lastText());
      return ms;
    }, async (i) => {
      if (i % 2 === 1) await vorDemPaar();
      return mbsync();
    });
    const s = await k.befehl('status');
    console.log(`${was}: ${p.text('mbsync -a')}`);
    console.log(`  sync_now brachte ${geaendert.join(', ')}, meldete dabei ${angemeldet.join(', ')} Sitzungen an; Rückstand danach ${s.embedBacklog}, Index ${s.indexedDocuments}`);
    console.log(`  Warten im Leistungslog: ${wartezeiten(ab)}`);
    if (process.env.KELVO_BENCH_AUFZEICHNEN === '1')
      console.log(k.leistungslog().split('\n').slice(ab).filter(Boolean).map((z) => `  | ${z}`).join('\n'));
    console.log(`  ${lasten.join(' · ')}`);
  };
  await reihe('während der Rückstand abgearbeitet wird');
  // The backlog's state once a minute: where a drain that does not come through stands.
  const nachlaufAb = performance.now();
  let gemeldet = nachlaufAb;
  await warteBis(async () => {
    const s = await k.befehl('status');
    if (performance.now() - gemeldet >= 60_000) {
      gemeldet = performance.now();
      console.log(`  Rückstand nach ${((gemeldet - nachlaufAb) / 1000).toFixed(0)} s: ${s.embedBacklog}, ` +
        `Index ${s.indexedDocuments}, Vektoren ${s.indexedVectors}; ${lastText()}`);
    }
    return s.embedBacklog === 0 && s.indexedDocuments >= n;
  }, 'Rückstand abgearbeitet', { ms: 1_800_000, takt: 1_000 });
  console.log(`  Rückstand abgearbeitet nach ${((performance.now() - nachlaufAb) / 1000).toFixed(0)} s`);
  await reihe('nach dem Rückstand');
} finally {
  fenster.beenden();
  await k.beenden();
  await last.beenden();
}
