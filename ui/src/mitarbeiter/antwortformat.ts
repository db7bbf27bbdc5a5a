// The co-worker's answer format: text, pipe tables and fenced blocks whose
// tag names a structured element. Everything here is pure; the view is
// Antwortinhalt.tsx. Invalid blocks become raw text, never an error.

import { istFreigabetext } from './freigabetext';

export const KATEGORIEN = {
  info: { label: 'Information', icon: 'info', ton: 'info' },
  warning: { label: 'Warnung', icon: 'warning', ton: 'warning' },
  success: { label: 'Erfolg', icon: 'check-circle', ton: 'success' },
  question: { label: 'Frage', icon: 'question', ton: 'question' },
  error: { label: 'Fehler', icon: 'x-circle', ton: 'error' },
  action_required: { label: 'Handlungsbedarf', icon: 'flag', ton: 'action' },
  delivery: { label: 'Lieferung', icon: 'truck', ton: 'info' },
  order: { label: 'Bestellung', icon: 'bag', ton: 'info' },
  work_order: { label: 'Auftrag', icon: 'clipboard', ton: 'info' },
  support: { label: 'Supportanfrage', icon: 'headset', ton: 'info' },
} as const;
export type Kategorie = keyof typeof KATEGORIEN;

export const TOENE = {
  warning: 'Warnung',
  success: 'Erfolg',
  error: 'Fehler',
  question: 'Frage',
  action: 'Handlungsbedarf',
  info: 'Information',
} as const;
export type Ton = keyof typeof TOENE;

export interface Meldung {
  category: Kategorie;
  title: string;
  body: string;
  tone?: Ton;
  date?: string;
  account?: string;
}

export const KARTENARTEN = ['mail', 'kontakt', 'termin', 'dokument', 'notiz'] as const;
export type Kartenart = (typeof KARTENARTEN)[number];
export type Karte = { art: Kartenart } & Record<string, string | boolean>;

export interface Kennzahl {
  titel: string;
  wert: string;
  hinweis?: string;
}

export interface Diagramm {
  art: 'linie' | 'balken';
  titel?: string;
  einheit?: string;
  werte: { name: string; wert: number }[];
}

export type Teil =
  | { art: 'text'; text: string }
  | { art: 'tabelle'; kopf: string[]; zeilen: string[][] }
  | { art: 'notices'; meldungen: Meldung[] }
  | { art: 'vorschlaege'; texte: string[] }
  | { art: 'karten'; karten: Karte[] }
  | { art: 'kennzahlen'; kennzahlen: Kennzahl[] }
  | { art: 'diagramm'; diagramm: Diagramm }
  | { art: 'regeln' | 'hintergrund' | 'arbeitsplan' }
  | { art: 'roh'; text: string };

const WEITERE_FELDER_GRENZE = 600;

