// The MCP SDK's client calls mail.senden and waits for the main window's answer; prints the
// call's result as one JSON line. Run as: node mcp_senden.mjs <url> <key> <the SDK's folder>
// [<subject>, "Hallo" when not given]
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const [url, key, sdk, betreff = 'Hallo'] = process.argv.slice(2);
const laden = (datei) => import(pathToFileURL(path.join(sdk, 'dist/esm/client', datei)).href);
const { Client } = await laden('index.js');
const { StreamableHTTPClientTransport } = await laden('streamableHttp.js');
const t = new StreamableHTTPClientTransport(new URL(url), {
  requestInit: { headers: { Authorization: 'Bearer ' + key } },
});
const c = new Client({ name: 'probe', version: '1.0.0' });
await c.connect(t);
const r = await c.callTool(
  { name: 'mail.senden', arguments: { an: ['a@b.de'], betreff, text: 'x' } },
  undefined,
  { timeout: 120000 },
);
console.log(JSON.stringify(r));
await t.terminateSession();
await c.close();
