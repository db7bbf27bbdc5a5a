// The compose editor's rules without the page: the start record, the
// prefill of replies and forwards, the default signature, the final HTML,
// the send payload and the inert remote pictures of a quoted mail.
import { htmlBereinigen } from '../komponenten/html';
import { ausserhalbZitat, hasDisclosureBlock, htmlKoerper, replaceDisclosureBlock } from './bausteine';

export type Modus = 'antwort' | 'allen' | 'weiter' | 'entwurf';
export const MODI: readonly Modus[] = ['antwort', 'allen', 'weiter', 'entwurf'];

export interface EigenerAnhang {
  name: string;
  art: string;
  daten: string;
  groesse: number;
}

/** A prepared compose state: from a detached editor, a compose window or the co-worker. */
export interface Startrecord {
  mailId?: string;
  konto?: string;
  modus?: Modus;
  an?: string;
  cc?: string;
  bcc?: string;
  betreff?: string;
  html?: string;
  von?: string;
  signatur?: string | null;
  kelAuthored?: boolean;
  anhaenge?: EigenerAnhang[];
  uebernahme?: string | null;
}

export interface Signatur {
  name: string;
  html: string;
  konto: string | null;
  standard: boolean;
  standardAntwort: boolean;
}

export interface Bezugsmail {
  id: string;
  subject: string;
  fromLabel: string;
  fromEmail: string;
  receivedAt: number;
  html: string | null;
  body: string[];
  anListe: { name?: string | null; email: string }[];
  ccListe: { name?: string | null; email: string }[];
}

/**
 * What the attachments may take in the sent message, encoded: servers limit that, not the files.
 * 30 MB stays below the common 32 MiB of EHLO SIZE with room for the text; the server's own limit
 * is checked again when the mail is queued.
 */
export const GRENZE_BYTES = 31_457_280;

/** The bytes `n` file bytes take in the message: Base64 makes four of three, and every 76 characters end a line. */
export function versandgroesse(n: number): number {
  const zeichen = Math.ceil(n / 3) * 4;
  return zeichen + Math.ceil(zeichen / 76) * 2;
}

/** "35,9 MB", rounded up to a tenth. */
function mbText(n: number): string {
  return `${(Math.ceil((n * 10) / 1_048_576) / 10).toString().replace('.', ',')} MB`;
}

/** Why a file cannot join attachments of `schon` bytes: sent, more than 30 MB alone or together; null when it fits. */
export function anhangAbweisung(name: string, groesse: number, schon: number): string | null {
  const allein = versandgroesse(groesse);
  if (allein > GRENZE_BYTES)
    return `„${name}“ wird beim Versand ${mbText(allein)} groß (Anhänge wachsen um ein Drittel) — mehr als 30 MB nimmt kaum ein Server an.`;
  if (versandgroesse(schon + groesse) > GRENZE_BYTES)
    return `„${name}“ passt nicht mehr dazu: Alle Anhänge zusammen dürfen beim Versand höchstens 30 MB groß werden.`;
  return null;
}
export const ZITAT_STIL = 'margin:4px 0 0 0;padding:0 0 0 10px';

/** The record parsed from a stored hand-over; null for a missing or unreadable one. */
export function startrecordLesen(text: string | null): Startrecord | null {
  if (text == null) return null;
  try {
    const r = JSON.parse(text);
    return r && typeof r === 'object' && !Array.isArray(r) ? (r as Startrecord) : null;
  } catch {
    return null;
  }
}

/** Recipients as the core takes them: split at "," and ";", trimmed, empty ones dropped. */
export function empfaengerListe(text: string): string[] {
  return text.split(/[,;]/).map((t) => t.trim()).filter(Boolean);
}

/**
 * The recipients as sent: a bare address the address list knows by name as "Name <address>",
 * as its chip shows it; everything else as typed.
 */
