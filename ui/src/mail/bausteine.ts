// Building blocks the mail views share: the disclosure block inside composed
// HTML, search words with their highlighting, the short date, remote content
// in mail HTML with the user's lasting exceptions, folder paths and the
// controller that drags mails onto folders.

import { speicher } from '../speicher/speicher';

// Quoted text is any blockquote or element marked as quote; nothing inside
// it is found, replaced or removed.
const ZITAT = 'blockquote, [data-kp-zitat]';
const HINWEIS = '[data-kel-mail-disclosure]';

export function ausserhalbZitat(e: Element): boolean {
  return !e.matches(ZITAT) && !e.parentElement?.closest(ZITAT);
}

/** The body of an HTML fragment, parsed in a document that loads nothing. */
export function htmlKoerper(html: string): HTMLElement {
  return new DOMParser().parseFromString(`<body>${html}</body>`, 'text/html').body;
}

function hinweisbloecke(k: HTMLElement): Element[] {
  return [...k.querySelectorAll(HINWEIS)].filter(ausserhalbZitat);
}

export function hasDisclosureBlock(html: string): boolean {
  return hinweisbloecke(htmlKoerper(html)).length > 0;
}

/** The new block in place of the first disclosure block outside quotes, the others removed. */
export function replaceDisclosureBlock(html: string, block: string): string {
  const k = htmlKoerper(html);
  const bloecke = hinweisbloecke(k);
  if (!bloecke.length) return html;
  const t = k.ownerDocument.createElement('template');
  t.innerHTML = block;
  bloecke[0].before(...t.content.childNodes);
  bloecke.forEach((b) => b.remove());
  return k.innerHTML;
}

/** The words of a query: lower-cased, split at everything but letters and digits, at least two characters. */
export function suchwoerter(frage: string): string[] {
  return frage.toLocaleLowerCase('de-DE').split(/[^\p{L}\p{N}]+/u).filter((w) => w.length >= 2);
}

export interface Textteil {
  text: string;
  treffer: boolean;
}

/** The text cut into marked and unmarked parts: longest first at equal start, no overlaps. */
export function hervorheben(text: string, woerter: readonly string[]): Textteil[] {
  const klein = text.toLocaleLowerCase('de-DE');
  const funde: [number, number][] = [];
  // Lower-casing can change the length (rare); then nothing is marked rather than the wrong letters.
  if (klein.length === text.length) {
    for (const w of woerter) {
      for (let i = klein.indexOf(w); i >= 0 && w; i = klein.indexOf(w, i + 1)) funde.push([i, i + w.length]);
    }
  }
  funde.sort((a, b) => a[0] - b[0] || b[1] - a[1]);
  const teile: Textteil[] = [];
  let pos = 0;
  for (const [von, bis] of funde) {
    if (von < pos) continue;
    if (von > pos) teile.push({ text: text.slice(pos, von), treffer: false });
    teile.push({ text: text.slice(von, bis), treffer: true });
    pos = bis;
  }
  if (pos < text.length) teile.push({ text: text.slice(pos), treffer: false });
  return teile;
}

const ZEIT = new Intl.DateTimeFormat('de-DE', { hour: '2-digit', minute: '2-digit' });
const TAG = new Intl.DateTimeFormat('de-DE', { day: '2-digit', month: '2-digit', year: '2-digit' });

/** HH:MM for today, else DD.MM.YY. */
export function kurzdatum(ms: number, jetzt = Date.now()): string {
  const d = new Date(ms);
  const h = new Date(jetzt);
  const heute = d.getFullYear() === h.getFullYear() && d.getMonth() === h.getMonth() && d.getDate() === h.getDate();
  return heute ? ZEIT.format(d) : TAG.format(d);
}

export interface Suchantwort {
  treffer: Suchtreffer[];
  gesamt?: number;
  bedeutung?: string;
  klage?: string;
  aufbauOffen?: number;
  bereich?: string;
}

