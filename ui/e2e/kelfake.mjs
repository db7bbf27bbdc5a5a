// The Kel-Server stand-in of the client tests (auth/testdata/kel_server.mjs)
// for the end-to-end suites: https on 127.0.0.1 with a throw-away
// certificate that programs started afterwards trust through SSL_CERT_FILE,
// and an xdg-open first on the PATH that either follows a sign-in as a
// browser would or only notes the address.
import { execFileSync, spawn } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { request } from 'node:https';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const QUELLE = join(dirname(fileURLToPath(import.meta.url)), '..', '..');

// A process ended by a signal has no exit code, only its signal.
const beendet = (p) => p.exitCode !== null || p.signalCode !== null;

function prozessStarten(schluessel, zertifikat, port) {
  const prozess = spawn(process.execPath, [join(QUELLE, 'auth', 'testdata', 'kel_server.mjs'), schluessel, zertifikat, String(port)],
    { stdio: ['pipe', 'pipe', 'pipe'], env: { ...process.env, KELVO_SOURCE_DIR: QUELLE } });
  let fehler = '';
  prozess.stderr.on('data', (d) => { fehler += d; });
  const erste = new Promise((fertig, scheitern) => {
    let aus = '';
    prozess.stdout.on('data', (d) => {
      aus += d;
      if (aus.includes('\n')) fertig(Number(aus.split('\n')[0]));
    });
    prozess.on('exit', (code) => scheitern(new Error(`Kel-Server-Fake endete mit ${code}:\n${fehler}`)));
  });
  return { prozess, erste };
}

export async function kelServerStarten() {
  const ordner = mkdtempSync(join(tmpdir(), 'kelvo-kelserver-'));
  const schluessel = join(ordner, 'key.pem');
  const zertifikat = join(ordner, 'cert.pem');
  execFileSync('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes', '-days', '2',
    '-subj', '/CN=kelvo-test', '-addext', 'subjectAltName=IP:127.0.0.1', '-keyout', schluessel, '-out', zertifikat], { stdio: 'ignore' });
  process.env.SSL_CERT_FILE = zertifikat;
  // The curl of the sign-in's browser reads its own variable before that one.
  process.env.CURL_CA_BUNDLE = zertifikat;
  let { prozess, erste } = prozessStarten(schluessel, zertifikat, 0);
  const port = await erste;
  const basis = `https://127.0.0.1:${port}`;
  // Node's own store lacks the test certificate: the suite's requests name it.
  const senden = (pfad, body) => new Promise((fertig, scheitern) => {
    const daten = Buffer.from(body === undefined ? '' : JSON.stringify(body));
    const r = request(`${basis}${pfad}`, {
      method: body === undefined ? 'GET' : 'POST', ca: readFileSync(zertifikat),
      headers: { 'content-type': 'application/json', 'content-length': daten.length },
    }, (antwort) => {
      let text = '';
      antwort.on('data', (d) => { text += d; });
      antwort.on('end', () => fertig(text));
    });
    r.on('error', scheitern);
    r.end(daten);
  });
  return {
    basis,
    port,
    /** The next `mal` answers for exactly `pfad`. */
    antwort: (pfad, status, body, mal = 1) => senden('/_test/antwort', { pfad, status, body: typeof body === 'string' ? body : JSON.stringify(body), mal }),
    anfragen: async () => JSON.parse(await senden('/_test/anfragen')),
    lauf: (skript) => senden('/_test/lauf', skript),
    /** Forgets the scripted answers and the log. */
    leeren: () => senden('/_test/leeren', {}),
    /** Stops it by its process id: the server is unreachable until `neuStarten`. */
    stoppen: () => new Promise((r) => {
      if (beendet(prozess)) return r();
      prozess.once('exit', r);
      prozess.kill('SIGTERM');
    }),
    neuStarten: async () => {
      ({ prozess, erste } = prozessStarten(schluessel, zertifikat, port));
      await erste;
    },
    beenden: () => new Promise((r) => {
      const weg = () => {
        rmSync(ordner, { recursive: true, force: true });
        r();
      };
      if (beendet(prozess)) return weg();
      prozess.once('exit', weg);
      prozess.stdin.end();
    }),
  };
}

/**
 * An xdg-open first on the PATH of programs started afterwards: with
 * `folgen(true)` it follows the address with auth/testdata/browser.sh,
 * otherwise it only writes it to its trail.
 */
export function oeffnerAnlegen() {
  const ordner = mkdtempSync(join(tmpdir(), 'kelvo-oeffner-'));
  const bin = join(ordner, 'bin');
  mkdirSync(bin);
  const schalter = join(ordner, 'folgen');
  const spur = join(ordner, 'spur');
  // A browser's xdg-open returns at once; the sign-in goes on behind it.
  writeFileSync(join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${spur}'\n`
    + `[ -f '${schalter}' ] && { '${join(QUELLE, 'auth', 'testdata', 'browser.sh')}' "$1" >> '${spur}.browser' 2>&1 & }\nexit 0\n`);
  chmodSync(join(bin, 'xdg-open'), 0o755);
  process.env.PATH = `${bin}:${process.env.PATH ?? '/usr/bin:/bin'}`;
  return {
    folgen: (an) => (an ? writeFileSync(schalter, '') : rmSync(schalter, { force: true })),
    aufrufe: () => (existsSync(spur) ? readFileSync(spur, 'utf8').split('\n').filter(Boolean) : []),
    beenden: () => rmSync(ordner, { recursive: true, force: true }),
  };
}
