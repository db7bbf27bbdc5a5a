// The MCP SDK's client against the application's server: one JSON line per step.
// Run as: node mcp_klient.mjs <url> <key> <the SDK's folder in node_modules>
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
zeile({ server: c.getServerVersion(), protokoll: t.protocolVersion });
zeile({ werkzeuge: (await c.listTools()).tools.map((w) => w.name) });
try {
  await c.callTool({ name: 'mail.senden', arguments: { an: ['a@b.de'], betreff: 'x', text: 'x' } });
  zeile({ senden: 'angenommen' });
} catch (e) {
  zeile({ senden: { code: e.code, message: e.message } });
}
await t.terminateSession();
await c.close();
