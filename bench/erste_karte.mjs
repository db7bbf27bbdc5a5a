// The first approval card through the page, every time (kelvo_bench_nutzerweg runs it with the
// account and the peers in the environment, see nutzerweg.hpp): in each fresh run the bench
// build's kelvo starts in browser mode with the model set to npm @dwmkerr/mock-llm (answering at
// once: Kel's step for the card's message is a `mail.senden` that needs approval), the main
// window opens in Chromium, the account is connected as the first-run dialog does it and, once
// the first sync has stored its first mails, the card's message is typed into a new
// conversation of the chat: from its Enter until the card stands painted in the page (line:
// at most 500 ms in every run). Beside it, the same message on a fresh program once its first
// pass has listed every mail (the index drain and the embedding still at work), in alternating
// pairs, six busy loops beside, the load printed. Each run also prints where the wait went: the page's own calls (`agent_senden`,
// each `agent_stand` and whether it carried the card) and when the core's notices of a changed
// conversation reached it, from the page's clock.
//   KELVO_BENCH_RUNDEN (5) pairs; KELVO_BENCH_VORHER=<kelvo> an earlier build beside each run.
import { join } from 'node:path';
import { Kelvo, browserStarten, mitarbeiterStarten, mockLlmKelRegel, mockLlmStarten } from '../ui/e2e/harness.mjs';
import { lastStarten, lastText, median } from './nutzerweg.mjs';

const programm = process.env.KELVO_PROGRAMM;
// An earlier build in the same rounds, each run of it beside the same run of this one.
const vorher = process.env.KELVO_BENCH_VORHER;
const argumente = JSON.parse(process.env.KELVO_VERBINDEN);
const n = Number(process.env.KELVO_NACHRICHTEN);
const RUNDEN = Number(process.env.KELVO_BENCH_RUNDEN ?? 5);
const AUFTRAG = 'Schreib Bea, dass das Angebot passt.';
const ANTWORT = 'Hallo zurück, der Stand ist aktuell.';
const f = (x) => (x >= 100 ? x.toFixed(0) : x.toFixed(1));

const bewertung = JSON.stringify({ id: 'c1', object: 'chat.completion', model: 'mock-modell',
  choices: [{ message: { role: 'assistant', content: JSON.stringify({ priority: 'mittel', bullets: ['Ein Angebot.'], needs_reply: false }) }, finish_reason: 'stop' }] });
const regeln = mockLlmKelRegel({ antwort: ANTWORT })
  + mockLlmKelRegel({ antwort: '', werkzeug: 'mail.senden', argumente: JSON.stringify({ konto: process.env.KELVO_BENUTZER, an: ['bea@kelvo.test'], betreff: 'Angebot', text: 'Hallo Bea, das Angebot passt.' }) }, { auftrag: AUFTRAG })
  + `  - path: "/v1/chat/completions"\n    method: "POST"\n    match: "starts_with(body.messages[0].content, 'Du bist der Assistent eines deutschsprachigen Geschäftspostfachs')"\n`
  + `    response:\n      status: 200\n      content: |\n        ${bewertung}\n`;

// The page's calls, from its own clock: every fetch of /ipc/ with its start, end and whether
// an `agent_stand` answer carried an approval.
const MITSCHNITT = () => {
  window.__ipc = [];
  window.__kanal = [];
  const echt = window.fetch.bind(window);
  window.fetch = async (ziel, init) => {
    const url = String(typeof ziel === 'string' ? ziel : ziel.url);
    // The event stream: when a notice of a changed conversation reaches the page.
    if (url.includes('/kanal')) {
      const r = await echt(ziel, init);
      if (!r.body) return r;
      const dekoder = new TextDecoder();
      const mit = new TransformStream({ transform(stueck, weiter) {
        if (dekoder.decode(stueck, { stream: true }).includes('gespraech')) window.__kanal.push(performance.now());
        weiter.enqueue(stueck);
      } });
      return new Response(r.body.pipeThrough(mit), { status: r.status, statusText: r.statusText, headers: r.headers });
    }
    if (!url.includes('/ipc/')) return echt(ziel, init);
    const befehl = url.split('/ipc/')[1];
    const beginn = performance.now();
    const r = await echt(ziel, init);
    if (befehl === 'agent_stand' || befehl === 'agent_senden') {
      const text = await r.clone().text();
      window.__ipc.push({ befehl, beginn, ende: performance.now(), karte: text.includes('"rolle":"freigabe"') });
    }
    return r;
  };
};

