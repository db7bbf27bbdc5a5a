// The MCP SDK's own client against our server: prints one JSON line per step.
// Run as: node sdk_klient.mjs <url> <key> <the SDK's folder in node_modules>
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const [url, key, sdk] = process.argv.slice(2);
const laden = (datei) => import(pathToFileURL(path.join(sdk, 'dist/esm/client', datei)).href);
const { Client } = await laden('index.js');
const { StreamableHTTPClientTransport } = await laden('streamableHttp.js');
const t = new StreamableHTTPClientTransport(new URL(url), {
  requestInit: { headers: { Authorization: 'Bearer ' + key } },
});
const c = new Client({ name: 'probe', version: '1.0.0' });
const zeile = (o) => console.log(JSON.stringify(o));
await c.connect(t);
zeile({ server: c.getServerVersion(), protokoll: t.protocolVersion, sitzung: t.sessionId?.length });
zeile({ werkzeuge: (await c.listTools()).tools.map((w) => w.name) });
zeile({ echo: await c.callTool({ name: 'echo', arguments: { a: 'ä' } }) });
zeile({ fehler: await c.callTool({ name: 'fehler', arguments: {} }) });
try {
  await c.callTool({ name: 'senden', arguments: {} });
  zeile({ unbekannt: 'angenommen' });
} catch (e) {
  zeile({ unbekannt: { code: e.code, message: e.message } });
}
await t.terminateSession();
zeile({ beendet: t.sessionId ?? null });
await c.close();
