// Building blocks of the mail views without a face of their own: remote
// content in mail HTML and the user's lasting exceptions, search words and
// their highlighting, folder paths, the disclosure block in composed HTML
// and the controller that drags mails onto folders.

import { speicher } from '../speicher/speicher';

// ---- remote images ---------------------------------------------------------

const FERN = /^\s*(\/\/|https?:\/\/)/i;
const URL_IN_STIL = /url\(\s*['"]?\s*(\/\/|https?:\/\/)/i;
const BILDTRAEGER = 'img, input, source, video, audio, [background], [poster]';

function srcsetFern(wert: string): boolean {
  return wert.split(',').some((kandidat) => FERN.test(kandidat.trim()));
}

/** Whether the HTML loads anything from another server when shown. */
export function hatFernbilder(html: string | null | undefined): boolean {
  if (!html || !html.includes('//')) return false;
  const doc = new DOMParser().parseFromString(html, 'text/html');
  for (const el of doc.querySelectorAll(BILDTRAEGER)) {
    const tag = el.tagName.toLowerCase();
    if (tag === 'input' && (el.getAttribute('type') ?? '').toLowerCase() !== 'image') {
      if (!el.hasAttribute('background')) continue;
    }
    for (const attr of ['src', 'background', 'poster']) {
      const w = el.getAttribute(attr);
      if (w !== null && FERN.test(w)) return true;
    }
    const set = el.getAttribute('srcset');
    if (set !== null && srcsetFern(set)) return true;
  }
  for (const el of doc.querySelectorAll('[style]')) if (URL_IN_STIL.test(el.getAttribute('style') ?? '')) return true;
  for (const el of doc.querySelectorAll('style')) if (URL_IN_STIL.test(el.textContent ?? '')) return true;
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

// ---- search words, snippets, dates -----------------------------------------

/** A query split into its words: lower-cased, at every non-letter, non-digit; words of 2+ characters. */
export function suchwoerter(anfrage: string): string[] {
  return anfrage
    .toLocaleLowerCase('de-DE')
    .split(/[^\p{L}\p{N}]+/u)
    .filter((w) => [...w].length >= 2);
}

export interface Markenteil {
  text: string;
  treffer: boolean;
}

/** The text cut into marked and plain parts for the given words. */
export function hervorheben(text: string, woerter: readonly string[]): Markenteil[] {
  const klein = text.toLocaleLowerCase('de-DE');
  const funde: { start: number; ende: number }[] = [];
  for (const w of woerter) {
    if (!w) continue;
    for (let i = klein.indexOf(w); i >= 0; i = klein.indexOf(w, i + 1)) funde.push({ start: i, ende: i + w.length });
  }
  funde.sort((a, b) => a.start - b.start || b.ende - b.start - (a.ende - a.start));
  const teile: Markenteil[] = [];
  let pos = 0;
  for (const f of funde) {
    if (f.start < pos) continue;
    if (f.start > pos) teile.push({ text: text.slice(pos, f.start), treffer: false });
    teile.push({ text: text.slice(f.start, f.ende), treffer: true });
    pos = f.ende;
  }
  if (pos < text.length) teile.push({ text: text.slice(pos), treffer: false });
  return teile;
}

function zwei(n: number): string {
  return String(n).padStart(2, '0');
}

/** HH:MM for today, else DD.MM.YY. */
export function kurzdatum(ms: number, jetzt = new Date()): string {
  const d = new Date(ms);
  if (d.toDateString() === jetzt.toDateString()) return `${zwei(d.getHours())}:${zwei(d.getMinutes())}`;
  return `${zwei(d.getDate())}.${zwei(d.getMonth() + 1)}.${zwei(d.getFullYear() % 100)}`;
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

// ---- disclosure block --------------------------------------------------------

const HINWEIS = '[data-kel-mail-disclosure]';
const ZITAT = 'blockquote, [data-kp-zitat]';

function hinweiseAusserhalb(doc: Document): Element[] {
  return [...doc.querySelectorAll(HINWEIS)].filter((e) => !e.parentElement?.closest(ZITAT) && !e.matches(ZITAT));
}

export function hasDisclosureBlock(html: string): boolean {
  return hinweiseAusserhalb(new DOMParser().parseFromString(html, 'text/html')).length > 0;
}

export function replaceDisclosureBlock(html: string, block: string): string {
  const doc = new DOMParser().parseFromString(html, 'text/html');
  const alte = hinweiseAusserhalb(doc);
  if (alte.length === 0) return html;
  const neu = doc.createElement('template');
  neu.innerHTML = block;
  alte[0].before(neu.content);
  alte.forEach((e) => e.remove());
  return doc.body.innerHTML;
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
