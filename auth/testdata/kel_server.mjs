// A Kel-Server stand-in for the client tests: HTTPS on 127.0.0.1 with a port the system
// chooses, printed on the first line; it runs until its standard input closes.
//
//   node kel_server.mjs <key.pem> <cert.pem> [port]
//
// The OAuth side is a real authorization server (npm oidc-provider, the Kel-Server's client)
// on the same origin, so the metadata comes from the base address. In front of it:
//   GET  /health, /me, /runs, /approvals, /automations, /mail-questions, /conversations
//        the server's own answers; every route but /health wants a bearer token that the
//        provider issued or the key "kel-test-schluessel-1"
//   POST /_test/token     {konto?} -> {access_token, refresh_token} for the Kel client
//   POST /_test/antwort   {pfad, status, kopf?, body?, teile?, abstand?, abbrechen?, mal?}:
//                         the next `mal` requests whose path (query included) is `pfad` get
//                         this answer; `teile` are sent one by one `abstand` ms apart,
//                         `abbrechen` breaks the connection off after them
//   POST /knowledge/import  a receipt per Idempotency-Key: the same one again, `replayed` true
//   POST /runs            one run per Idempotency-Key (the same id again for the same key)
//   GET  /runs/{id}       the run's record; POST /runs/{id}/cancel marks it "cancelled"
//   GET  /runs/{id}/events  text/event-stream of the run's script after `Last-Event-ID` or
//                         `after`; DELETE /knowledge/{id}, /conversations/{id}, /runs/{id}
//   POST /_test/lauf      {ereignisse, status?, answer?, last_error?, ende?}: the script of
//                         every run created from now on; an entry is {event, id, data}, or
//                         {bruch: true} (the connection breaks there, once), or {block: n}
//                         (n bytes of one block that never ends); `ende` false keeps the
//                         stream open after the last event
//   POST /_test/anlegen_abbrechen  the next POST /runs creates its run, then breaks off
//   POST /_test/lauf_ergaenzen {ereignisse}  appends to the script of every run made so far,
//                         whose streams then end after their last event
//   POST /approvals/{id}/decision  the decision's record; POST /mail-questions/open  the open
//                         questions into a new conversation {run_id, conversation_id}
//   GET  /conversations/{id}  404 unless scripted through /_test/antwort
//   GET  /interaction/{uid}  completes the sign-in's interaction without a person: signs the
//                         account "u1" in and grants the scopes asked for
//   POST /_test/lauf      with `sofort` true: the run's record is final at once, with the
//                         script's status and answer
//   GET  /_test/anfragen  the requests so far: methode, pfad, authorization, idempotency, user,
//                         body
//   POST /_test/leeren    forgets the answers and the log
import fs from 'node:fs';
import https from 'node:https';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const quelle = process.env.KELVO_SOURCE_DIR ?? path.resolve(import.meta.dirname, '../..');
const { default: Provider } = await import(pathToFileURL(
  path.join(quelle, 'third_party/node_modules/oidc-provider/lib/index.js')).href);

const [schluesselDatei, zertifikatDatei, festerPort] = process.argv.slice(2);
const SCHLUESSEL = 'kel-test-schluessel-1';
const CLIENT = 'gareh-npmpf-qfkddct';

const server = https.createServer({
  key: fs.readFileSync(schluesselDatei), cert: fs.readFileSync(zertifikatDatei),
});
await new Promise((fertig) => server.listen(Number(festerPort ?? 0), '127.0.0.1', fertig));
const { port } = server.address();

const provider = new Provider(`https://127.0.0.1:${port}`, {
  clients: [{
    client_id: CLIENT, application_type: 'native', token_endpoint_auth_method: 'none',
    redirect_uris: ['http://127.0.0.1/oauth/callback'],
    grant_types: ['authorization_code', 'refresh_token'], response_types: ['code'],
  }],
  features: { revocation: { enabled: true }, devInteractions: { enabled: false } },
  scopes: ['openid', 'offline_access'],
  issueRefreshToken: async () => true,
  rotateRefreshToken: true,
  findAccount: async (_ctx, id) => ({ accountId: id, claims: async () => ({ sub: id }) }),
  interactions: { url: (_ctx, interaction) => `/interaction/${interaction.uid}` },
  ttl: { AccessToken: 3600, RefreshToken: 86400, Grant: 86400, IdToken: 3600 },
  cookies: { keys: ['kelvo-test'] },
});
provider.proxy = true;

