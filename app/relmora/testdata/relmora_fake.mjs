// A Relmora relay stand-in for the client tests: HTTPS on 127.0.0.1 with a port the system
// chooses, printed on the first line; it runs until its standard input closes.
//
//   node relmora_fake.mjs <key.pem> <cert.pem>
//
// Tokens: access "rma" + 64 hex digits, refresh "rmrt" + 64 hex digits; the mailbox key
// "rma" + "ab" * 32 is always valid.
//   GET  /portal/oauth/authorize   302 to `redirect_uri` with `code` and `state` (or the
//                                  `error` of /_test/portal)
//   POST /api/mailbox/oauth/token  authorization_code (PKCE S256, the same redirect_uri) and
//                                  refresh_token (rotated: the old one answers invalid_grant)
//   POST /api/mailbox/oauth/revoke forgets the refresh token
//   GET  /api/mailbox/v1/capabilities?mailbox=   contract versions [1,2], all six actions
//   POST /api/mailbox/v1/messages/preview        a preview with a fresh action token
//   POST /api/mailbox/v1/messages/<action>       with X-Mailbox-Feedback-Version: the
//        execution, replayed per Idempotency-Key; without: the one-step report
//   GET  /api/mailbox/v1/quarantine?page=&address=  one page of held mail
//   POST /api/mailbox/v1/quarantine/<id>/<action>
// Control:
//   POST /_test/antwort {pfad, status?, kopf?, body?, groesse?, abbrechen?, mal?}: the next `mal`
//        requests whose path (query included) is `pfad` get this answer; `groesse` pads the
//        body to exactly that many bytes; `abbrechen` serves the request, then drops the
//        connection instead of answering
//   POST /_test/portal {error?}   the next sign-in redirect carries this error
//   POST /_test/token {expires_in?, gueltig_s?}  the next token answers' lifetimes
//   GET  /_test/anfragen  the requests so far: methode, pfad, authorization, idempotency,
//        version, body
//   POST /_test/leeren    forgets the answers and the log
import crypto from 'node:crypto';
import fs from 'node:fs';
import https from 'node:https';

const [schluesselDatei, zertifikatDatei] = process.argv.slice(2);
const SCHLUESSEL = 'rma' + 'ab'.repeat(32);
const AKTIONEN = {
  'report-spam': 'reported-spam', 'block-sender': 'blocked-sender', 'block-domain': 'blocked-domain',
  'report-ham': 'reported-ham', 'allow-sender': 'allowed-sender', 'allow-domain': 'allowed-domain',
};

let antworten = [];
let anfragen = [];
let portalFehler = null;
let tokenEinstellung = { expires_in: 3600, gueltig_s: 30 * 86400 };
const codes = new Map();        // code -> {challenge, redirect_uri}
const zugriffe = new Set();     // access tokens
const erneuerungen = new Set(); // refresh tokens
const ausfuehrungen = new Map(); // Idempotency-Key -> answer
let vorschauZahl = 0;

const hex = () => crypto.randomBytes(32).toString('hex');
const b64url = (puffer) => puffer.toString('base64url');

function senden(res, status, body, kopf = {}) {
  const text = typeof body === 'string' ? body : JSON.stringify(body);
  res.writeHead(status, { 'content-type': 'application/json', ...kopf });
  res.end(text);
}

function tokenAntwort() {
  const access = 'rma' + hex();
  const refresh = 'rmrt' + hex();
  zugriffe.add(access);
  erneuerungen.add(refresh);
  const ende = new Date(Math.floor(Date.now() / 1000) * 1000 + tokenEinstellung.gueltig_s * 1000);
  return {
    access_token: access, refresh_token: refresh, token_type: 'Bearer',
    expires_in: tokenEinstellung.expires_in,
    confirmation_expires_at: ende.toISOString().replace('.000Z', 'Z'),
  };
}

function berechtigt(req) {
  const a = req.headers.authorization ?? '';
  const t = a.startsWith('Bearer ') ? a.slice(7) : '';
  return t === SCHLUESSEL || zugriffe.has(t);
}

