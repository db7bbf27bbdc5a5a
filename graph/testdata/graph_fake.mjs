// A Microsoft Graph v1.0 stand-in for the provider tests: HTTPS on
// 127.0.0.1 with a port the system chooses, printed on the first line; it
// runs until its standard input closes.
//
//   node graph_fake.mjs <key.pem> <cert.pem> <mailbox.json>
//
// The mailbox comes from a JSON fixture (folders with children, well-known
// names, messages per folder, attachments per message; calendars and events
// per calendar, To Do lists and tasks per list, contacts, contact folders with
// children, notes, inbox rules, the automatic replies); "__BASIS__" in it
// stands for https://127.0.0.1:<port>, "__HEUTE__" for today's UTC date. Beside the mailbox:
//   POST /_test/skript   [{methode?, pfad, status, kopf?, body?, abschneiden?, halten?, mal?, drosseln?}]
//                        answers for requests whose path holds `pfad`, first match first;
//                        `abschneiden` cuts the body off, `halten` never answers
//   GET  /_test/protokoll  the requests so far (method, path, Authorization, Content-Type, Prefer, body)
//   GET  /_test/versendet  the mails sent: MIME text and attachments (name, contentType, size, sha256)
//   POST /_test/leeren     forgets the scripts and the log
// A scripted 429 with `drosseln` is kept as the service keeps it: until the seconds of its
// Retry-After are over, every request is answered 429 again and logged with `zuFrueh: true`.
// As the service: no request above 4 MB; drafts take attachments whole or by
// upload session (chunks of a multiple of 320 KiB to an address that takes no token).
import crypto from 'node:crypto';
import fs from 'node:fs';
import https from 'node:https';

const [schluessel, zertifikat, postfachdatei] = process.argv.slice(2);
let basis = '';
let postfach;
let skripte = [];
let protokoll = [];
const gehalten = [];
let gesendet = 0;
let gedrosseltBis = 0;

function drosselungMerken(status, kopf) {
  if (status !== 429) return;
  const wert = Object.entries(kopf ?? {}).find(([k]) => k.toLowerCase() === 'retry-after')?.[1];
  const sekunden = /^\d+$/.test(String(wert ?? '')) ? Number(wert) : 0;
  gedrosseltBis = Math.max(gedrosseltBis, Date.now() + sekunden * 1000);
}
let versendet = [];
const sitzungen = new Map();

function laden() {
  const heute = new Date().toISOString().slice(0, 10);
  postfach = JSON.parse(fs.readFileSync(postfachdatei, 'utf8').replaceAll('__BASIS__', basis)
    .replaceAll('__HEUTE__', heute));
  postfach.nachrichten ??= {};
  postfach.anhaenge ??= {};
  postfach.bekannt ??= {};
  postfach.seite ??= 2;
  postfach.kalender ??= [];
  postfach.termine ??= {};
  postfach.listen ??= [];
  postfach.aufgaben ??= {};
  postfach.kontakte ??= [];
  postfach.kontaktordner ??= [];
  postfach.notizen ??= [];
  postfach.regeln ??= [];
  postfach.abwesenheit ??= { status: 'disabled' };
  versendet = [];
  gesendet = 0;
  sitzungen.clear();
  nachIdAufbauen();
}

let nachId = new Map();
function nachIdAufbauen() {
  nachId = new Map(Object.values(postfach.nachrichten).flat().map((n) => [n.id, n]));
}

function alleOrdner(liste = postfach.ordner, aus = []) {
  for (const o of liste) {
    aus.push(o);
    alleOrdner(o.kinder ?? [], aus);
  }
  return aus;
}

function ordnerJson(o) {
  const { kinder, ...rest } = o;
  return rest;
}

function antwort(status, body, kopf = {}) {
  return { status, body, kopf };
}

const nichtGefunden = (was) => antwort(404, { error: { code: 'ErrorItemNotFound', message: `${was} nicht gefunden` } });

let neueId = 0;
const neu = (praefix) => `${praefix}-neu-${++neueId}`;
const utcGewuenscht = (kopf) => /outlook\.timezone="UTC"/u.test(kopf?.prefer ?? '');
const ohneUtc = () => antwort(400, { error: { code: 'ErrorInvalidRequest', message: 'Prefer: outlook.timezone="UTC" fehlt' } });

function alleKontaktordner(liste = postfach.kontaktordner, aus = []) {
  for (const o of liste) {
    aus.push(o);
    alleKontaktordner(o.kinder ?? [], aus);
  }
  return aus;
}