export interface Suchtreffer {
  id: string;
  konto: string | null;
  ordner: string;
  ordnerName: string;
  subject: string;
  fromLabel: string;
  receivedAt: number;
  hatAnhang: boolean;
  gelesen: boolean;
  ausschnitt: string;
  quelle: 'volltext' | 'bedeutung';
}

/** The notes under search results, in order, with their kind. */
export function suchhinweise(a: Pick<Suchantwort, 'aufbauOffen' | 'klage' | 'bedeutung'>): { text: string; art: 'warn' | 'ai' }[] {
  const aus: { text: string; art: 'warn' | 'ai' }[] = [];
  const offen = Number(a.aufbauOffen ?? 0);
  if (offen > 0) {
    aus.push({
      text: `${offen.toLocaleString('de-DE')} ältere Nachrichten stehen noch nicht im Volltext — sie sind dort nicht auffindbar. Ob der Aufbau noch läuft, meldet der Kern hier nicht.`,
      art: 'warn',
    });
  }
  if (a.klage) aus.push({ text: a.klage, art: 'warn' });
  else if (a.bedeutung === 'unverfuegbar') aus.push({ text: 'Vektorsuche nicht verfügbar — gesucht wurde im Volltext.', art: 'warn' });
  else if (a.bedeutung === 'besetzt') aus.push({ text: 'Es läuft ein Abgleich; die Vektorsuche war so lange nicht zu fragen. Der Volltext steht.', art: 'warn' });
  else if (a.bedeutung === 'beigetragen') {
    aus.push({
      // The core merges hits by meaning only with an embedding model set.
      text: 'Unten stehen Treffer, die nur die Bedeutungssuche mit dem Einbettungsmodell gefunden hat.',
      art: 'ai',
    });
  }
  return aus;
}

// ---- remote images ---------------------------------------------------------

