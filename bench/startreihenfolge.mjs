// Writes shell/startreihenfolge.txt, the functions of the program that its start and the memory
// bench's work run, for the release link to place side by side: the release `kelvo` under
// callgrind through the flow of speicher_start.mjs on its 100,000-mail store (one start not
// traced that catches the store up, then the traced start: first answer, the start's checks
// until the process is idle, pages of 1,000 and searches by rank and by date).
//   node bench/startreihenfolge.mjs <kelvo> <kelvo_imapablage>
import { execFileSync } from 'node:child_process';
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { browserStarten, ende, ruhig } from './startumgebung.mjs';

const [programm, imapablage] = process.argv.slice(2);
const ANZAHL = 100_000;
const ziel = join(dirname(fileURLToPath(import.meta.url)), '..', 'shell', 'startreihenfolge.txt');
const ordner = mkdtempSync(join(tmpdir(), 'kelvo-startreihenfolge-'));
const spur = join(ordner, 'callgrind.out');

const valgrind = ['valgrind', '--tool=callgrind', '--demangle=no', '--dump-instr=no', '--compress-strings=no',
  '--compress-pos=no', `--callgrind-out-file=${spur}`];
const starten = (verfolgt) => browserStarten(programm, join(ordner, 'daten'), verfolgt ? valgrind : []);

try {
  const ablage = join(process.env.KELVO_BENCH_ORDNER ?? join(tmpdir(), 'kelvo-bench-imapablage'), String(ANZAHL));
  execFileSync(imapablage, [ablage, String(ANZAHL)], { stdio: ['ignore', 'inherit', 'inherit'] });
  cpSync(join(ablage, 'TARVEX'), join(ordner, 'daten', 'TARVEX'), { recursive: true });
  let b = await starten(false);
  await ruhig(b.prozess.pid);
  await ende(b.prozess);
  b = await starten(true);
  await ruhig(b.prozess.pid);
  for (const offset of [0, 1000, 50_000, 99_000]) await b.befehl('messages_page', { folder: 'INBOX', account: null, offset, limit: 1000 });
  for (const query of ['Rechnung', 'Müller', 'Rech', 'Angebot'])
    for (const nachDatum of [false, true]) await b.befehl('suche', { query, bereich: 'postfach', nachDatum });
  await b.befehl('status', {});
  await ruhig(b.prozess.pid);
  await ende(b.prozess);

  // Functions of the program's own object, in the order callgrind first lists them; a name
  // seen again in a recursion ('2) or without a symbol (0x…) is left out.
  const programmname = basename(programm);
  const namen = new Set();
  let objekt = '';
  for (const zeile of readFileSync(spur, 'utf8').split('\n')) {
    if (zeile.startsWith('ob=')) objekt = zeile.slice(3);
    else if (zeile.startsWith('fn=') && basename(objekt) === programmname) {
      const name = zeile.slice(3).replace(/'\d+$/, '');
      if (!name.startsWith('0x')) namen.add(name);
    }
  }
  writeFileSync(ziel, [...namen].join('\n') + '\n');
  console.log(`${namen.size} Funktionen nach ${ziel}`);
} finally {
  rmSync(ordner, { recursive: true, force: true });
}
