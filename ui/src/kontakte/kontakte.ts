// The contacts view's rules without the page: book membership, sort keys
// and letter sections, initials and colours, address-form categories, and
// the new book order after a drop.
import { ANSCHRIFT_LEER, anschriftLeer, initialen } from '../api/hilfen';
import { hashFarbe } from '../komponenten/hashfarbe';

export type Anschrift = typeof ANSCHRIFT_LEER;

export interface KontaktDto {
  id: string;
  konto: string;
  name: string;
  firma: string | null;
  adressen: string[];
  telefone: string[];
  anschrift: Anschrift | null;
  ordner: string;
  anrede: string;
  anredeGesetzt: boolean;
  binIch: boolean;
}

export interface Buch {
  id: string;
  name: string;
  standard: boolean;
}

export type Ordnung = 'name' | 'name-ab' | 'firma' | 'firma-ab';
export const ORDNUNGEN: [Ordnung, string][] = [['name', 'Name A–Z'], ['name-ab', 'Name Z–A'], ['firma', 'Firma A–Z'], ['firma-ab', 'Firma Z–A']];
export type Kategorie = 'du' | 'sie' | 'offen';
export const ANREDE_FARBE: Record<'du' | 'sie', string> = { du: '#6fbf73', sie: '#5fa9d9' };
export const ANREDE_TEXT: Record<'du' | 'sie', string> = { du: 'Du', sie: 'Sie' };
export const TREFFER_GRENZE = 200;
export const SPRUNGMARKEN = ['123', ...'ABCDEFGHIJKLMNOPQRSTUVWXYZ'];

/** A contact record with every field in its expected type, whatever the core sent. */
export function kontaktAus(r: Record<string, any>): KontaktDto {
  const texte = (l: unknown) => (Array.isArray(l) ? l.filter((x): x is string => typeof x === 'string') : []);
  return {
    id: String(r.id ?? ''),
    konto: String(r.konto ?? ''),
    name: String(r.name ?? ''),
    firma: typeof r.firma === 'string' ? r.firma : null,
    adressen: texte(r.adressen),
    telefone: texte(r.telefone),
    anschrift: r.anschrift && typeof r.anschrift === 'object' ? { ...ANSCHRIFT_LEER, ...r.anschrift } : null,
    ordner: typeof r.ordner === 'string' ? r.ordner : '',
    anrede: r.anrede === 'du' || r.anrede === 'sie' ? r.anrede : '',
    anredeGesetzt: r.anredeGesetzt === true,
    binIch: r.binIch === true,
  };
}

export function standardBuch(buecher: readonly Buch[]): Buch | undefined {
  return buecher.find((b) => b.standard);
}

/** The book a contact lies in: its own, or the standard book when it names none. */
export function buchVon(k: Pick<KontaktDto, 'ordner'>, buecher: readonly Buch[]): string {
  return k.ordner || standardBuch(buecher)?.id || '';
}

/** Whether a contact belongs to the chosen book (none chosen: every contact). */
export function imBuch(k: Pick<KontaktDto, 'ordner'>, buch: string | null, buecher: readonly Buch[]): boolean {
  if (buch === null) return true;
  if (k.ordner === buch) return true;
  return k.ordner === '' && standardBuch(buecher)?.id === buch;
}

export function kategorie(k: Pick<KontaktDto, 'anrede'>): Kategorie {
  return k.anrede === 'du' || k.anrede === 'sie' ? k.anrede : 'offen';
}

export function sortSchluessel(k: Pick<KontaktDto, 'name' | 'firma' | 'adressen'>, ordnung: Ordnung): string {
  const name = k.name.trim();
  if (ordnung.startsWith('firma')) return (k.firma ?? '').trim() || name || (k.adressen[0] ?? '');
  return name || (k.adressen[0] ?? '');
}

/** "123" for a digit, the upper-cased letter for a letter, else "#". */
export function buchstabe(schluessel: string): string {
  const erstes = [...schluessel][0] ?? '';
  if (/^\d$/.test(erstes)) return '123';
  if (/^\p{L}$/u.test(erstes)) return erstes.toLocaleUpperCase('de-DE');
  return '#';
}

const DEUTSCH = new Intl.Collator('de-DE', { sensitivity: 'base' });

/** The default order keeps the core's; the others sort by key, German collation ignoring case and accents. */
export function sortieren<T extends Pick<KontaktDto, 'name' | 'firma' | 'adressen'>>(liste: readonly T[], ordnung: Ordnung): T[] {
  if (ordnung === 'name') return [...liste];
  const ab = ordnung.endsWith('-ab') ? -1 : 1;
  const mit = liste.map((k) => ({ k, s: sortSchluessel(k, ordnung) }));
  mit.sort((a, b) => ab * DEUTSCH.compare(a.s, b.s));
  return mit.map((x) => x.k);
}