const FERN = /^\s*(\/\/|https?:\/\/)/i;
const URL_IN_STIL = /url\(\s*['"]?\s*(\/\/|https?:\/\/)/i;
const BILDTRAEGER = 'img, input, source, video, audio, [background], [poster]';

/** Whether the HTML loads anything from another server when shown. */
export function hatFernbilder(html: string | null | undefined): boolean {
  return bildadresseTrifft(html, FERN, URL_IN_STIL);
}

const KLAR = /^\s*http:\/\//i;
const KLAR_IN_STIL = /url\(\s*['"]?\s*http:\/\//i;

/**
 * Whether the HTML has pictures over unencrypted http: the page's own policy,
 * which the mail frame inherits, loads pictures only over https.
 */
export function hatKlartextbilder(html: string | null | undefined): boolean {
  return bildadresseTrifft(html, KLAR, KLAR_IN_STIL);
}

function bildadresseTrifft(html: string | null | undefined, adresse: RegExp, imStil: RegExp): boolean {
  if (!html || !html.includes('//')) return false;
  const doc = new DOMParser().parseFromString(html, 'text/html');
  for (const el of doc.querySelectorAll(BILDTRAEGER)) {
    const tag = el.tagName.toLowerCase();
    if (tag === 'input' && (el.getAttribute('type') ?? '').toLowerCase() !== 'image') {
      if (!el.hasAttribute('background')) continue;
    }
    for (const attr of ['src', 'background', 'poster']) {
      const w = el.getAttribute(attr);
      if (w !== null && adresse.test(w)) return true;
    }
    const set = el.getAttribute('srcset');
    if (set !== null && set.split(',').some((kandidat) => adresse.test(kandidat.trim()))) return true;
  }
  for (const el of doc.querySelectorAll('[style]')) if (imStil.test(el.getAttribute('style') ?? '')) return true;
  for (const el of doc.querySelectorAll('style')) if (imStil.test(el.textContent ?? '')) return true;
  return false;
}

const LABEL = /^[a-z0-9](?:[a-z0-9-]*[a-z0-9])?$/;

/** A sender rule in stored form: "@domain" or a lower-case address; null when invalid. */
export function regelNormal(roh: string): string | null {
  const t = roh.trim().toLowerCase();
  if (t === '' || /\s/.test(t)) return null;
  if (t.startsWith('@') || !t.includes('@')) {
    const domain = t.startsWith('@') ? t.slice(1) : t;
    const teile = domain.split('.');
    if (teile.length < 2 || !teile.every((l) => LABEL.test(l))) return null;
    return `@${domain}`;
  }
  const at = t.indexOf('@');
  if (at !== t.lastIndexOf('@') || at === 0) return null;
  const domain = t.slice(at + 1);
  if (!domain.includes('.') || domain.startsWith('.') || domain.endsWith('.')) return null;
  return t;
}

export interface Fernbildausnahmen {
  senders: string[];
  messages: string[];
}
export const HOECHSTENS_REGELN = 500;
export const HOECHSTENS_NACHRICHTEN = 400;

function eindeutigLetzte(liste: string[], hoechstens: number): string[] {
  const aus: string[] = [];
  for (let i = liste.length - 1; i >= 0 && aus.length < hoechstens; i--) {
    if (!aus.includes(liste[i])) aus.unshift(liste[i]);
  }
  return aus;
}

export function ausnahmenNormal(a: { senders?: unknown; messages?: unknown }): Fernbildausnahmen {
  const regeln = (Array.isArray(a.senders) ? a.senders : [])
    .map((r) => (typeof r === 'string' ? regelNormal(r) : null))
    .filter((r): r is string => r !== null);
  const nachrichten = (Array.isArray(a.messages) ? a.messages : []).filter((m): m is string => typeof m === 'string' && m !== '');
  return { senders: eindeutigLetzte(regeln, HOECHSTENS_REGELN), messages: eindeutigLetzte(nachrichten, HOECHSTENS_NACHRICHTEN) };
}

function ausnahmenLesen(text: string | null): Fernbildausnahmen {
  try {
    const w = text ? JSON.parse(text) : null;
    return w && typeof w === 'object' ? ausnahmenNormal(w) : { senders: [], messages: [] };
  } catch {
    return { senders: [], messages: [] };
  }
}

export const fernbildAusnahmen = speicher('kelvo.remoteImages.v1', ausnahmenLesen, (w) => JSON.stringify(ausnahmenNormal(w)));

/** Adds a sender rule; false when it is invalid. */
export function regelHinzufuegen(roh: string): boolean {
  const r = regelNormal(roh);
  if (!r) return false;
  const a = fernbildAusnahmen.lesen();
  fernbildAusnahmen.setzen({ ...a, senders: [...a.senders.filter((x) => x !== r), r] });
  return true;
}

export function regelEntfernen(regel: string): void {
  const a = fernbildAusnahmen.lesen();
  fernbildAusnahmen.setzen({ ...a, senders: a.senders.filter((x) => x !== regel) });
}

export function nachrichtAusnahmeSetzen(schluessel: string, an: boolean): void {
  const a = fernbildAusnahmen.lesen();
  const ohne = a.messages.filter((x) => x !== schluessel);
  fernbildAusnahmen.setzen({ ...a, messages: an ? [...ohne, schluessel] : ohne });
}

export function nachrichtAusnahmenVergessen(): void {
  fernbildAusnahmen.setzen({ ...fernbildAusnahmen.lesen(), messages: [] });
}

/** The rule that lets this sender's pictures load, if any. */
export function absenderRegel(a: Fernbildausnahmen, absender: string): string | null {
  const adresse = regelNormal(absender);
  if (adresse && !adresse.startsWith('@') && a.senders.includes(adresse)) return adresse;
  const at = absender.trim().toLowerCase().lastIndexOf('@');
  if (at < 0) return null;
  const domain = `@${absender.trim().toLowerCase().slice(at + 1)}`;
  return a.senders.includes(domain) ? domain : null;
}

/** The message key under which remote images are allowed: account, "|", mail id. */
export function nachrichtSchluessel(konto: string | null | undefined, id: string): string {
  return `${konto ?? ''}|${id}`;
}

// ---- folders -----------------------------------------------------------------

export interface OrdnerSatz {
  id: string;
  name: string;
  role?: string;
  parent?: string | null;
}

/** The folder's names from the top down, joined by " / "; a parent cycle ends the walk. */
export function ordnerPfad(ordner: readonly OrdnerSatz[], id: string): string {
  const nachId = new Map(ordner.map((o) => [o.id, o]));
  const namen: string[] = [];
  const gesehen = new Set<string>();
  let o = nachId.get(id);
  while (o && !gesehen.has(o.id)) {
    gesehen.add(o.id);
    namen.unshift(o.name);
    o = o.parent ? nachId.get(o.parent) : undefined;
  }
  return namen.join(' / ');
}

/** The ids of the folder and every folder below it. */
export function unterbaum(ordner: readonly OrdnerSatz[], id: string): Set<string> {
  const drin = new Set([id]);
  let mehr = true;
  while (mehr) {
    mehr = false;
    for (const o of ordner) {
      if (o.parent && drin.has(o.parent) && !drin.has(o.id)) {
        drin.add(o.id);
        mehr = true;
      }
    }
  }
  return drin;
}

// ---- dragging mail onto folders ------------------------------------------------

export const ZIEHTYP = 'application/x-kelvo-mail-move';

export interface Ziehgut {
  account: string;
  folder: string;
  mail: { id: string };
}
export interface Ablageziel {
  account: string;
  id: string;
  name: string;
}

function zufallskennung(): string {
  return typeof crypto !== 'undefined' && 'randomUUID' in crypto ? crypto.randomUUID() : `${Date.now()}-${Math.random()}`;
}

/** One drag of mails at a time: who is dragged, where it may go, what a drop moves. */
export class MailDragController {
  private laufend: { token: string; items: Ziehgut[] } | null = null;
  private hoerer = new Set<() => void>();

  constructor(private verschieben: (items: Ziehgut[], ziel: Ablageziel) => void) {}

  setMove(f: (items: Ziehgut[], ziel: Ablageziel) => void): void {
    this.verschieben = f;
  }

  abonnieren(h: () => void): () => void {
    this.hoerer.add(h);
    return () => this.hoerer.delete(h);
  }

  private melden(): void {
    this.hoerer.forEach((h) => h());
  }

  get count(): number {
    return this.laufend?.items.length ?? 0;
  }

  begin(e: { dataTransfer: DataTransfer | null; preventDefault(): void }, items: Ziehgut[]): boolean {
    const gesehen = new Set<string>();
    const eindeutig = items.filter((i) => {
      const k = `${i.account.toLowerCase()}\u0001${i.mail.id}`;
      if (gesehen.has(k)) return false;
      gesehen.add(k);
      return true;
    });
    if (eindeutig.length === 0 || eindeutig.some((i) => !i.account || !i.folder) || !e.dataTransfer) {
      e.preventDefault();
      this.end();
      return false;
    }
    const token = zufallskennung();
    e.dataTransfer.setData(ZIEHTYP, token);
    e.dataTransfer.effectAllowed = 'move';
    this.laufend = { token, items: eindeutig };
    this.melden();
    return true;
  }

  end(): void {
    if (!this.laufend) return;
    this.laufend = null;
    this.melden();
  }

  canBrowse(ziel: Ablageziel): boolean {
    const items = this.laufend?.items ?? [];
    return items.length > 0 && items.every((i) => i.account.toLowerCase() === ziel.account.toLowerCase());
  }

  accepts(ziel: Ablageziel): boolean {
    return !!ziel.id && this.canBrowse(ziel) && (this.laufend?.items ?? []).some((i) => i.folder !== ziel.id);
  }

  drop(e: { dataTransfer: DataTransfer | null }, ziel: Ablageziel): void {
    const wert = e.dataTransfer?.getData(ZIEHTYP) ?? '';
    const l = this.laufend;
    this.end();
    if (!l || wert !== l.token || !ziel.id) return;
    if (!l.items.every((i) => i.account.toLowerCase() === ziel.account.toLowerCase())) return;
    const items = l.items.filter((i) => i.folder !== ziel.id);
    if (items.length > 0) this.verschieben(items, ziel);
  }
}
