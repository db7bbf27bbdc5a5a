// A real OAuth 2.0 / OpenID Connect server (npm oidc-provider) for the sign-in
// tests, on 127.0.0.1 with a port the system chooses. It prints
// "<port>" once it listens and runs until its standard input closes.
//
//   node oidc_server.mjs kel   the Kel-Server's shape
//   node oidc_server.mjs ms    the Microsoft identity platform's shape
//
// The login and the consent complete themselves for the account
// max@example.com. POST /_test/antwort {"status":…,"body":"…"} makes the
// next token-endpoint answer that one instead.
import http from 'node:http';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const quelle = process.env.KELVO_SOURCE_DIR ?? path.resolve(import.meta.dirname, '../..');
const { default: Provider, interactionPolicy } = await import(pathToFileURL(
  path.join(quelle, 'third_party/node_modules/oidc-provider/lib/index.js')).href);

const form = process.argv[2] ?? 'kel';
const KONTO = 'max@example.com';
const MS_CLIENT = '11112222-bbbb-3333-cccc-4444dddd5555';
const GRAPH = ['Mail.ReadWrite', 'Mail.ReadWrite.Shared', 'Mail.Send', 'Mail.Send.Shared',
  'User.Read', 'Calendars.ReadWrite', 'Calendars.ReadWrite.Shared', 'Contacts.ReadWrite',
  'Contacts.ReadWrite.Shared', 'Tasks.ReadWrite', 'MailboxSettings.ReadWrite',
  'ShortNotes.ReadWrite'].map((r) => `https://graph.microsoft.com/${r}`);

let naechsteAntwort = null;

const server = http.createServer();
await new Promise((fertig) => server.listen(0, '127.0.0.1', fertig));
const { port } = server.address();
const issuer = `http://127.0.0.1:${port}`;

const policy = interactionPolicy.base();
policy.add(new interactionPolicy.Prompt({ name: 'select_account', requestable: true }), 0);

const clients = form === 'ms'
  ? [{
    client_id: MS_CLIENT, application_type: 'native', token_endpoint_auth_method: 'none',
    redirect_uris: ['http://localhost'], grant_types: ['authorization_code', 'refresh_token'],
    response_types: ['code'],
  }]
  : [{
    client_id: 'gareh-npmpf-qfkddct', application_type: 'native', token_endpoint_auth_method: 'none',
    redirect_uris: ['http://127.0.0.1/oauth/callback'],
    grant_types: ['authorization_code', 'refresh_token'], response_types: ['code'],
  }];

const provider = new Provider(issuer, {
  clients,
  pkce: { required: () => true },
  features: { revocation: { enabled: true }, devInteractions: { enabled: false } },
  scopes: ['openid', 'offline_access', 'profile', ...GRAPH],
  claims: { openid: ['sub'], profile: ['preferred_username'] },
  conformIdTokenClaims: false,
  issueRefreshToken: async () => true,
  rotateRefreshToken: true,
  findAccount: async (_ctx, id) => ({ accountId: id, claims: async () => ({ sub: id, preferred_username: id }) }),
  interactions: { policy, url: (_ctx, interaction) => `/interaction/${interaction.uid}` },
  ttl: { AccessToken: 3600, AuthorizationCode: 300, RefreshToken: 86400, Interaction: 600, Session: 3600, Grant: 86400 },
  cookies: { keys: ['kelvo-test'] },
});

function lesen(req) {
  return new Promise((fertig) => {
    let daten = '';
    req.on('data', (d) => { daten += d; });
    req.on('end', () => fertig(daten));
  });
}

provider.use(async (ctx, next) => {
  if (ctx.path === '/_test/antwort' && ctx.method === 'POST') {
    naechsteAntwort = JSON.parse(await lesen(ctx.req));
    ctx.status = 204;
    return;
  }
  if (ctx.path === '/.well-known/oauth-authorization-server') ctx.path = '/.well-known/openid-configuration';
  // The retired VOSKA service revoked at this path.
  if (ctx.path === '/oauth/revoke' && ctx.method === 'POST') ctx.path = '/token/revocation';
  if (form === 'ms') {
    const m = ctx.path.match(/^\/([^/]+)\/(oauth2\/v2\.0\/(authorize|token)|v2\.0\/adminconsent)$/u);
    if (m && m[3] === 'authorize') ctx.path = '/auth';
    if (m && m[3] === 'token') ctx.path = '/token';
    if (m && !m[3]) {
      const ziel = new URL(ctx.query.redirect_uri);
      ziel.searchParams.set('admin_consent', 'True');
      ziel.searchParams.set('tenant', m[1]);
      ziel.searchParams.set('state', ctx.query.state ?? '');
      ctx.redirect(ziel.href);
      return;
    }
  }
  if (ctx.path === '/token' && naechsteAntwort) {
    const { status, body, type } = naechsteAntwort;
    naechsteAntwort = null;
    ctx.status = status;
    ctx.type = type ?? 'application/json';
    ctx.body = body;
    return;
  }
  if (ctx.path === '/auth') {
    // The Kel-Server's client sends no scope; the server gives it one.
    const scope = ctx.query.scope ?? 'openid offline_access';
    // offline_access is kept only with the consent prompt (OpenID Connect);
    // the servers we stand in for grant it without.
    const prompt = new Set(String(ctx.query.prompt ?? '').split(' ').filter(Boolean));
    if (scope.split(' ').includes('offline_access')) prompt.add('consent');
    ctx.query = { ...ctx.query, scope, prompt: [...prompt].join(' ') };
  }
  const interaktion = ctx.path.match(/^\/interaction\/([^/]+)$/u);
  if (interaktion) {
    const details = await provider.interactionDetails(ctx.req, ctx.res);
    const { prompt, params, session } = details;
    let ergebnis;
    if (prompt.name === 'login') {
      ergebnis = { login: { accountId: KONTO } };
    } else if (prompt.name === 'consent') {
      const grant = new provider.Grant({ accountId: session.accountId, clientId: params.client_id });
      grant.addOIDCScope(String(params.scope));
      ergebnis = { consent: { grantId: await grant.save() } };
    } else {
      ergebnis = { [prompt.name]: {} };
    }
    ctx.redirect(await provider.interactionResult(ctx.req, ctx.res, ergebnis, { mergeWithLastSubmission: true }));
    return;
  }
  await next();
});

server.on('request', provider.callback());
// Only the port line is read; a later notice of the provider must not end
// the server when the reader has gone.
process.stdout.on('error', () => {});
process.stdout.write(`${port}\n`);
process.stdin.resume();
process.stdin.on('end', () => process.exit(0));
process.stdin.on('close', () => process.exit(0));