// Collections of PIM items: GET lists, POST adds, PATCH merges, DELETE removes.
function sammlung(methode, liste, id, query, pfad, body, praefix) {
  if (id === undefined) {
    if (methode === 'GET') return seitenweise(liste, query, pfad);
    if (methode === 'POST') {
      const eintrag = { ...body, id: neu(praefix) };
      liste.push(eintrag);
      return antwort(201, eintrag);
    }
  } else {
    const i = liste.findIndex((x) => x.id === id);
    if (i < 0) return nichtGefunden(id);
    if (methode === 'GET') return antwort(200, liste[i]);
    if (methode === 'PATCH') {
      Object.assign(liste[i], body);
      return antwort(200, liste[i]);
    }
    if (methode === 'DELETE') {
      liste.splice(i, 1);
      return antwort(204, null);
    }
  }
  return null;
}

// The calendar, To Do, contact, note, rule and settings requests.
function pimAnfrage(methode, rest, query, body, kopf) {
  let m;
  const id = (x) => (x === undefined ? undefined : decodeURIComponent(x));
  if (methode === 'GET' && rest === '/calendars') return seitenweise(postfach.kalender, query, '/me/calendars');
  if (methode === 'GET' && (m = rest.match(/^\/calendars\/([^/]+)\/calendarView$/u))) {
    if (!utcGewuenscht(kopf)) return ohneUtc();
    return seitenweise(postfach.termine[id(m[1])] ?? [], query, `/me/calendars/${m[1]}/calendarView`);
  }
  if ((m = rest.match(/^\/events(?:\/([^/]+))?(\/(accept|tentativelyAccept|decline))?$/u))) {
    const alle = Object.values(postfach.termine).flat();
    if (m[2] && methode === 'POST') {
      return alle.some((t) => t.id === id(m[1])) ? antwort(202, null) : nichtGefunden(id(m[1]));
    }
    if (m[1] === undefined && methode === 'POST') {
      const standard = postfach.kalender.find((k) => k.isDefaultCalendar) ?? postfach.kalender[0];
      return sammlung('POST', postfach.termine[standard?.id ?? 'kalender'] ??= [], undefined, query, '', body, 'termin');
    }
    const liste = Object.values(postfach.termine).find((l) => l.some((t) => t.id === id(m[1]))) ?? [];
    return sammlung(methode, liste, id(m[1]), query, '', body, 'termin');
  }
  if (rest === '/todo/lists' && methode === 'GET') return seitenweise(postfach.listen, query, '/me/todo/lists');
  if (rest === '/todo/lists' && methode === 'POST') {
    const liste = { id: neu('liste'), displayName: body?.displayName };
    postfach.listen.push(liste);
    return antwort(201, liste);
  }
  if ((m = rest.match(/^\/todo\/lists\/([^/]+)(?:\/tasks(?:\/([^/]+))?)?$/u))) {
    const liste = id(m[1]);
    if (!postfach.listen.some((l) => l.id === liste)) return nichtGefunden(liste);
    if (!rest.includes('/tasks')) {
      if (methode !== 'DELETE') return null;
      postfach.listen = postfach.listen.filter((l) => l.id !== liste);
      return antwort(204, null);
    }
    return sammlung(methode, postfach.aufgaben[liste] ??= [], id(m[2]), query, `/me/todo/lists/${m[1]}/tasks`, body, 'aufgabe');
  }
  if ((m = rest.match(/^(?:\/contactFolders\/([^/]+))?\/contacts(?:\/([^/]+))?(\/photo)?$/u))) {
    const ordner = id(m[1]);
    if (ordner !== undefined && ordner !== postfach.standardKontakte && !alleKontaktordner().some((o) => o.id === ordner)) {
      return nichtGefunden(ordner);
    }
    const liste = ordner === undefined ? postfach.kontakte : postfach.kontakte.filter((k) => k.parentFolderId === ordner);
    if (m[3]) {
      const k = liste.find((x) => x.id === id(m[2]));
      if (!k) return nichtGefunden(id(m[2]));
      return (postfach.bilder ?? []).includes(k.id) ? antwort(200, { id: '96X96', height: 96, width: 96 }) : nichtGefunden('Bild');
    }
    if (methode === 'POST') {
      const eintrag = { ...body, id: neu('kontakt'), parentFolderId: ordner ?? postfach.standardKontakte ?? 'kontakte' };
      postfach.kontakte.push(eintrag);
      return antwort(201, eintrag);
    }
    if (methode === 'GET' && m[2] === undefined) {
      return seitenweise(liste, query, ordner === undefined ? '/me/contacts' : `/me/contactFolders/${m[1]}/contacts`);
    }
    return sammlung(methode, postfach.kontakte, id(m[2]), query, '', body, 'kontakt');
  }
  if (methode === 'GET' && rest === '/contactFolders') return seitenweise(postfach.kontaktordner.map(ordnerJson), query, '/me/contactFolders');
  if (methode === 'GET' && (m = rest.match(/^\/contactFolders\/([^/]+)\/childFolders$/u))) {
    const o = alleKontaktordner().find((x) => x.id === id(m[1]));
    if (!o) return nichtGefunden(id(m[1]));
    return seitenweise((o.kinder ?? []).map(ordnerJson), query, `/me/contactFolders/${m[1]}/childFolders`);
  }
  if ((m = rest.match(/^\/notes(?:\/([^/]+))?$/u))) return sammlung(methode, postfach.notizen, id(m[1]), query, '/me/notes', body, 'notiz');
  if ((m = rest.match(/^\/mailFolders\/inbox\/messageRules(?:\/([^/]+))?$/u))) {
    return sammlung(methode, postfach.regeln, id(m[1]), query, '/me/mailFolders/inbox/messageRules', body, 'regel');
  }
  if (methode === 'GET' && rest === '/mailboxSettings/automaticRepliesSetting') return antwort(200, postfach.abwesenheit);
  if (methode === 'PATCH' && rest === '/mailboxSettings') {
    if (body?.automaticRepliesSetting) postfach.abwesenheit = { ...postfach.abwesenheit, ...body.automaticRepliesSetting };
    return antwort(200, { automaticRepliesSetting: postfach.abwesenheit });
  }
  return null;
}

