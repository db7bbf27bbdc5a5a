// The main window idle: CPU time of kelvo and of the page over the same spans
// with Kel's desktop-request poll (800 ms) and the MCP approvals poll
// (1,000 ms) running, beside the same page with both answered inside the
// browser so that neither reaches the core, one after the other in one run.
//   node bench/hauptfenster_leerlauf.mjs <kelvo>   (KELVO_BENCH_SEKUNDEN shortens the span)
import { Kelvo, browserStarten, cpuSekunden, ersteinrichtungSchliessen } from '../ui/e2e/harness.mjs';

const SEKUNDEN = Number(process.env.KELVO_BENCH_SEKUNDEN || 60);

const kelvo = new Kelvo(process.argv[2]);
const adresse = await kelvo.starten();
const browser = await browserStarten();

async function messen(ohnePolls) {
  const kontext = await browser.newContext();
  let rufe = 0;
  await kontext.route(/\/ipc\/(agent_desktop_requests|mcp_fragen)$/, (r) => {
    rufe += 1;
    return ohnePolls ? r.fulfill({ status: 200, contentType: 'application/json', body: '[]' }) : r.continue();
  });
  const seite = await kontext.newPage();
  const cdp = await kontext.newCDPSession(seite);
  await cdp.send('Performance.enable');
  await seite.goto(adresse.voll);
  await ersteinrichtungSchliessen(seite);
  await seite.getByTestId('statuszeile').waitFor();
  await seite.waitForTimeout(2000);
  const metrik = async () => Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
  const vorher = await metrik();
  const kernVorher = cpuSekunden(kelvo.prozess.pid);
  rufe = 0;
  await seite.waitForTimeout(SEKUNDEN * 1000);
  const nachher = await metrik();
  const kern = cpuSekunden(kelvo.prozess.pid) - kernVorher;
  const seitenzeit = nachher.TaskDuration - vorher.TaskDuration;
  await kontext.close();
  return { kern, seitenzeit, rufe };
}

const summe = (a, b) => ({ kern: a.kern + b.kern, seitenzeit: a.seitenzeit + b.seitenzeit, rufe: a.rufe + b.rufe });

try {
  // In the order off, on, on, off, so that the page's warming up falls on both sides alike.
  const ohne1 = await messen(true);
  const mit1 = await messen(false);
  const mit = summe(mit1, await messen(false));
  const ohne = summe(ohne1, await messen(true));
  for (const [name, m] of [['mit beiden Abfragen', mit], ['ohne beide', ohne]]) {
    console.log(`${name.padEnd(20)}: kelvo ${m.kern.toFixed(2)} s, Seite ${m.seitenzeit.toFixed(2)} s (${m.rufe} Abfragen in 2 × ${SEKUNDEN} s)`);
  }
  console.log(`Verhältnis CPU (kelvo + Seite) mit / ohne: ${((mit.kern + mit.seitenzeit) / (ohne.kern + ohne.seitenzeit)).toFixed(2)}`);
} finally {
  await browser.close();
  await kelvo.beenden();
}