function istObjekt(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

function nichtLeer(v: unknown): v is string {
  return typeof v === 'string' && v.trim() !== '';
}

function jsonLesen(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

// ---------------------------------------------------------- validation

export function meldungenPruefen(wert: unknown): Meldung[] | null {
  if (!Array.isArray(wert) || wert.length > 12) return null;
  const aus: Meldung[] = [];
  for (const e of wert) {
    if (!istObjekt(e)) return null;
    const { category, title, body, tone, date, account } = e;
    if (typeof category !== 'string' || !Object.hasOwn(KATEGORIEN, category)) return null;
    if (!nichtLeer(title) || [...title].length > 180) return null;
    if (!nichtLeer(body) || [...body].length > 4000) return null;
    const m: Meldung = { category: category as Kategorie, title: title.trim(), body: body.trim() };
    if (typeof tone === 'string' && Object.hasOwn(TOENE, tone)) m.tone = tone as Ton;
    if (nichtLeer(date)) m.date = [...date.trim()].slice(0, 100).join('');
    if (nichtLeer(account)) m.account = [...account.trim()].slice(0, 254).join('');
    aus.push(m);
  }
  return aus;
}

export function vorschlaegePruefen(wert: unknown): string[] | null {
  if (!Array.isArray(wert)) return null;
  const aus = wert
    .filter(nichtLeer)
    .map((t) => [...t.trim()].slice(0, 120).join(''))
    .slice(0, 4);
  return aus.length ? aus : null;
}

function feldwert(v: unknown): string | boolean | undefined {
  if (typeof v === 'boolean') return v;
  if (typeof v === 'number') return Number.isFinite(v) ? String(v) : undefined;
  if (typeof v === 'string') return [...v].slice(0, WEITERE_FELDER_GRENZE).join('');
  return undefined;
}

export function kartenPruefen(wert: unknown): Karte[] | null {
  if (!Array.isArray(wert)) return null;
  const aus: Karte[] = [];
  for (const e of wert) {
    if (aus.length === 12) break;
    if (!istObjekt(e) || !KARTENARTEN.includes(e.art as Kartenart)) continue;
    const karte: Karte = { art: e.art as Kartenart };
    for (const [k, v] of Object.entries(e)) {
      if (k === 'art') continue;
      const f = feldwert(v);
      if (f !== undefined) karte[k] = f;
    }
    aus.push(karte);
  }
  return aus.length ? aus : null;
}

function alsText(v: unknown): string {
  if (typeof v === 'string') return v;
  if (typeof v === 'number' || typeof v === 'boolean') return String(v);
  return '';
}

export function kennzahlenPruefen(wert: unknown): Kennzahl[] | null {
  if (!Array.isArray(wert)) return null;
  const aus: Kennzahl[] = [];
  for (const e of wert) {
    if (!istObjekt(e)) continue;
    const k: Kennzahl = { titel: alsText(e.titel), wert: alsText(e.wert) };
    if (!k.titel || !k.wert) continue;
    if (e.hinweis !== undefined && alsText(e.hinweis)) k.hinweis = alsText(e.hinweis);
    aus.push(k);
    if (aus.length === 8) break;
  }
  return aus;
}

export function diagrammPruefen(wert: unknown): Diagramm | null {
  if (!istObjekt(wert) || !Array.isArray(wert.werte)) return null;
  const werte: Diagramm['werte'] = [];
  for (const e of wert.werte) {
    if (!istObjekt(e) || !nichtLeer(e.name) || typeof e.wert !== 'number' || !Number.isFinite(e.wert)) continue;
    werte.push({ name: e.name, wert: e.wert });
    if (werte.length === 24) break;
  }
  const d: Diagramm = { art: wert.art === 'linie' ? 'linie' : 'balken', werte };
  if (nichtLeer(wert.titel)) d.titel = wert.titel;
  if (nichtLeer(wert.einheit)) d.einheit = wert.einheit;
  return d;
}

// ---------------------------------------------------------- splitting

const TAG = /^[A-Za-zÄÖÜäöüß]*/;

interface Zaun {
  anfang: number;
  ende: number;
  tag: string;
  inhalt: string;
}

/** The fenced blocks in text order. An opener without closer is text. */
export function zaeuneFinden(text: string): Zaun[] {
  const aus: Zaun[] = [];
  let ab = 0;
  for (;;) {
    const anfang = text.indexOf('```', ab);
    if (anfang < 0) break;
    let i = anfang + 3;
    const tag = TAG.exec(text.slice(i, i + 64))![0];
    i += tag.length;
    while (text[i] === ' ' || text[i] === '\t') i += 1;
    if (text[i] === '\n') i += 1;
    else if (text[i] === '\r' && text[i + 1] === '\n') i += 2;
    const ende = text.indexOf('```', i);
    // No later opener has a closer either.
    if (ende < 0) break;
    aus.push({ anfang, ende: ende + 3, tag: tag.toLowerCase(), inhalt: text.slice(i, ende) });
    ab = ende + 3;
  }
  return aus;
}

function blockTeil(z: Zaun): Teil {
  const roh: Teil = { art: 'roh', text: z.inhalt.trim() };
  switch (z.tag) {
    case 'regeln':
    case 'hintergrund':
    case 'arbeitsplan':
      return { art: z.tag };
    case 'notices': {
      const m = meldungenPruefen(jsonLesen(z.inhalt));
      return m ? { art: 'notices', meldungen: m } : roh;
    }
    case 'vorschlaege': {
      const v = vorschlaegePruefen(jsonLesen(z.inhalt));
      return v ? { art: 'vorschlaege', texte: v } : roh;
    }
    case 'karten': {
      const k = kartenPruefen(jsonLesen(z.inhalt));
      return k ? { art: 'karten', karten: k } : roh;
    }
    case 'kennzahlen': {
      const k = kennzahlenPruefen(jsonLesen(z.inhalt));
      return k ? { art: 'kennzahlen', kennzahlen: k } : roh;
    }
    case 'diagramm': {
      const d = diagrammPruefen(jsonLesen(z.inhalt));
      return d ? { art: 'diagramm', diagramm: d } : roh;
    }
    default:
      return { art: 'roh', text: z.inhalt.trimEnd() };
  }
}

const TRENNZELLE = /^\s*:?-{3,}:?\s*$/;

function zellen(zeile: string): string[] {
  let z = zeile.trim();
  if (z.startsWith('|')) z = z.slice(1);
  if (z.endsWith('|')) z = z.slice(0, -1);
  return z.split('|').map((c) => c.trim());
}

function istTrennzeile(zeile: string): boolean {
  if (!zeile.includes('-')) return false;
  const z = zellen(zeile);
  return z.length > 0 && z.every((c) => TRENNZELLE.test(c));
}

function istTabellenzeile(zeile: string): boolean {
  return zeile.trimStart().startsWith('|');
}

/** Text between blocks: pipe tables and the text around them. */
export function textTeile(text: string): Teil[] {
  const zeilen = text.split('\n');
  const aus: Teil[] = [];
  let davor: string[] = [];
  const textAbgeben = () => {
    const t = davor.join('\n').trim();
    if (t) aus.push({ art: 'text', text: t });
    davor = [];
  };
  for (let i = 0; i < zeilen.length; ) {
    if (istTabellenzeile(zeilen[i]) && i + 1 < zeilen.length && istTrennzeile(zeilen[i + 1])) {
      textAbgeben();
      const kopf = zellen(zeilen[i]);
      i += 2;
      const reihen: string[][] = [];
      while (i < zeilen.length && istTabellenzeile(zeilen[i])) reihen.push(zellen(zeilen[i++]));
      aus.push({ art: 'tabelle', kopf, zeilen: reihen });
    } else {
      davor.push(zeilen[i++]);
    }
  }
  textAbgeben();
  return aus;
}

/** An answer split into its parts in text order. */
export function antwortTeilen(text: string): Teil[] {
  const t = text.replace(/\r\n?/g, '\n');
  const aus: Teil[] = [];
  let ab = 0;
  for (const z of zaeuneFinden(t)) {
    aus.push(...textTeile(t.slice(ab, z.anfang)), blockTeil(z));
    ab = z.ende;
  }
  aus.push(...textTeile(t.slice(ab)));
  return aus;
}

// ---------------------------------------------------------- tables

export const PROTOKOLLKOPF = ['Zeitpunkt (UTC)', 'Arbeitsschritt', 'Bezug', 'Status'];

export function istProtokolltabelle(kopf: string[]): boolean {
  return kopf.length === PROTOKOLLKOPF.length && kopf.every((k, i) => k === PROTOKOLLKOPF[i]);
}

const ZAHL = /^[+-]?[\d., ]*\d[\d., ]*(%|€|Std\.?|h)?$/;

/** Whether a column is right-aligned: it has rows and every filled cell is a number. */
export function zahlenspalte(zeilen: string[][], spalte: number): boolean {
  let gefuellt = 0;
  for (const z of zeilen) {
    const c = (z[spalte] ?? '').trim();
    if (!c) continue;
    if (!ZAHL.test(c)) return false;
    gefuellt += 1;
  }
  return zeilen.length > 0 && gefuellt > 0;
}

// ---------------------------------------------------------- action log

export interface Aktionsprotokoll {
  stand: string | null;
  rest: string;
  eintraege: number;
}

export function aktionsprotokollLesen(text: string): Aktionsprotokoll | null {
  const t = text.replace(/\r\n?/g, '\n');
  const umbruch = t.indexOf('\n');
  const erste = (umbruch < 0 ? t : t.slice(0, umbruch)).trimEnd();
  const m = /^Aktionsprotokoll(?: · Stand (.*))?$/.exec(erste);
  if (!m) return null;
  const rest = umbruch < 0 ? '' : t.slice(umbruch + 1);
  let zeilen = 0;
  let tabellen = 0;
  for (const teil of antwortTeilen(rest)) {
    if (teil.art === 'tabelle' && istProtokolltabelle(teil.kopf)) {
      tabellen += 1;
      zeilen += teil.zeilen.length;
    }
  }
  const eintraege = tabellen > 0 ? zeilen : rest.split('\n').filter((z) => z.startsWith('### ')).length;
  return { stand: m[1] !== undefined ? m[1].trim() || null : null, rest, eintraege };
}

export function eintraegeText(n: number): string {
  return n === 1 ? '1 Eintrag' : `${n} Einträge`;
}

// ---------------------------------------------------------- offered choices

const LISTENPUNKT = /^\s*(?:[-*•]|\d{1,2}[.)])\s+(\S.*)$/;
const AUSWAHLKOPF =
  /^#*\s*(?:\*\*|__)?\s*(?:(?:deine|mögliche|die)\s+)?(?:optionen|möglichkeiten|zur auswahl|auswahl|varianten|alternativen|antwortmöglichkeiten|antworten)\s*:?\s*(?:\*\*|__)?\s*:?\s*$/iu;
const FRAGEWORT = /(?<![\p{L}\p{N}])(?:welche|welcher|welches|welchen|welchem|wem|wen|wohin|was davon)(?![\p{L}\p{N}])/iu;
const ZIFFERNWAHL = /\(\s*(?:\d\s*,\s*)*\d\s+oder\s+\d\s*\)/i;

export function istAuswahlfrage(zeile: string): boolean {
  const t = zeile.replace(/[*_`]/g, '').trim();
  return t.endsWith('?') && (FRAGEWORT.test(t) || ZIFFERNWAHL.test(t));
}

export function istAuswahlkopf(zeile: string): boolean {
  return AUSWAHLKOPF.test(zeile.trim());
}

export function auswahlpunktBereinigen(text: string): string {
  return text
    .replace(/\[([^\]\n]*)\]\([^)\n]*\)/g, '$1')
    .replace(/\*\*|__|`/g, '')
    .replace(/\s+/g, ' ')
    .trim()
    .replace(/[?;,]+$/, '')
    .trim();
}

export interface Auswahl {
  vorher: string;
  punkte: string[];
  nachher: string;
}

/**
 * A list of choices the text offers without markup, whose items become
 * answer buttons. Items that would answer an approval are left out; with
 * fewer than two left the list stays a list.
 */
export function angeboteneAuswahl(text: string, aktionWartet = false): Auswahl | null {
  const zeilen = text.replace(/\r\n?/g, '\n').split('\n');
  const imCode: boolean[] = [];
  let code = false;
  for (const z of zeilen) {
    const zaun = z.trimStart().startsWith('```');
    imCode.push(code || zaun);
    if (zaun) code = !code;
  }
  const nichtLeerVor = (i: number) => {
    for (let j = i - 1; j >= 0; j -= 1) if (zeilen[j].trim() !== '') return j;
    return -1;
  };
  const nichtLeerNach = (i: number) => {
    for (let j = i + 1; j < zeilen.length; j += 1) if (zeilen[j].trim() !== '') return j;
    return -1;
  };
  for (let i = 0; i < zeilen.length; i += 1) {
    if (imCode[i] || !LISTENPUNKT.test(zeilen[i])) continue;
    const punkte: string[] = [];
    let j = i;
    let letzte = i;
    for (; j < zeilen.length && !imCode[j]; j += 1) {
      const z = zeilen[j];
      const m = LISTENPUNKT.exec(z);
      if (m) {
        punkte.push(m[1]);
        letzte = j;
      } else if (z.trim() === '') {
        continue;
      } else if (/^ {2,}/.test(z) && punkte.length) {
        punkte[punkte.length - 1] += ` ${z.trim()}`;
        letzte = j;
      } else {
        break;
      }
    }
    const vor = nichtLeerVor(i);
    const nach = nichtLeerNach(letzte);
    const nachNach = nach >= 0 ? nichtLeerNach(nach) : -1;
    const angeboten =
      (vor >= 0 && (istAuswahlkopf(zeilen[vor]) || istAuswahlfrage(zeilen[vor]))) ||
      (nach >= 0 &&
        istAuswahlfrage(zeilen[nach]) &&
        !(nachNach >= 0 && LISTENPUNKT.test(zeilen[nachNach])));
    const bereinigt = punkte.map(auswahlpunktBereinigen);
    const zaehlt = bereinigt.length >= 2 && bereinigt.length <= 6 && bereinigt.every((p) => p && [...p].length <= 240);
    if (angeboten && zaehlt) {
      const knoepfe = bereinigt.filter((p) => !istFreigabetext(p, aktionWartet));
      if (knoepfe.length >= 2) {
        return {
          vorher: zeilen.slice(0, i).join('\n'),
          punkte: knoepfe,
          nachher: zeilen.slice(letzte + 1).join('\n'),
        };
      }
    }
    i = letzte;
  }
  return null;
}

/** Suggestions the model wrote, without those that would answer an approval. */
export function vorschlaegeFiltern(texte: string[], aktionWartet: boolean): string[] {
  return texte.filter((t) => !istFreigabetext(t, aktionWartet));
}

// ---------------------------------------------------------- quick replies

const SCHNELLANTWORTEN: [RegExp, string][] = [
  [/(?:(?:einen|eine)\s+)?Termin anlegen/giu, 'Termin anlegen'],
  [/Antwort vorbereiten/giu, 'Antwort vorbereiten'],
  [/Aufgabe anlegen/giu, 'Aufgabe anlegen'],
  [/(?:eine\s+)?Notiz anlegen/giu, 'Notiz anlegen'],
];
const VORBEHALT = /(?<![\p{L}\p{N}])(?:nicht|kein\p{L}*|ohne|nur|falls|wenn|statt)(?![\p{L}\p{N}])/iu;

/** The buttons of a single question notice that asks "Soll ich …?". */
export function schnellantworten(body: string): string[] {
  const t = body.trim();
  if (!/^Soll ich(?![\p{L}\p{N}])/u.test(t) || !t.endsWith('?') || VORBEHALT.test(t)) return [];
  const funde: [number, string][] = [];
  for (const [muster, label] of SCHNELLANTWORTEN) {
    for (const m of t.matchAll(muster)) funde.push([m.index, label]);
  }
  return funde.sort((a, b) => a[0] - b[0]).map(([, label]) => label);
}

// ---------------------------------------------------------- chart

export const DIAGRAMM_BREITE = 320;
export const DIAGRAMM_HOEHE = 132;

export interface Diagrammwert {
  name: string;
  wert: number;
  mitte: number;
  y: number;
  /** Bars: left edge, width, height, corner radius. */
  x: number;
  breite: number;
  hoehe: number;
  radius: number;
  wertzeigen: boolean;
  namezeigen: boolean;
  kurzname: string;
}

export interface Diagrammbild {
  nulllinie: number;
  werte: Diagrammwert[];
}

export function diagrammBerechnen(d: Diagramm): Diagrammbild {
  const n = d.werte.length;
  const zahlen = d.werte.map((w) => w.wert);
  let oben = Math.max(0, ...zahlen);
  if (oben === 0) oben = 1;
  const unten = Math.min(0, ...zahlen);
  const spanne = oben - unten || 1;
  const hoeheVon = (v: number) => 16 + 94 * (1 - (v - unten) / spanne);
  const nulllinie = hoeheVon(0);
  const slot = n ? DIAGRAMM_BREITE / n : DIAGRAMM_BREITE;
  const breite = Math.min(26, Math.max(4, slot - 6));
  const groesster = n ? zahlen.indexOf(Math.max(...zahlen)) : -1;
  const werte = d.werte.map((w, i) => {
    const y = hoeheVon(w.wert);
    const mitte = slot * i + slot / 2;
    const hoehe = Math.abs(nulllinie - y);
    const wertzeigen = d.art === 'linie' ? i === groesster || i === n - 1 : n <= 8 || i === groesster;
    const namezeigen = n <= 12 || i % 2 === 0;
    const zeichen = [...w.name];
    return {
      name: w.name,
      wert: w.wert,
      mitte,
      y,
      x: mitte - breite / 2,
      breite,
      hoehe,
      radius: Math.min(4, breite / 2, hoehe),
      wertzeigen,
      namezeigen,
      kurzname: zeichen.length > 6 ? `${zeichen.slice(0, 5).join('')}…` : w.name,
    };
  });
  return { nulllinie, werte };
}

const ZAHLFORMAT = new Intl.NumberFormat('de-DE', { maximumFractionDigits: 2 });

export function zahlText(v: number): string {
  return ZAHLFORMAT.format(v);
}

export function diagrammLabel(d: Diagramm): string {
  return `${d.titel ?? 'Diagramm'}: ${d.werte.map((w) => `${w.name}: ${zahlText(w.wert)}`).join(', ')}`;
}

// ---------------------------------------------------------- cards

export function initialen(name: string): string {
  const w = name.trim().split(/\s+/u).filter(Boolean).slice(0, 2);
  const s = w.map((x) => [...x][0].toUpperCase()).join('');
  return s || '?';
}

const DATEITYPEN: Record<string, string> = {
  pdf: 'file-pdf',
  doc: 'file-doc',
  docx: 'file-doc',
  xls: 'file-xls',
  xlsx: 'file-xls',
  ppt: 'file-ppt',
  pptx: 'file-ppt',
  png: 'file-png',
  jpg: 'file-jpg',
  jpeg: 'file-jpg',
  zip: 'file-zip',
  txt: 'file-text',
};

export function dokumenttyp(typ: string | undefined, name: string | undefined): string {
  const t = (typ ?? '').trim().toLowerCase().replace(/^\./, '');
  if (t) return t;
  const m = /\.([^.]+)$/.exec(name ?? '');
  return m ? m[1].toLowerCase() : '';
}

export function dokumentIcon(typ: string): string {
  return DATEITYPEN[typ] ?? 'file';
}

function datumLesen(text: string): Date | null {
  if (!text.trim()) return null;
  const d = new Date(text);
  return Number.isNaN(d.getTime()) ? null : d;
}

const KARTENDATUM = new Intl.DateTimeFormat('de-DE', {
  weekday: 'short',
  day: 'numeric',
  month: 'short',
  hour: '2-digit',
  minute: '2-digit',
});
const UHRZEIT = new Intl.DateTimeFormat('de-DE', { hour: '2-digit', minute: '2-digit' });
const WOCHENTAG = new Intl.DateTimeFormat('de-DE', { weekday: 'short' });
const MONAT = new Intl.DateTimeFormat('de-DE', { month: 'short' });

/** A card's date in short German form; an unreadable one as given. */
export function kartendatum(text: string): string {
  const d = datumLesen(text);
  return d ? KARTENDATUM.format(d) : text;
}

export interface Terminzeit {
  tag: number;
  monat: string;
  zeile: string;
}

/** The date mark and line of an event card, null when `beginn` is unreadable. */
export function terminzeit(beginn: string, ende: string | undefined): Terminzeit | null {
  const b = datumLesen(beginn);
  if (!b) return null;
  const e = ende ? datumLesen(ende) : null;
  let zeile = `${WOCHENTAG.format(b)}, ${UHRZEIT.format(b)}`;
  if (e) zeile += `–${UHRZEIT.format(e)}`;
  return { tag: b.getDate(), monat: MONAT.format(b), zeile };
}

export { istFreigabetext };