// One request of the mailbox, below the service root; `rest` starts after
// "/me" or "/users/{owner}".
function postfachAnfrage(methode, rest, query, body, kopf) {
  let m;
  const pim = pimAnfrage(methode, rest, query, body, kopf);
  if (pim) return pim;
  if (methode === 'GET' && rest === '/mailFolders') {
    return seitenweise(postfach.ordner.map(ordnerJson), query, '/me/mailFolders');
  }
  if (methode === 'GET' && (m = rest.match(/^\/mailFolders\/([^/]+)\/childFolders$/u))) {
    const id = decodeURIComponent(m[1]);
    const o = alleOrdner().find((x) => x.id === id);
    if (!o) return nichtGefunden(id);
    return seitenweise((o.kinder ?? []).map(ordnerJson), query, `/me/mailFolders/${m[1]}/childFolders`);
  }
  if (methode === 'GET' && (m = rest.match(/^\/mailFolders\/([^/]+)\/messages\/delta$/u))) {
    return delta(decodeURIComponent(m[1]), query, rest);
  }
  if (methode === 'GET' && (m = rest.match(/^\/mailFolders\/([^/]+)\/messages$/u))) {
    const name = decodeURIComponent(m[1]);
    const id = postfach.bekannt[name] ?? name;
    let liste = postfach.nachrichten[id] ?? [];
    const filter = query.get('$filter');
    const f = filter?.match(/^internetMessageId eq '(.*)'$/u);
    if (f) liste = liste.filter((n) => n.internetMessageId === f[1].replaceAll("''", "'"));
    return antwort(200, { value: liste.map((n) => ({ id: n.id })) });
  }
  if (methode === 'GET' && (m = rest.match(/^\/mailFolders\/([^/]+)$/u))) {
    const name = decodeURIComponent(m[1]);
    const id = postfach.bekannt[name] ?? name;
    const o = alleOrdner().find((x) => x.id === id);
    return o ? antwort(200, { id: o.id }) : nichtGefunden(name);
  }
  if ((m = rest.match(/^\/messages\/([^/]+)(\/.*)?$/u))) {
    const id = decodeURIComponent(m[1]);
    const n = nachId.get(id);
    if (!n) return nichtGefunden(id);
    const weiter = m[2] ?? '';
    if (methode === 'GET' && weiter === '') {
      if (query.get('$expand') && !utcGewuenscht(kopf)) return ohneUtc();
      return antwort(200, n);
    }
    if (methode === 'PATCH' && weiter === '') {
      Object.assign(n, body);
      return antwort(200, n);
    }
    if (methode === 'DELETE' && weiter === '') {
      for (const liste of Object.values(postfach.nachrichten)) {
        const i = liste.indexOf(n);
        if (i >= 0) liste.splice(i, 1);
      }
      nachId.delete(id);
      return antwort(204, null);
    }
    if (methode === 'POST' && weiter === '/send') {
      if (!n.isDraft) return antwort(400, { error: { code: 'ErrorInvalidRequest', message: 'Kein Entwurf' } });
      for (const liste of Object.values(postfach.nachrichten)) {
        const i = liste.indexOf(n);
        if (i >= 0) liste.splice(i, 1);
      }
      nachId.delete(id);
      versenden(n.mime, postfach.anhaenge[id] ?? []);
      return antwort(202, null);
    }
    if (methode === 'POST' && weiter === '/attachments') {
      if (body?.['@odata.type'] !== '#microsoft.graph.fileAttachment' || typeof body?.contentBytes !== 'string') {
        return antwort(400, { error: { code: 'ErrorInvalidRequest', message: 'fileAttachment erwartet' } });
      }
      const bytes = Buffer.from(body.contentBytes, 'base64');
      const a = { id: neu('anhang'), name: body.name, contentType: body.contentType, size: bytes.length, bytes };
      (postfach.anhaenge[id] ??= []).push(a);
      return antwort(201, { id: a.id, name: a.name, size: a.size });
    }
    if (methode === 'POST' && weiter === '/attachments/createUploadSession') {
      const item = body?.AttachmentItem;
      if (item?.attachmentType !== 'file' || !item.name || !(item.size > 0)) {
        return antwort(400, { error: { code: 'ErrorInvalidRequest', message: 'AttachmentItem unvollständig' } });
      }
      const sid = neu('sitzung');
      sitzungen.set(sid, { nachricht: id, item, teile: [], empfangen: 0 });
      return antwort(201, {
        uploadUrl: `${basis}/_hochladen/${sid}`,
        expirationDateTime: new Date(Date.now() + 3600e3).toISOString(), nextExpectedRanges: ['0-'],
      });
    }
    if (methode === 'POST' && weiter === '/move') {
      // As Graph: a destination it does not hold is not found, and nothing moves.
      const ziel = postfach.bekannt[body?.destinationId] ?? body?.destinationId;
      if (!alleOrdner().some((x) => x.id === ziel)) return nichtGefunden(body?.destinationId);
      return antwort(201, { ...n, id: `${n.id}-verschoben`, parentFolderId: body?.destinationId });
    }
    const anhaenge = postfach.anhaenge[id] ?? [];
    if (methode === 'GET' && weiter === '/attachments') return seitenweise(anhaenge, query, `/me/messages/${m[1]}/attachments`);
    if (methode === 'GET' && (m = weiter.match(/^\/attachments\/([^/]+)(\/\$value)?$/u))) {
      const a = anhaenge.find((x) => x.id === decodeURIComponent(m[1]));
      if (!a) return nichtGefunden(m[1]);
      if (m[2]) return { status: 200, roh: a.roh ?? '', kopf: { 'content-type': 'message/rfc822' } };
      return antwort(200, a);
    }
  }
  if (methode === 'POST' && rest === '/sendMail') {
    versenden(Buffer.from(String(body), 'base64').toString('utf8'), []);
    return antwort(202, null);
  }
  if (methode === 'POST' && rest === '/messages') {
    gesendet += 1;
    const mime = typeof body === 'string' ? Buffer.from(body, 'base64').toString('utf8') : '';
    const entwurf = { id: `entwurf-${gesendet}`, internetMessageId: messageId(mime), isDraft: true, mime };
    (postfach.nachrichten[postfach.bekannt.drafts ?? 'drafts'] ??= []).push(entwurf);
    nachId.set(entwurf.id, entwurf);
    return antwort(201, { id: entwurf.id });
  }
  return antwort(400, { error: { code: 'BadRequest', message: `Unbekannte Anfrage ${methode} ${rest}` } });
}