let antworten = [];
let geoeffnet = 0;
let anfragen = [];
// Receipts by Idempotency-Key: a repeated import gets the same one, marked as replayed.
const importe = new Map();
let importZahl = 0;

function importieren(body, schluessel) {
  if (schluessel && importe.has(schluessel)) return { ...importe.get(schluessel), replayed: true };
  const paket = JSON.parse(body);
  const items = (paket.items ?? []).map((item, i) => ({
    external_id: item.external_id, status: 'inserted', id: `k-${importZahl + 1}-${i}`,
  }));
  const quittung = {
    import_id: paket.dry_run ? null : `imp-${++importZahl}`, dry_run: paket.dry_run === true,
    inserted: items.length, total: items.length, items, replayed: false,
  };
  if (schluessel) importe.set(schluessel, quittung);
  return quittung;
}

function lesen(req) {
  return new Promise((fertig) => {
    const teile = [];
    req.on('data', (d) => teile.push(d));
    req.on('end', () => fertig(Buffer.concat(teile).toString('utf8')));
  });
}

async function tokenPruefen(kopf) {
  const m = /^Bearer (.+)$/u.exec(kopf ?? '');
  if (!m) return false;
  if (m[1] === SCHLUESSEL) return true;
  return Boolean(await provider.AccessToken.find(m[1]));
}

async function tokenAusgeben(konto) {
  const client = await provider.Client.find(CLIENT);
  const grant = new provider.Grant({ accountId: konto, clientId: CLIENT });
  grant.addOIDCScope('openid offline_access');
  const grantId = await grant.save();
  const art = { accountId: konto, client, grantId, scope: 'openid offline_access', gty: 'authorization_code' };
  const access = await new provider.AccessToken(art).save();
  const refresh = await new provider.RefreshToken({
    ...art, iiat: Math.floor(Date.now() / 1000), rotations: 0,
  }).save();
  return { access_token: access, refresh_token: refresh };
}

// Runs by id, and run ids by Idempotency-Key.
const laeufe = new Map();
const laufSchluessel = new Map();
let laufSkript = { ereignisse: [] };
let laufZahl = 0;
let anlegenAbbrechen = 0;

function laufRecord(lauf) {
  return {
    id: lauf.id, status: lauf.status, answer: lauf.answer ?? null, last_error: lauf.last_error ?? null,
    conversation_id: lauf.conversation_id ?? null, history_invalidated: false,
  };
}

function laufAnlegen(body, schluessel) {
  if (schluessel && laufSchluessel.has(schluessel)) return laeufe.get(laufSchluessel.get(schluessel));
  const anfrage = JSON.parse(body || '{}');
  const id = `run-${++laufZahl}`;
  const lauf = {
    id, status: 'queued', skript: structuredClone(laufSkript), gebrochen: new Set(),
    conversation_id: anfrage.conversation_id ?? `conv-${laufZahl}`, prompt: anfrage.prompt,
  };
  if (laufSkript.sofort) {
    lauf.status = laufSkript.status ?? 'succeeded';
    lauf.answer = laufSkript.answer ?? null;
  }
  laeufe.set(id, lauf);
  if (schluessel) laufSchluessel.set(schluessel, id);
  return lauf;
}

function ereignisseSenden(req, res, lauf, ab) {
  res.writeHead(200, { 'content-type': 'text/event-stream', 'cache-control': 'no-cache' });
  const liste = lauf.skript.ereignisse ?? [];
  let i = 0;
  const weiter = () => {
    while (i < liste.length) {
      const e = liste[i++];
      if (e.bruch) {
        if (lauf.gebrochen.has(i)) continue;
        lauf.gebrochen.add(i);
        res.socket.destroy();
        return;
      }
      if (e.block) {
        res.write(`event: text\nid: ${(e.id ?? 0)}\ndata: "${'a'.repeat(e.block)}`);
        setImmediate(weiter);
        return;
      }
      if ((e.id ?? 0) <= ab) continue;
      // A final event makes the record final before the client can ask for it.
      const endstatus = { done: 'succeeded', error: 'failed', cancelled: 'cancelled' }[e.event];
      if (endstatus) {
        lauf.status = lauf.skript.status ?? endstatus;
        lauf.answer = lauf.skript.answer ?? null;
        lauf.last_error = lauf.skript.last_error ?? null;
      }
      res.write(`event: ${e.event}\nid: ${e.id}\ndata: ${JSON.stringify(e.data ?? {})}\n\n`);
      setImmediate(weiter);
      return;
    }
    if (lauf.skript.ende !== false) res.end();
  };
  if (!['succeeded', 'failed', 'cancelled'].includes(lauf.status)) lauf.status = 'running';
  weiter();
}

