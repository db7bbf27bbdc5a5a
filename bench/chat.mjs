// Chat panel benchmark against kelvo in browser mode on a fresh data folder
// whose mitarbeiter.db holds 500 messages with tables and 50 approvals:
// (the state report carries the newest 150 of them)
//   1. polls while nothing changes: long tasks and frame times over ten
//      seconds with the panel open, beside the bare `agent_stand` round trip;
//   2. a poll that brings one new message: the longest task, beside the same;
//   3. a 100 KB answer with tables and cards beside the same text as one
//      paragraph (the longest task while each appears);
//   4. the user's wait: a message typed in the panel until Kel's answer
//      stands in it, the model (npm @dwmkerr/mock-llm) answering at once.
//   node bench/chat.mjs <kelvo>
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { Kelvo, browserStarten, median, mockLlmKelRegel, mockLlmStarten, warteBis, wiederholtMessen } from '../ui/e2e/harness.mjs';

const [programm] = process.argv.slice(2);
const RUNDEN = Number(process.env.KELVO_BENCH_RUNDEN ?? 30);
const f = (x) => x.toFixed(2);
const q = (t) => `'${String(t).replace(/'/g, "''")}'`;

const tabelle = (n) => `| Posten | Betrag | Stand |\n|---|---|---|\n${Array.from({ length: 8 }, (_, i) => `| Posten ${n}-${i} | ${1000 + i},50 € | offen |`).join('\n')}`;

const ANTWORT = 'Hallo zurück, der Stand ist aktuell.';
const mock = await mockLlmStarten(mockLlmKelRegel({ antwort: ANTWORT }));
const kelvo = new Kelvo(programm);
// A first start makes the data folder; the model setting goes in between.
await kelvo.starten();
const ende = new Promise((r) => kelvo.prozess.once('exit', r));
kelvo.prozess.kill('SIGTERM');
await ende;
execFileSync('sqlite3', [join(kelvo.appdata, 'TARVEX', 'tarvex.db'),
  `INSERT OR REPLACE INTO meta(key,value) VALUES('llm_url','${mock.basis}'),('llm_modell','mock-modell')`]);