const messageId = (mime) => mime.match(/^Message-ID:\s*(\S+)/imu)?.[1] ?? '';

// A sent mail: its copy in the sent folder and its record for the tests.
function versenden(mime, anhaenge) {
  gesendet += 1;
  const gesendeteId = postfach.bekannt.sentitems ?? 'sentitems';
  const kopie = { id: `gesendet-${gesendet}`, internetMessageId: messageId(mime) };
  (postfach.nachrichten[gesendeteId] ??= []).push(kopie);
  nachId.set(kopie.id, kopie);
  versendet.push({
    mime,
    anhaenge: anhaenge.map((a) => ({
      name: a.name, contentType: a.contentType, size: a.size,
      sha256: crypto.createHash('sha256').update(a.bytes).digest('hex'),
    })),
  });
}

const ungueltig = (text) => antwort(400, { error: { code: 'InvalidRequest', message: text } });

// One chunk of an upload session: in order, a multiple of 320 KiB but the last.
function hochladen(sid, kopf, bytes) {
  const s = sitzungen.get(sid);
  if (!s) return nichtGefunden(sid);
  if (kopf.authorization) return antwort(401, { error: { code: 'InvalidAuthenticationToken', message: 'Die Hochladeadresse nimmt kein Token.' } });
  const m = (kopf['content-range'] ?? '').match(/^bytes (\d+)-(\d+)\/(\d+)$/u);
  if (!m) return ungueltig('Content-Range fehlt');
  const [von, bis, gesamt] = m.slice(1).map(Number);
  if (gesamt !== s.item.size || von !== s.empfangen || bis - von + 1 !== bytes.length || bis >= gesamt) {
    return ungueltig(`Bereich ${von}-${bis}/${gesamt} passt nicht`);
  }
  if (bis + 1 < gesamt && bytes.length % (320 * 1024) !== 0) return ungueltig('Teil kein Vielfaches von 320 KiB');
  s.teile.push(bytes);
  s.empfangen = bis + 1;
  if (s.empfangen < gesamt) {
    return antwort(200, { expirationDateTime: new Date(Date.now() + 3600e3).toISOString(), nextExpectedRanges: [`${s.empfangen}-`] });
  }
  sitzungen.delete(sid);
  const alle = Buffer.concat(s.teile);
  (postfach.anhaenge[s.nachricht] ??= []).push({
    id: neu('anhang'), name: s.item.name, contentType: s.item.contentType, size: alle.length, bytes: alle,
  });
  return antwort(201, null);
}

