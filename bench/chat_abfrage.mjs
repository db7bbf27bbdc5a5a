// The chat's poll after one card and after a hundred: kelvo in browser mode on a fresh data
// folder whose conversation holds n − 1 answered cards (each a job, the user's message, a
// `mail.senden` action done, its approval message and Kel's answer, written with sqlite3 while no
// program runs, as a day of turns leaves them), the model set to npm @dwmkerr/mock-llm. Through
// the bridge, as the chat asks it (`agent_stand` of conversation 1, lean): the whole report (the
// first poll of a page), a poll with nothing new (`seit` the report held), and a poll right after
// a new card was written (the card before it answered): bytes and time at this client, medians.
// n = 1 and n = 100 in alternating pairs (`KELVO_BENCH_RUNDEN`, 3), six busy loops beside, the
// load printed; the line: the poll after a hundred cards costs what it costs after one.
// `KELVO_BENCH_DIALOG_KB`: each job read a mail of that size before it wrote (its payload).
//   node bench/chat_abfrage.mjs <kelvo>
import { join } from 'node:path';
import { Kelvo, mitarbeiterStarten, mockLlmStarten, sqliteAnfrage } from '../ui/e2e/harness.mjs';
import { lastStarten, lastText, median } from './nutzerweg.mjs';

const [programm] = process.argv.slice(2);
const RUNDEN = Number(process.env.KELVO_BENCH_RUNDEN ?? 3);
const ABFRAGEN = 15;
const KARTEN = 5;
// Kilobytes of the mail each card's job read before it wrote (its dialog in the job's payload), as
// a day of turns leaves them; 0: a payload of the request's text alone.
const DIALOG_KB = Number(process.env.KELVO_BENCH_DIALOG_KB ?? 0);
const q = (t) => `'${String(t).replace(/'/g, "''")}'`;
const f = (x) => (x >= 100 ? x.toFixed(0) : x.toFixed(1));

// Each job of `wo` gets the dialog of the mail it read, made by sqlite3 so that the statements
// stay short (the seed goes to sqlite3 as one argument).
function dialogSql(wo) {
  if (DIALOG_KB <= 0) return '';
  const n = DIALOG_KB * 1024;
  return `UPDATE arbeit SET inhalt=json_set(inhalt,'$.dialog',json_array(json_object('werkzeug','mail.lesen',` +
    `'argumente',json_object('konto','bench@kelvo.test','id','<angebot'||id||'@beispiel.de>')),json_object(` +
    `'ergebnis',json_object('betreff','Angebot '||id,'von','kunde'||id||'@beispiel.de','text',substr(replace(` +
    `hex(zeroblob(${Math.ceil(n / 40) + 1})),'0','Angebot '||id||' mit allen Positionen. '),1,${n}))))) WHERE ${wo};`;
}

// The rows of card `i` (its action `i` of job `i`), the card before it answered.
function karte(i, status, jetzt) {
  const argumente = JSON.stringify({ konto: 'bench@kelvo.test', an: [`kunde${i}@beispiel.de`], betreff: `Angebot ${i}`, text: `Hallo,\n\ndas Angebot ${i} passt so.\n\nViele Grüße` });
  const aktion = { id: i, werkzeug: 'mail.senden', argumente: JSON.parse(argumente), status, zeit: jetzt };
  const zeilen = [
    `INSERT INTO arbeit(id,art,inhalt,status,zeit,gespraech) VALUES(${i},'chat',${q(JSON.stringify({ text: `Schreib Kunde ${i}, dass das Angebot passt.` }))},${q(status === 'freigabe' ? 'wartet' : 'erledigt')},${jetzt},1);`,
    `INSERT INTO nachrichten(rolle,text,zeit,gespraech,arbeit) VALUES('nutzer',${q(`Schreib Kunde ${i}, dass das Angebot passt.`)},${jetzt},1,${i});`,
    `INSERT INTO aktionen(id,arbeit,werkzeug,argumente,status,zeit,gespraech) VALUES(${i},${i},'mail.senden',${q(argumente)},${q(status)},${jetzt},1);`,
    `INSERT INTO nachrichten(rolle,text,zeit,gespraech,arbeit) VALUES('freigabe',${q(JSON.stringify(aktion))},${jetzt + 1},1,${i});`,
  ];
  if (status !== 'freigabe')
    zeilen.push(`INSERT INTO nachrichten(rolle,text,zeit,gespraech,arbeit) VALUES('assistent',${q(`Die Mail an kunde${i}@beispiel.de ist gesendet.`)},${jetzt + 2},1,${i});`);
  return zeilen.join('\n');
}