const eigene = {
  '/health': () => ({ status: 'ok', version: '0.6.2' }),
  '/me': () => ({ id: 'u1', name: 'Max', role: 'operator' }),
  '/runs': () => ({ items: [], total: 0 }),
  '/approvals': () => ({ items: [], total: 0 }),
  '/automations?limit=50': () => ({ items: [], total: 0 }),
  '/mail-questions': () => ({ items: [], total: 0 }),
  '/conversations': () => ({ items: [], total: 0 }),
};

function geskriptet(res, a) {
  res.writeHead(a.status, { 'content-type': 'application/json', ...(a.kopf ?? {}) });
  const teile = a.teile ?? (a.body === undefined ? [] : [a.body]);
  let i = 0;
  const weiter = () => {
    if (i < teile.length) {
      res.write(teile[i++]);
      setTimeout(weiter, a.abstand ?? 0);
    } else if (a.abbrechen) {
      res.socket.destroy();
    } else {
      res.end();
    }
  };
  weiter();
}

const callback = provider.callback();
server.on('request', async (req, res) => {
  const pfad = req.url;
  if (pfad === '/_test/token' && req.method === 'POST') {
    const { konto } = JSON.parse((await lesen(req)) || '{}');
    res.writeHead(200, { 'content-type': 'application/json' });
    res.end(JSON.stringify(await tokenAusgeben(konto ?? 'u1')));
    return;
  }
  if (pfad === '/_test/antwort' && req.method === 'POST') {
    const a = JSON.parse(await lesen(req));
    antworten.push({ ...a, mal: a.mal ?? 1 });
    res.writeHead(204).end();
    return;
  }
  if (pfad === '/_test/lauf' && req.method === 'POST') {
    laufSkript = JSON.parse(await lesen(req));
    res.writeHead(204).end();
    return;
  }
  if (pfad === '/_test/lauf_ergaenzen' && req.method === 'POST') {
    const { ereignisse } = JSON.parse(await lesen(req));
    for (const lauf of laeufe.values()) {
      lauf.skript.ereignisse.push(...ereignisse);
      lauf.skript.ende = true;
    }
    res.writeHead(204).end();
    return;
  }
  if (pfad === '/_test/anlegen_abbrechen' && req.method === 'POST') {
    anlegenAbbrechen += 1;
    res.writeHead(204).end();
    return;
  }
  if (pfad === '/_test/anfragen') {
    res.writeHead(200, { 'content-type': 'application/json' }).end(JSON.stringify(anfragen));
    return;
  }
  if (pfad === '/_test/leeren' && req.method === 'POST') {
    antworten = [];
    anfragen = [];
    res.writeHead(204).end();
    return;
  }
  if (pfad === '/.well-known/oauth-authorization-server') req.url = '/.well-known/openid-configuration';
  if (pfad.startsWith('/auth?')) {
    // The Kel-Server's client sends no scope; offline_access is kept only with consent.
    const url = new URL(pfad, 'https://127.0.0.1');
    if (!url.searchParams.has('scope')) url.searchParams.set('scope', 'openid offline_access');
    url.searchParams.set('prompt', 'consent');
    req.url = url.pathname + url.search;
  }
  const body = ['POST', 'DELETE', 'PUT'].includes(req.method) && !pfad.startsWith('/token')
    ? await lesen(req) : '';
  anfragen.push({
    methode: req.method, pfad, authorization: req.headers.authorization ?? null,
    idempotency: req.headers['idempotency-key'] ?? null,
    user: req.headers['x-kel-user'] ?? null, body,
    lastEventId: req.headers['last-event-id'] ?? null,
  });
  const skript = antworten.find((a) => a.pfad === pfad && a.mal > 0);
  if (skript) {
    skript.mal -= 1;
    geskriptet(res, skript);
    return;
  }
  const interaktion = /^\/interaction\/([^/?]+)$/u.exec(pfad);
  if (interaktion) {
    const { prompt, params, session } = await provider.interactionDetails(req, res);
    let ergebnis;
    if (prompt.name === 'login') {
      ergebnis = { login: { accountId: 'u1' } };
    } else {
      const grant = new provider.Grant({ accountId: session.accountId, clientId: params.client_id });
      grant.addOIDCScope(String(params.scope));
      ergebnis = { consent: { grantId: await grant.save() } };
    }
    const ziel = await provider.interactionResult(req, res, ergebnis, { mergeWithLastSubmission: true });
    res.writeHead(303, { location: ziel }).end();
    return;
  }
  const entscheidung = /^\/approvals\/([A-Za-z0-9-]+)\/decision$/u.exec(pfad);
  if ((entscheidung || pfad === '/mail-questions/open') && req.method === 'POST') {
    if (!(await tokenPruefen(req.headers.authorization))) {
      res.writeHead(401, { 'content-type': 'application/json' }).end('{"detail":"Nicht angemeldet."}');
      return;
    }
    const antwort = entscheidung
      ? { id: entscheidung[1], decision: JSON.parse(body || '{}').decision }
      : { run_id: `mq-run-${++geoeffnet}`, conversation_id: `mq-conv-${geoeffnet}` };
    res.writeHead(200, { 'content-type': 'application/json' }).end(JSON.stringify(antwort));
    return;
  }
  if (/^\/conversations\/[A-Za-z0-9-]+$/u.test(pfad) && req.method === 'GET') {
    res.writeHead(404, { 'content-type': 'application/json' }).end('{"detail":"Unbekannt."}');
    return;
  }
  if (pfad === '/knowledge/import' && req.method === 'POST') {
    if (!(await tokenPruefen(req.headers.authorization))) {
      res.writeHead(401, { 'content-type': 'application/json' }).end('{}');
      return;
    }
    const quittung = importieren(body, req.headers['idempotency-key']);
    res.writeHead(200, { 'content-type': 'application/json' }).end(JSON.stringify(quittung));
    return;
  }
  const laufPfad = /^\/runs\/([A-Za-z0-9-]+)(\/events|\/cancel)?(\?after=(\d+))?$/u.exec(pfad);
  const loeschPfad = /^\/(knowledge|conversations|runs)\/[A-Za-z0-9-]+$/u.exec(pfad);
  if ((pfad === '/runs' && req.method === 'POST') || laufPfad || (loeschPfad && req.method === 'DELETE')) {
    if (!(await tokenPruefen(req.headers.authorization))) {
      res.writeHead(401, { 'content-type': 'application/json' }).end('{"detail":"Nicht angemeldet."}');
      return;
    }
    if (req.method === 'DELETE') {
      res.writeHead(204).end();
      return;
    }
    if (pfad === '/runs') {
      const lauf = laufAnlegen(body, req.headers['idempotency-key']);
      if (anlegenAbbrechen > 0) {
        anlegenAbbrechen -= 1;
        res.socket.destroy();
        return;
      }
      res.writeHead(200, { 'content-type': 'application/json' }).end(JSON.stringify(laufRecord(lauf)));
      return;
    }
    const lauf = laeufe.get(laufPfad[1]);
    if (!lauf) {
      res.writeHead(404, { 'content-type': 'application/json' }).end('{"detail":"Unbekannt."}');
      return;
    }
    if (laufPfad[2] === '/cancel' && req.method === 'POST') {
      lauf.status = 'cancelled';
      res.writeHead(200, { 'content-type': 'application/json' }).end(JSON.stringify(laufRecord(lauf)));
      return;
    }
    if (laufPfad[2] === '/events') {
      const ab = Number(req.headers['last-event-id'] ?? laufPfad[4] ?? 0);
      ereignisseSenden(req, res, lauf, ab);
      return;
    }
    res.writeHead(200, { 'content-type': 'application/json' }).end(JSON.stringify(laufRecord(lauf)));
    return;
  }
  const eigen = eigene[pfad];
  if (eigen) {
    if (pfad !== '/health' && !(await tokenPruefen(req.headers.authorization))) {
      res.writeHead(401, { 'content-type': 'application/json' });
      res.end(JSON.stringify({ detail: 'Nicht angemeldet.' }));
      return;
    }
    res.writeHead(200, { 'content-type': 'application/json' }).end(JSON.stringify(eigen()));
    return;
  }
  callback(req, res);
});

process.stdout.on('error', () => {});
process.stdout.write(`${port}\n`);
process.stdin.resume();
process.stdin.on('end', () => process.exit(0));
process.stdin.on('close', () => process.exit(0));