function seitenweise(liste, query, pfad) {
  const ab = Number(query.get('$skip') ?? 0);
  const groesse = postfach.seite;
  const body = { value: liste.slice(ab, ab + groesse) };
  if (ab + groesse < liste.length) body['@odata.nextLink'] = `${basis}/v1.0${pfad}?$top=100&$skip=${ab + groesse}`;
  return antwort(200, body);
}

function delta(ordner, query, rest) {
  if (!alleOrdner().some((o) => o.id === ordner)) return nichtGefunden(ordner);
  const liste = postfach.nachrichten[ordner] ?? [];
  const link = `${basis}/v1.0/me${rest}`;
  if (query.get('$deltatoken')) return antwort(200, { value: [], '@odata.deltaLink': `${link}?$deltatoken=1` });
  const ab = Number(query.get('$skiptoken') ?? 0);
  const groesse = postfach.seite;
  const body = { value: liste.slice(ab, ab + groesse) };
  if (ab + groesse < liste.length) body['@odata.nextLink'] = `${link}?$skiptoken=${ab + groesse}`;
  else body['@odata.deltaLink'] = `${link}?$deltatoken=1`;
  return antwort(200, body);
}

// A path below the service root, with or without "/v1.0".
function wurzelAnfrage(methode, pfadMitQuery, body, kopf = {}) {
  const url = new URL(pfadMitQuery.replace(/^\/v1\.0(?=\/)/u, ''), 'https://x');
  const pfad = url.pathname;
  if (methode === 'POST' && pfad === '/$batch') return stapel(body);
  const m = pfad.match(/^\/(me|users\/[^/]+)(\/.*)$/u);
  if (!m) return antwort(400, { error: { code: 'BadRequest', message: `Unbekannter Pfad ${pfad}` } });
  return postfachAnfrage(methode, m[2], url.searchParams, body, kopf);
}

function stapel(body) {
  const responses = [];
  for (const r of body?.requests ?? []) {
    const a = wurzelAnfrage(r.method, r.url, r.body);
    // As the service: a JSON sub-answer names its type, which the official client relies on.
    const kopf = a.body === null || a.body === undefined ? undefined : { 'Content-Type': 'application/json' };
    responses.push({ id: r.id, status: a.status, headers: kopf, body: a.body ?? undefined });
  }
  return antwort(200, { responses });
}