export function empfaengerMitNamen(text: string, bekannt: readonly { email: string; name: string }[]): string[] {
  return empfaengerListe(text).map((e) => {
    if (e.includes('<')) return e;
    const name = bekannt.find((a) => a.email.toLowerCase() === e.toLowerCase())?.name.trim() ?? '';
    return name && !/[<>"\p{Cc}]/u.test(name) ? `${name} <${e}>` : e;
  });
}

/** Every recipient text that holds "@", for the address suggestions. */
export function gelernteAdressen(...felder: string[]): string[] {
  return felder.flatMap((f) => f.split(/[,;\n\r]/)).map((t) => t.trim()).filter((t) => t.includes('@'));
}

function gleichAdresse(a: string | null | undefined, b: string | null | undefined): boolean {
  return !!a && !!b && a.trim().toLowerCase() === b.trim().toLowerCase();
}

/**
 * The account argument of `senden`: absent (null) only when the sender is
 * empty or is the account the core sends from anyway.
 */
export function sendeKonto(von: string, kontoAktuell: string | null): string | null {
  if (!von.trim() || gleichAdresse(von, kontoAktuell)) return null;
  return von.trim();
}

/** The sending address at start: the record's, else the given account when it is one, else the main account. */
/** A sender's line in "Von": a shared mailbox says so, an own account is its address. */
export function absenderLabel(k: { adresse: string; protokoll: string }): string {
  return k.protokoll.endsWith('-geteilt') ? `${k.adresse} · Freigabe` : k.adresse;
}

export function absenderBeginn(start: Startrecord | null, konto: string, konten: { adresse: string }[], haupt: string | null): string {
  if (start?.von) return start.von;
  const bekannt = konten.find((k) => gleichAdresse(k.adresse, konto));
  if (bekannt) return bekannt.adresse;
  return haupt ?? '';
}

export function maskieren(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

const LANGES_DATUM = new Intl.DateTimeFormat('de-DE', { day: 'numeric', month: 'long', year: 'numeric' });
const UHRZEIT = new Intl.DateTimeFormat('de-DE', { hour: '2-digit', minute: '2-digit' });

function absatzHtml(absaetze: string[]): string {
  return absaetze.map((a) => `<p>${maskieren(a)}</p>`).join('<p><br></p>');
}

function bezugHtml(m: Bezugsmail): string {
  return m.html ? htmlBereinigen(m.html) : absatzHtml(m.body);
}

function person(m: Bezugsmail): string {
  return maskieren(`${m.fromLabel || m.fromEmail} <${m.fromEmail}>`);
}

/** A given reply text: paragraphs at empty lines, lines as blocks of their own. */
export function antworttextHtml(text: string): string {
  return text
    .split(/\n\s*\n/)
    .map((absatz) => absatz.split('\n').map((z) => `<div>${maskieren(z) || '<br>'}</div>`).join(''))
    .join('<div><br></div>');
}

export interface Vorbelegung {
  betreff?: string;
  an?: string;
  cc?: string;
  html?: string;
  kelAuthored?: boolean;
  ohneSignatur?: boolean;
}

// Lines, not paragraphs: Enter in a line starts the next line, so one Enter is
// one line break in the HTML as in the plain text made from it (Enter in a
// paragraph would start a paragraph, a blank line in the plain text).
const LEERZEILE = '<div><br></div>';
const LEERZEILEN = LEERZEILE + LEERZEILE;

/**
 * A recipient as the answered mail named it: "Name <address>" when the name can
 * stand in the field (no list separator, bracket or quote), else the address.
 */
function mitName(a: { name?: string | null; email: string }): string {
  const name = (a.name ?? '').trim();
  return name && !gleichAdresse(name, a.email) && !/[,;<>"\p{Cc}]/u.test(name) ? `${name} <${a.email}>` : a.email;
}

/** What a reply, forward or continued draft starts with. */
export function vorbelegen(modus: Modus, m: Bezugsmail, eigene: string | null, antwortText = ''): Vorbelegung {
  if (modus === 'entwurf') {
    const html = m.html ?? absatzHtml(m.body);
    return {
      betreff: m.subject,
      an: m.anListe.map((a) => a.email).join(', '),
      cc: m.ccListe.map((a) => a.email).join(', '),
      html,
      kelAuthored: hasDisclosureBlock(html),
      ohneSignatur: true,
    };
  }
  const datum = `${LANGES_DATUM.format(m.receivedAt)}`;
  const zeit = UHRZEIT.format(m.receivedAt);
  if (modus === 'weiter') {
    const an = m.anListe.map((a) => a.email).join(', ');
    const kopf = [
      '-------- Weitergeleitete Nachricht --------',
      `Von: ${person(m)}`,
      `Datum: ${datum}, ${zeit}`,
      `Betreff: ${maskieren(m.subject)}`,
      ...(an ? [`An: ${maskieren(an)}`] : []),
    ].map((z) => `<div>${z}</div>`).join('');
    return {
      betreff: m.subject.startsWith('WG: ') ? m.subject : `WG: ${m.subject}`,
      html: `${LEERZEILEN}<div data-kp-zitat="">${kopf}<div><br></div>${bezugHtml(m)}</div>`,
    };
  }
  const nichtIch = (a: { email: string }) => !gleichAdresse(a.email, eigene);
  const an: { name?: string | null; email: string }[] = [{ name: m.fromLabel, email: m.fromEmail }];
  if (modus === 'allen') an.push(...m.anListe.filter((a) => nichtIch(a) && !gleichAdresse(a.email, m.fromEmail)));
  const aus: Vorbelegung = {
    betreff: m.subject.startsWith('Re: ') ? m.subject : `Re: ${m.subject}`,
    an: an.filter((a) => a.email && (modus === 'antwort' || nichtIch(a))).map(mitName).join(', '),
    html:
      (antwortText.trim() ? antworttextHtml(antwortText) : '') +
      `${LEERZEILEN}<div data-kp-zitat=""><div>Am ${datum} um ${zeit} schrieb ${person(m)}:</div>` +
      `<blockquote style="${ZITAT_STIL}">${bezugHtml(m)}</blockquote></div>`,
  };
  if (modus === 'allen') aus.cc = m.ccListe.filter(nichtIch).map(mitName).join(', ');
  return aus;
}

/**
 * The signature that goes in until the user chooses one: for replies and
 * forwards the first reply default, else the first default, else the first
 * bound to the sender; one bound to the sender beats one bound to none.
 */
export function standardSignatur(liste: readonly Signatur[], von: string, antwort: boolean): Signatur | null {
  const eigen = liste.filter((s) => s.konto && gleichAdresse(s.konto, von));
  const frei = liste.filter((s) => !s.konto);
  const stufen: ((s: Signatur) => boolean)[] = [...(antwort ? [(s: Signatur) => s.standardAntwort] : []), (s) => s.standard];
  for (const passt of stufen) {
    const treffer = eigen.find(passt) ?? frei.find(passt);
    if (treffer) return treffer;
  }
  return eigen[0] ?? null;
}

function fragment(html: string, dok: Document): Node[] {
  const t = dok.createElement('template');
  t.innerHTML = html;
  return [...t.content.childNodes];
}

/**
 * The HTML that goes out: the disclosure block D and the signature S put in
 * before the signature already in the body (only D without S), else before
 * the quote, else before the first blockquote, else at the end. A body that
 * holds a disclosure block gets D in its place.
 */
export function endHtml(body: string, d: string | null, s: string | null): string {
  const hatteBlock = hasDisclosureBlock(body);
  const k = htmlKoerper(hatteBlock ? replaceDisclosureBlock(body, d ?? '') : body);
  let einsetzen = hatteBlock ? '' : (d ?? '');
  if (s) einsetzen += einsetzen ? `<p><br></p>${s}` : s;
  if (!einsetzen) return k.innerHTML;
  const signaturDa = [...k.querySelectorAll('[data-kel-mail-signature]')].find(ausserhalbZitat);
  const ziel =
    (d && !hatteBlock && !s ? signaturDa : undefined) ??
    k.querySelector('[data-kp-zitat]') ??
    k.querySelector('blockquote');
  const teile = fragment(einsetzen, k.ownerDocument);
  if (ziel) ziel.before(...teile);
  else k.append(...teile);
  return k.innerHTML;
}

// Remote pictures of a quoted mail stay inert in the editor: the source
// waits in a data attribute and goes back before the HTML is sent or saved.
const FERN = /^\s*(\/\/|https?:)/i;
export const FERN_ATTR = 'data-kelvo-fern-src';

export function fernbilderRuhen(html: string): string {
  const k = htmlKoerper(html);
  let geaendert = false;
  k.querySelectorAll('img[src]').forEach((img) => {
    const src = img.getAttribute('src') ?? '';
    if (!FERN.test(src)) return;
    img.setAttribute(FERN_ATTR, src);
    img.removeAttribute('src');
    if (!img.getAttribute('title')) img.setAttribute('title', 'Bild von einem fremden Server — nicht geladen');
    geaendert = true;
  });
  return geaendert ? k.innerHTML : html;
}

export function fernbilderZurueck(html: string): string {
  if (!html.includes(FERN_ATTR)) return html;
  const k = htmlKoerper(html);
  k.querySelectorAll(`img[${FERN_ATTR}]`).forEach((img) => {
    img.setAttribute('src', img.getAttribute(FERN_ATTR) ?? '');
    img.removeAttribute(FERN_ATTR);
    if (img.getAttribute('title') === 'Bild von einem fremden Server — nicht geladen') img.removeAttribute('title');
  });
  return k.innerHTML;
}

/** "{words} Wörter · {characters} Zeichen" of the editor's text. */
export function zaehlung(text: string): string {
  const woerter = text.split(/\s+/).filter(Boolean).length;
  return `${woerter.toLocaleString('de-DE')} Wörter · ${text.length.toLocaleString('de-DE')} Zeichen`;
}

/** A token for a compose window: the time, "-" and six base-36 characters. */
export function fensterToken(jetzt = Date.now(), zufall = Math.random): string {
  let rest = '';
  for (let i = 0; i < 6; i++) rest += Math.floor(zufall() * 36).toString(36);
  return `${jetzt}-${rest}`;
}

export function titelFuer(modus: Modus, bezug: Bezugsmail | null): string {
  if (!bezug) return 'Neue Nachricht';
  const name = bezug.fromLabel || bezug.fromEmail;
  switch (modus) {
    case 'entwurf':
      return 'Entwurf weiterschreiben';
    case 'weiter':
      return 'Weiterleiten';
    case 'allen':
      return `Antwort an alle (${name})`;
    default:
      return `Antwort an ${name}`;
  }
}

/** Base64 of bytes, in chunks so that large files do not overflow the argument list. */
export function base64(bytes: Uint8Array): string {
  const STUECK = 32_768;
  let binaer = '';
  for (let i = 0; i < bytes.length; i += STUECK) binaer += String.fromCharCode(...bytes.subarray(i, i + STUECK));
  return btoa(binaer);
}