async function lauf(browser, waehrend, bau = programm) {
  const mock = await mockLlmStarten(regeln);
  const kelvo = new Kelvo(bau);
  try {
    await mitarbeiterStarten(kelvo, mock.basis);
    const kontext = await browser.newContext({ viewport: { width: 1600, height: 950 } });
    await kontext.addInitScript(MITSCHNITT);
    const seite = await kontext.newPage();
    await seite.goto(kelvo.adresse.voll);
    await seite.waitForFunction(() => document.querySelector('.ma-chat'), null, { timeout: 120_000 });
    const ipc = async (b, a) => {
      const t = await kelvo.befehl(b, a);
      try { return JSON.parse(t); } catch { return t; }
    };
    // The first-run dialog's connect, then the page's pass for the new account.
    const verbunden = await ipc('imap_verbinden', argumente);
    if (verbunden !== process.env.KELVO_BENUTZER) throw new Error(`imap_verbinden: ${JSON.stringify(verbunden)}`);
    ipc('sync_now', {}).catch(() => {});
    // Right after the pass stored its first mails, or (the anchor) once it has listed them all.
    for (const ende = Date.now() + 300_000; Date.now() < ende;) {
      const s = await ipc('status', {});
      if ((s?.messageCount ?? 0) >= (waehrend ? 1 : n)) break;
      await new Promise((r) => setTimeout(r, 20));
    }
    const gespraech = Number(await ipc('agent_gespraech_neu', { titel: 'Angebot an Bea', fortsetzen: null }));
    await seite.evaluate((g) => window.dispatchEvent(new CustomEvent('kelvo-chat-oeffnen', { detail: { gespraech: g } })), gespraech);
    await seite.getByText('Angebot an Bea').first().waitFor({ timeout: 60_000 });
    const feld = seite.getByRole('textbox', { name: 'Nachricht an Kel' });
    await feld.fill(AUFTRAG);
    // From the page's clock: Enter, then the frame after the one in which the card stands.
    await seite.evaluate(() => {
      window.__ipc.length = 0;
      window.__karte = new Promise((fertig) => {
        document.addEventListener('keydown', (e) => {
          if (e.key !== 'Enter') return;
          const t0 = performance.now();
          window.__t0 = t0;
          const schau = () => {
            if (document.querySelector('article[aria-label^="Freigabe "], [role="article"][aria-label^="Freigabe "]'))
              requestAnimationFrame(() => fertig(performance.now() - t0));
            else requestAnimationFrame(schau);
          };
          requestAnimationFrame(schau);
        }, { capture: true, once: true });
      });
    });
    await feld.press('Enter');
    const ms = await seite.evaluate(() => Promise.race([window.__karte, new Promise((r) => setTimeout(() => r(null), 60_000))]));
    const aufrufe = await seite.evaluate(() => window.__ipc.map((a) => ({ ...a, beginn: a.beginn - window.__t0, ende: a.ende - window.__t0 })));
    const kanal = await seite.evaluate(() => window.__kanal.map((t) => t - window.__t0).filter((t) => t >= 0));
    const s = await ipc('status', {});
    const log = kelvo.leistungslog().split('\n').filter((z) => /kommando|warten/.test(z)).slice(-8);
    if (ms === null) {
      const chat = await seite.evaluate(() => document.querySelector('.ma-chat')?.innerText ?? '');
      throw new Error(`keine Karte in 60 s; im Chat:\n${chat.slice(-1500)}\nmock-llm:\n${mock.protokoll().slice(-3000)}`);
    }
    await kontext.close();
    return { ms, aufrufe, kanal, gelistet: s?.messageCount ?? 0, log };
  } catch (e) {
    const ende = kelvo.prozess?.exitCode ?? kelvo.prozess?.signalCode;
    throw new Error(`${e.message}\nkelvo ${ende === null ? 'läuft' : `endete (${ende})`}:\n${(kelvo.fehlerausgabe ?? '').slice(-3000)}`);
  } finally {
    await kelvo.beenden();
    await mock.beenden();
  }
}