function skriptFinden(methode, pfad) {
  const i = skripte.findIndex((s) => (!s.methode || s.methode === methode) && pfad.includes(s.pfad));
  if (i < 0) return null;
  const s = skripte[i];
  s.mal = (s.mal ?? 1) - 1;
  if (s.mal <= 0) skripte.splice(i, 1);
  return s;
}

function lesen(req) {
  return new Promise((fertig) => {
    const teile = [];
    req.on('data', (d) => teile.push(d));
    req.on('end', () => fertig(Buffer.concat(teile)));
  });
}

const server = https.createServer({ key: fs.readFileSync(schluessel), cert: fs.readFileSync(zertifikat) }, async (req, res) => {
  const roh = await lesen(req);
  const hoch = req.url.startsWith('/_hochladen/');
  const text = hoch ? `<${roh.length} Bytes>` : roh.toString('utf8');
  if (req.url === '/_test/versendet') {
    res.writeHead(200, { 'content-type': 'application/json' });
    res.end(JSON.stringify(versendet));
    return;
  }
  if (req.url.startsWith('/_test/')) {
    if (req.url === '/_test/skript') skripte.push(...JSON.parse(text));
    if (req.url === '/_test/leeren') {
      skripte = [];
      protokoll = [];
      gedrosseltBis = 0;
      laden();
    }
    res.writeHead(200, { 'content-type': 'application/json' });
    res.end(req.url === '/_test/protokoll' ? JSON.stringify(protokoll) : '{}');
    return;
  }
  protokoll.push({
    methode: req.method, pfad: req.url, authorization: req.headers.authorization ?? null,
    contentType: req.headers['content-type'] ?? null, prefer: req.headers.prefer ?? null, body: text,
  });
  if (Date.now() < gedrosseltBis) {
    protokoll[protokoll.length - 1].zuFrueh = true;
    res.writeHead(429, { 'content-type': 'application/json', 'retry-after': String(Math.ceil((gedrosseltBis - Date.now()) / 1000)) });
    res.end(JSON.stringify({ error: { code: 'TooManyRequests', message: 'Too many requests' } }));
    return;
  }
  const s = skriptFinden(req.method, req.url);
  if (s) {
    if (s.halten) {
      gehalten.push(res);
      return;
    }
    const body = s.body === undefined ? '' : (typeof s.body === 'string' ? s.body : JSON.stringify(s.body));
    if (s.abschneiden) {
      res.writeHead(s.status ?? 200, { 'content-type': 'application/json', 'content-length': String(Buffer.byteLength(body) + 100), ...(s.kopf ?? {}) });
      res.write(body);
      setTimeout(() => res.socket.destroy(), 50);
      return;
    }
    if (s.drosseln) drosselungMerken(s.status, s.kopf);
    res.writeHead(s.status ?? 200, { 'content-type': 'application/json', ...(s.kopf ?? {}) });
    res.end(body);
    return;
  }
  // As the service: no request body above 4 MB.
  if (roh.length > 4 * 1024 * 1024) {
    res.writeHead(413, { 'content-type': 'application/json' });
    res.end(JSON.stringify({ error: { code: 'RequestEntityTooLarge', message: 'The maximum request length supported is 4MB.' } }));
    return;
  }
  let body = null;
  if (text !== '') {
    try {
      body = req.headers['content-type']?.startsWith('application/json') ? JSON.parse(text) : text;
    } catch {
      body = text;
    }
  }
  const a = hoch && req.method === 'PUT' ? hochladen(req.url.slice('/_hochladen/'.length), req.headers, roh)
    : wurzelAnfrage(req.method, req.url, body, req.headers);
  if (a.roh !== undefined) {
    res.writeHead(a.status, a.kopf);
    res.end(a.roh);
    return;
  }
  if (a.body === null || a.body === undefined) {
    res.writeHead(a.status);
    res.end();
    return;
  }
  res.writeHead(a.status, { 'content-type': 'application/json', ...a.kopf });
  res.end(JSON.stringify(a.body));
});

server.listen(0, '127.0.0.1', () => {
  basis = `https://127.0.0.1:${server.address().port}`;
  laden();
  process.stdout.write(`${server.address().port}\n`);
});
process.stdin.on('data', () => {});
process.stdin.on('end', () => process.exit(0));