async function lauf(n) {
  const mock = await mockLlmStarten('');
  const kelvo = new Kelvo(programm);
  try {
    const jetzt = Date.now() - 3_600_000;
    const alte = Array.from({ length: n - 1 }, (_, i) => karte(i + 1, 'erledigt', jetzt + i * 10_000)).join('\n');
    await mitarbeiterStarten(kelvo, mock.basis, alte ? `BEGIN;${alte}${dialogSql('1')}COMMIT;` : '');
    const db = join(kelvo.appdata, 'TARVEX', 'mitarbeiter.db');
    const abfrage = async (seit) => {
      const t0 = performance.now();
      const text = await kelvo.befehl('agent_stand', { gespraech: 1, lean: true, seit: seit ?? null });
      const ms = performance.now() - t0;
      return { ms, bytes: Buffer.byteLength(text), antwort: JSON.parse(text) };
    };
    const ganz = [];
    for (let i = 0; i < ABFRAGEN; ++i) ganz.push(await abfrage());
    let stand = ganz.at(-1).antwort.stand;
    const ruhig = [];
    for (let i = 0; i < ABFRAGEN; ++i) {
      const a = await abfrage(stand);
      if (a.antwort.seit !== stand) throw new Error(`keine Antwort der Änderungen: ${JSON.stringify(a.antwort).slice(0, 300)}`);
      stand = a.antwort.stand;
      ruhig.push(a);
    }
    const neu = [];
    for (let k = 0; k < KARTEN; ++k) {
      const i = n + k;
      const vorige = i > 1 ? `UPDATE aktionen SET status='erledigt' WHERE id=${i - 1};` : '';
      sqliteAnfrage(db, `PRAGMA busy_timeout=5000; BEGIN;${vorige}${karte(i, 'freigabe', Date.now())}${dialogSql(`id=${i}`)}COMMIT;`);
      const a = await abfrage(stand);
      const aktionen = a.antwort.listen?.aktionen?.neu ?? [];
      if (!aktionen.some((x) => x.id === i)) throw new Error(`die neue Karte ${i} fehlt: ${JSON.stringify(a.antwort).slice(0, 300)}`);
      stand = a.antwort.stand;
      neu.push(a);
      ruhig.push(await abfrage(stand));
      stand = ruhig.at(-1).antwort.stand;
    }
    const m = (l, k) => median(l.map((x) => x[k]));
    return {
      n, ganzBytes: m(ganz, 'bytes'), ganzMs: m(ganz, 'ms'), ruhigBytes: m(ruhig, 'bytes'), ruhigMs: m(ruhig, 'ms'),
      neuBytes: m(neu, 'bytes'), neuMs: m(neu, 'ms'),
    };
  } finally {
    await kelvo.beenden();
    await mock.beenden();
  }
}

const zeile = (e) => `  ${e.n} ${e.n === 1 ? 'Karte' : 'Karten'}: ganz ${e.ganzBytes.toLocaleString('de-DE')} B ${f(e.ganzMs)} ms; ` +
  `ohne Neues ${e.ruhigBytes} B ${f(e.ruhigMs)} ms; mit der neuen Karte ${e.neuBytes.toLocaleString('de-DE')} B ${f(e.neuMs)} ms`;

const last = lastStarten();
try {
  const eine = [], hundert = [];
  for (let i = 0; i < RUNDEN; ++i) {
    for (const n of i % 2 === 0 ? [1, 100] : [100, 1]) {
      const e = await lauf(n);
      (n === 1 ? eine : hundert).push(e);
      console.log(`${zeile(e)} | ${lastText()}`);
    }
  }
  const verhaeltnis = (k) => eine.map((e, i) => hundert[i][k] / e[k]);
  const spanne = (l) => `${median(l).toFixed(2)} × (Paare ${l.map((x) => x.toFixed(2)).join(', ')})`;
  console.log(`Die Abfrage des Chats nach 100 Karten gegen nach einer, ${RUNDEN} Paare abwechselnd, ${last.anzahl} × yes daneben: ` +
    `mit der neuen Karte Bytes ${spanne(verhaeltnis('neuBytes'))}, Zeit ${spanne(verhaeltnis('neuMs'))}; ` +
    `ohne Neues Bytes ${spanne(verhaeltnis('ruhigBytes'))}, Zeit ${spanne(verhaeltnis('ruhigMs'))}; ` +
    `der ganze Bericht Bytes ${spanne(verhaeltnis('ganzBytes'))}, Zeit ${spanne(verhaeltnis('ganzMs'))} | ${lastText()}`);
} finally {
  await last.beenden();
}