function bedienen(req, res, url, body) {
  const p = url.pathname;
  if (req.method === 'GET' && p === '/portal/oauth/authorize') {
    const q = url.searchParams;
    const ziel = new URL(q.get('redirect_uri'));
    if (portalFehler) {
      ziel.searchParams.set('error', portalFehler);
      portalFehler = null;
    } else {
      const code = b64url(crypto.randomBytes(16));
      codes.set(code, { challenge: q.get('code_challenge'), redirect_uri: q.get('redirect_uri') });
      ziel.searchParams.set('code', code);
    }
    ziel.searchParams.set('state', q.get('state'));
    res.writeHead(302, { location: ziel.toString() });
    return res.end();
  }
  if (req.method === 'POST' && p === '/api/mailbox/oauth/token') {
    if (body.client_id !== 'tarvex') return senden(res, 400, { error: 'invalid_client' });
    if (body.grant_type === 'authorization_code') {
      const c = codes.get(body.code);
      codes.delete(body.code);
      const pruef = b64url(crypto.createHash('sha256').update(String(body.code_verifier)).digest());
      if (!c || c.challenge !== pruef || c.redirect_uri !== body.redirect_uri)
        return senden(res, 400, { error: 'invalid_grant' });
      return senden(res, 200, tokenAntwort());
    }
    if (body.grant_type === 'refresh_token') {
      if (!erneuerungen.delete(body.refresh_token)) return senden(res, 400, { error: 'invalid_grant' });
      return senden(res, 200, tokenAntwort());
    }
    return senden(res, 400, { error: 'unsupported_grant_type' });
  }
  if (req.method === 'POST' && p === '/api/mailbox/oauth/revoke') {
    erneuerungen.delete(body.token);
    return senden(res, 200, {});
  }
  if (!p.startsWith('/api/mailbox/v1/')) return senden(res, 404, { state: 'route-not-found' });
  if (!berechtigt(req)) return senden(res, 401, { state: 'unauthorized' });
  if (req.method === 'GET' && p === '/api/mailbox/v1/capabilities') {
    const actions = {};
    for (const a of Object.keys(AKTIONEN)) actions[a] = { enabled: true, scope: 'mailbox' };
    return senden(res, 200, {
      feedback_contract_versions: [1, 2], policy_mode: 'personal', preview_required: true, actions,
    });
  }
  if (req.method === 'POST' && p === '/api/mailbox/v1/messages/preview') {
    vorschauZahl += 1;
    return senden(res, 200, {
      state: 'preview', action: body.action, action_token: `aktion-${vorschauZahl}`,
      scope: 'mailbox', aggregation: 'none', exceptions_present: false, skip_checks: [],
      expires_at: new Date(Date.now() + 600000).toISOString(),
      target: { type: 'sender', identity: 'address', value: body.sender },
    });
  }
  const nachricht = p.match(/^\/api\/mailbox\/v1\/messages\/([a-z-]+)$/);
  if (req.method === 'POST' && nachricht && AKTIONEN[nachricht[1]]) {
    const aktion = nachricht[1];
    if (!req.headers['x-mailbox-feedback-version']) return senden(res, 200, { ok: true, action: aktion });
    const schluessel = req.headers['idempotency-key'];
    const frueher = ausfuehrungen.get(schluessel);
    if (frueher) return senden(res, 200, { ...frueher, replayed: true });
    const antwort = { state: AKTIONEN[aktion], action: aktion, scope: 'mailbox', replayed: false };
    ausfuehrungen.set(schluessel, antwort);
    return senden(res, 200, antwort);
  }
  if (req.method === 'GET' && p === '/api/mailbox/v1/quarantine') {
    const adresse = url.searchParams.get('address');
    return senden(res, 200, {
      email: 'chef@firma.de', selected_address: adresse ?? 'chef@firma.de',
      page: Number(url.searchParams.get('page') ?? 1),
      data: [{ id: 7, from: 'werbung@beispiel.de', subject: 'Angebot' }],
    });
  }
  const gehalten = p.match(/^\/api\/mailbox\/v1\/quarantine\/(\d+)\/([a-z-]+)$/);
  if (req.method === 'POST' && gehalten) return senden(res, 200, { ok: true, id: Number(gehalten[1]), action: gehalten[2] });
  return senden(res, 404, { state: 'route-not-found' });
}

function gepolstert(groesse) {
  const rahmen = '{"x":""}';
  return '{"x":"' + 'a'.repeat(Math.max(0, groesse - rahmen.length)) + '"}';
}

const server = https.createServer({
  key: fs.readFileSync(schluesselDatei), cert: fs.readFileSync(zertifikatDatei),
}, (req, res) => {
  const teile = [];
  req.on('data', (t) => teile.push(t));
  req.on('end', () => {
    const roh = Buffer.concat(teile).toString('utf8');
    const url = new URL(req.url, 'https://127.0.0.1');
    const pfad = url.pathname + url.search;
    if (url.pathname.startsWith('/_test/')) {
      const wert = roh ? JSON.parse(roh) : {};
      if (url.pathname === '/_test/antwort') antworten.push({ mal: 1, ...wert });
      else if (url.pathname === '/_test/portal') portalFehler = wert.error ?? null;
      else if (url.pathname === '/_test/token') tokenEinstellung = { ...tokenEinstellung, ...wert };
      else if (url.pathname === '/_test/leeren') { antworten = []; anfragen = []; }
      else if (url.pathname === '/_test/anfragen') return senden(res, 200, anfragen);
      return senden(res, 200, {});
    }
    let body = {};
    try { body = roh ? JSON.parse(roh) : {}; } catch { body = {}; }
    anfragen.push({
      methode: req.method, pfad, authorization: req.headers.authorization ?? null,
      idempotency: req.headers['idempotency-key'] ?? null,
      version: req.headers['x-mailbox-feedback-version'] ?? null, body,
    });
    const i = antworten.findIndex((a) => a.pfad === pfad);
    if (i >= 0) {
      const a = antworten[i];
      if (--a.mal <= 0) antworten.splice(i, 1);
      if (a.abbrechen) {
        // The request is served, but its answer never arrives.
        const echt = { writeHead() { return this; }, end() { req.socket.destroy(); } };
        return bedienen(req, echt, url, body);
      }
      const text = a.groesse !== undefined ? gepolstert(a.groesse)
        : typeof a.body === 'string' ? a.body : JSON.stringify(a.body ?? {});
      res.writeHead(a.status ?? 200, { 'content-type': 'application/json', ...(a.kopf ?? {}) });
      return res.end(text);
    }
    return bedienen(req, res, url, body);
  });
});
await new Promise((fertig) => server.listen(0, '127.0.0.1', fertig));
process.stdout.write(`${server.address().port}\n`);
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