export interface Fach<T> {
  buchstabe: string;
  kontakte: T[];
}

/** Letter sections of a sorted list: a new one wherever the letter changes. */
export function faecher<T extends Pick<KontaktDto, 'name' | 'firma' | 'adressen'>>(sortiert: readonly T[], ordnung: Ordnung): Fach<T>[] {
  const aus: Fach<T>[] = [];
  for (const k of sortiert) {
    const b = buchstabe(sortSchluessel(k, ordnung));
    const letztes = aus[aus.length - 1];
    if (letztes && letztes.buchstabe === b) letztes.kontakte.push(k);
    else aus.push({ buchstabe: b, kontakte: [k] });
  }
  return aus;
}

export function kontaktInitialen(k: Pick<KontaktDto, 'name' | 'adressen'>): string {
  if (k.name.trim()) return initialen(k.name);
  const adresse = k.adressen[0] ?? '';
  return adresse ? adresse.slice(0, 2).toUpperCase() : '?';
}

export function avatarFarbe(k: Pick<KontaktDto, 'name' | 'adressen' | 'id'>): string {
  return hashFarbe(k.name.trim() || k.adressen[0] || k.id);
}

export function zweiteZeile(k: Pick<KontaktDto, 'telefone' | 'adressen' | 'firma'>): string {
  return k.telefone[0] ?? k.adressen[0] ?? (k.firma ?? '').trim();
}

export function gezeigterName(k: Pick<KontaktDto, 'name' | 'adressen'>): string {
  return k.name.trim() || k.adressen[0] || 'Ohne Namen';
}

/** The number a click dials: only digits and "+" stay. */
export function telLink(nummer: string): string {
  return `tel:${nummer.replace(/[^\d+]/g, '')}`;
}

/** The postal address as the clipboard takes it: street; postcode and town; region; country. */
export function anschriftText(a: Anschrift | null): string {
  if (!a || anschriftLeer(a)) return '';
  const ort = [a.plz.trim(), a.ort.trim()].filter(Boolean).join(' ');
  return [a.strasse.trim(), ort, a.region.trim(), a.land.trim()].filter(Boolean).join('\n');
}

/** The book order after `gezogen` went before (upper half) or after `ziel`; a missing target puts it at the end. */
export function buchReihe(reihe: readonly string[], gezogen: string, ziel: string, untereHaelfte: boolean): string[] {
  const neu = reihe.filter((id) => id !== gezogen);
  const i = neu.indexOf(ziel);
  if (i < 0) neu.push(gezogen);
  else neu.splice(untereHaelfte ? i + 1 : i, 0, gezogen);
  return neu;
}

/** Pinned books first, then the others, each in the stored order. */
export function buecherOrdnen<T extends Buch>(buecher: readonly T[], angeheftet: readonly string[]): T[] {
  return [...buecher.filter((b) => angeheftet.includes(b.id)), ...buecher.filter((b) => !angeheftet.includes(b.id))];
}

// The contact form's cleaning.
export interface Formular {
  name: string;
  firma: string;
  adressen: string[];
  telefone: string[];
  anschrift: Anschrift;
  ordner: string;
}

export function formularAus(k: KontaktDto | null, ordner: string): Formular {
  return {
    name: k?.name ?? '',
    firma: k?.firma ?? '',
    adressen: k && k.adressen.length ? [...k.adressen] : [''],
    telefone: k && k.telefone.length ? [...k.telefone] : [''],
    anschrift: k?.anschrift ? { ...ANSCHRIFT_LEER, ...k.anschrift } : { ...ANSCHRIFT_LEER },
    ordner: k ? k.ordner : ordner,
  };
}

export interface Bereinigt {
  name: string;
  firma: string;
  adressen: string[];
  telefone: string[];
  anschrift: Anschrift | null;
}

export function bereinigen(f: Formular): Bereinigt {
  const liste = (l: string[]) => l.map((x) => x.trim()).filter(Boolean);
  return {
    name: f.name.trim(),
    firma: f.firma.trim(),
    adressen: liste(f.adressen),
    telefone: liste(f.telefone),
    anschrift: anschriftLeer(f.anschrift) ? null : { ...f.anschrift },
  };
}

/** A postal address alone does not make a contact. */
export function kontaktLeer(b: Bereinigt): boolean {
  return !b.name && !b.firma && b.adressen.length === 0 && b.telefone.length === 0;
}

/** The book a new contact goes to: the given one when known, else the standard, else the first, else none. */
export function vorgabeBuch(buecher: readonly Buch[], vorgabe: string | null | undefined): string {
  if (vorgabe && buecher.some((b) => b.id === vorgabe)) return vorgabe;
  return standardBuch(buecher)?.id ?? buecher[0]?.id ?? '';
}