const zeile = (name, e) => {
  const stand = e.aufrufe.filter((a) => a.befehl === 'agent_stand');
  const erste = stand.find((a) => a.karte);
  const senden = e.aufrufe.find((a) => a.befehl === 'agent_senden');
  return `  ${name}: ${f(e.ms)} ms bis zur gemalten Karte (${e.gelistet.toLocaleString('de-DE')} Mails gelistet); ` +
    `agent_senden ${senden ? `${f(senden.beginn)}–${f(senden.ende)}` : '—'} ms; agent_stand ${stand.map((a) => `${f(a.beginn)}–${f(a.ende)}${a.karte ? '*' : ''}`).join(', ')}` +
    (erste ? ` (die Karte zuerst in dem von ${f(erste.beginn)} ms)` : '') +
    `; Hinweise an die Seite ${e.kanal.length ? e.kanal.map(f).join(', ') : '—'} ms`;
};

const last = lastStarten();
const browser = await browserStarten();
try {
  const mit = [], ohne = [], altMit = [], altOhne = [];
  for (let i = 0; i < RUNDEN; ++i) {
    const reihe = i % 2 === 0 ? [true, false] : [false, true];
    for (const m of reihe) {
      const bauten = !vorher ? [false] : i % 2 === 0 ? [false, true] : [true, false];
      for (const alt of bauten) {
        const e = await lauf(browser, m, alt ? vorher : programm);
        (alt ? (m ? altMit : altOhne) : (m ? mit : ohne)).push(e);
        console.log(zeile((m ? `gleich nach dem Verbinden von ${n.toLocaleString('de-DE')} Mails` : 'nach dem ersten Durchgang') + (alt ? ' (vorher)' : ''), e) + ` | ${lastText()}`);
        for (const z of e.log) console.log(`    ${z}`);
      }
    }
  }
  const q = mit.map((e, i) => e.ms / ohne[i].ms);
  const spanne = (l) => `${f(median(l))} ms (${f(Math.min(...l))}–${f(Math.max(...l))})`;
  const gehalten = (l) => (l.every((e) => e.ms <= 500) ? 'gehalten' : `nicht gehalten (${l.filter((e) => e.ms > 500).length} von ${l.length} darüber)`);
  console.log(`Erste Freigabekarte durch die Seite, Enter bis gemalt, ${RUNDEN} frische Läufe je Seite abwechselnd, ${last.anzahl} × yes daneben: ` +
    `gleich nach dem Verbinden ${spanne(mit.map((e) => e.ms))}, nach dem ersten Durchgang ${spanne(ohne.map((e) => e.ms))}: ${median(q).toFixed(2)} × ` +
    `(Paare ${q.map((x) => x.toFixed(2)).join(', ')}); Ziel ≤ 500 ms in jedem Lauf: ${gehalten([...mit, ...ohne])} | ${lastText()}`);
  if (vorher) {
    const d = (neu, alt) => neu.map((e, i) => (e.ms / alt[i].ms).toFixed(2)).join(', ');
    console.log(`  vorher (${vorher}) in denselben Runden: gleich nach dem Verbinden ${spanne(altMit.map((e) => e.ms))}, nach dem ersten Durchgang ` +
      `${spanne(altOhne.map((e) => e.ms))}, Ziel: ${gehalten([...altMit, ...altOhne])}; dieser Bau ÷ vorher je Lauf: ${d(mit, altMit)} und ${d(ohne, altOhne)} | ${lastText()}`);
  }
} finally {
  await browser.close();
  await last.beenden();
}