const adresse = await kelvo.starten();
const browser = await browserStarten();
try {
  const ipc = (befehl, argumente) => kelvo.befehl(befehl, argumente);
  await ipc('agent_stand', { gespraech: 1, lean: true });
  const db = join(kelvo.appdata, 'TARVEX', 'mitarbeiter.db');
  await warteBis(() => existsSync(db), 'mitarbeiter.db');
  const sql = (text) => execFileSync('sqlite3', [db], { input: `PRAGMA busy_timeout=5000;\n${text}` });
  const jetzt = Date.now();
  const zeilen = ["INSERT INTO arbeit(id,art,inhalt,status,zeit,gespraech) VALUES(1,'chat','{}','erledigt'," + jetzt + ',1);'];
  for (let i = 0; i < 500; i++) {
    const rolle = i % 2 ? 'assistent' : 'nutzer';
    const text = rolle === 'nutzer' ? `Frage ${i}: Wie steht es um Posten ${i}?` : `Hier der Stand zu **Posten ${i}**:\n\n${tabelle(i)}\n\nSag Bescheid, wenn du mehr brauchst.`;
    zeilen.push(`INSERT INTO nachrichten(rolle,text,zeit,gespraech) VALUES(${q(rolle)},${q(text)},${jetzt - (600 - i) * 1000},1);`);
  }
  for (let i = 0; i < 50; i++) {
    const argumente = JSON.stringify({ an: [`k${i}@beispiel.de`], betreff: `Angebot ${i}`, text: 'Hallo,\n\nanbei das Angebot.' });
    zeilen.push(`INSERT INTO aktionen(id,arbeit,werkzeug,argumente,status,ergebnis,zeit) VALUES(${100 + i},1,'mail.senden',${q(argumente)},'erledigt',NULL,${jetzt - 1000});`);
    zeilen.push(`INSERT INTO nachrichten(rolle,text,zeit,gespraech) VALUES('freigabe',${q(JSON.stringify({ id: 100 + i, werkzeug: 'mail.senden', argumente: JSON.parse(argumente), status: 'erledigt', zeit: jetzt - 1000 }))},${jetzt - 500 + i},1);`);
  }
  sql(`BEGIN;\n${zeilen.join('\n')}\nCOMMIT;`);

  const { zeiten: rund } = await wiederholtMessen(() => ipc('agent_stand', { gespraech: 1, lean: true }), RUNDEN);

  const seite = await (await browser.newContext({ viewport: { width: 1600, height: 950 } })).newPage();
  await seite.goto(adresse.voll);
  await seite.waitForFunction(() => document.querySelector('.ma-chat'), null, { timeout: 60_000 });
  await seite.evaluate(() => window.dispatchEvent(new CustomEvent('kelvo-chat-oeffnen')));
  await seite.waitForFunction(() => document.querySelectorAll('.ma-chat[data-open="true"] .ma-zeile').length >= 100, null, { timeout: 120_000 });

  // Long tasks and frame times in a window of the page's own polls.
  const beobachten = (ms, vorher) => seite.evaluate(async ([dauer, aktion]) => {
    const lange = [];
    const po = new PerformanceObserver((l) => { for (const e of l.getEntries()) lange.push(e.duration); });
    po.observe({ type: 'longtask', buffered: false });
    const rahmen = [];
    let zuletzt = performance.now();
    let weiter = true;
    const schritt = (t) => { rahmen.push(t - zuletzt); zuletzt = t; if (weiter) requestAnimationFrame(schritt); };
    requestAnimationFrame(schritt);
    if (aktion) window.__bench_aktion = aktion;
    await new Promise((r) => setTimeout(r, dauer));
    weiter = false;
    po.disconnect();
    rahmen.sort((a, b) => a - b);
    return { lange: lange.length, langeMs: lange.reduce((a, b) => a + b, 0), laengste: Math.max(0, ...lange), p95: rahmen[Math.floor(rahmen.length * 0.95)] ?? 0 };
  }, [ms, vorher]);

  const ruhig = await beobachten(10_000);
  console.log('Chat mit 500 Nachrichten und 50 Aktionen, Abfragen ohne Änderung (10 s)');
  console.log(`  lange Aufgaben ${ruhig.lange} (${f(ruhig.langeMs)} ms), längste ${f(ruhig.laengste)} ms, Bildzeit p95 ${f(ruhig.p95)} ms; agent_stand über die Brücke ${f(median(rund))} ms`);

  const neueNachricht = async (text) => {
    const messen = beobachten(4000);
    sql(`INSERT INTO nachrichten(rolle,text,zeit,gespraech) VALUES('assistent',${q(text)},${Date.now()},1);`);
    return messen;
  };
  const eine = await neueNachricht('Eine neue kurze Antwort.');
  console.log('Abfrage mit einer neuen Nachricht');
  console.log(`  längste Aufgabe ${f(eine.laengste)} ms, agent_stand ${f(median(rund))} ms, Verhältnis ${f(eine.laengste / median(rund))}`);

  let gross = '';
  for (let i = 0; gross.length < 100_000; i++) {
    gross += `### Abschnitt ${i}\n\n${tabelle(i)}\n\n\`\`\`karten\n${JSON.stringify([{ art: 'mail', kennung: `m${i}`, betreff: `Rechnung ${i}`, von: 'buchhaltung@beispiel.de' }])}\n\`\`\`\n\n`;
  }
  const schlicht = gross.replace(/[\n|#`*[\]{}]/g, ' ');
  const mitTabellen = await neueNachricht(gross);
  const absatz = await neueNachricht(schlicht);
  console.log(`Antwort von ${Math.round(gross.length / 1000)} KB mit Tabellen und Karten`);
  console.log(`  längste Aufgabe ${f(mitTabellen.laengste)} ms, derselbe Text als ein Absatz ${f(absatz.laengste)} ms, Verhältnis ${f(mitTabellen.laengste / Math.max(1, absatz.laengste))}`);

  // From Enter until the answer's row is in the panel, the page polling as it
  // does, in a conversation of its own (the long one above would pass the
  // mock's request limit).
  const eigenes = Number(await ipc('agent_gespraech_neu', { titel: 'Warten auf Kel', fortsetzen: null }));
  await seite.evaluate((g) => window.dispatchEvent(new CustomEvent('kelvo-chat-oeffnen', { detail: { gespraech: g } })), eigenes);
  await seite.getByText('Warten auf Kel').first().waitFor({ timeout: 20_000 });
  const feld = seite.getByRole('textbox', { name: 'Nachricht an Kel' });
  const antworten = () => seite.evaluate((t) => (document.querySelector('.ma-chat')?.innerText ?? '').split(t).length - 1, ANTWORT);
  const warten = [];
  for (let i = 0; i < Math.max(5, Math.round(RUNDEN / 3)); i++) {
    const vorher = await antworten();
    await feld.fill(`Runde ${i}: Wie ist der Stand?`);
    const beginn = performance.now();
    await feld.press('Enter');
    await seite.waitForFunction(([t, n]) => (document.querySelector('.ma-chat')?.innerText ?? '').split(t).length - 1 > n,
      [ANTWORT, vorher], { timeout: 60_000, polling: 'raf' });
    warten.push(performance.now() - beginn);
  }
  warten.sort((a, b) => a - b);
  console.log(`Nachricht bis zur Antwort im Chat, Modell antwortet sofort (${warten.length} Nachrichten)`);
  console.log(`  Median ${f(median(warten))} ms, kürzeste ${f(warten[0])} ms, längste ${f(warten[warten.length - 1])} ms (Ziel ≤ 500 ms)`);
} finally {
  await browser.close();
  await kelvo.beenden();
  await mock.beenden();
}
