// The conformance suite's clients send no headers of their own: this relay on a free loopback
// port forwards every request to the server with the bearer key and the server's own Host.
// Run as: node kopf_relais.mjs <server port> <key>; prints its port, ends when its input closes.
import http from 'node:http';

const [ziel, key] = process.argv.slice(2);
const relais = http.createServer((anfrage, antwort) => {
  const kopf = { ...anfrage.headers, host: `127.0.0.1:${ziel}`, authorization: `Bearer ${key}` };
  const weiter = http.request(
    { host: '127.0.0.1', port: Number(ziel), method: anfrage.method, path: anfrage.url, headers: kopf },
    (a) => {
      antwort.writeHead(a.statusCode, a.headers);
      a.pipe(antwort);
    },
  );
  weiter.on('error', () => {
    antwort.writeHead(502);
    antwort.end();
  });
  anfrage.pipe(weiter);
});
relais.listen(0, '127.0.0.1', () => console.log(relais.address().port));
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
