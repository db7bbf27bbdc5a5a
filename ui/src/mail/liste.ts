// The mail list's rules without a face: date groups, sorting, filters, the
// count line, the occasion line and the stored order and collapsed groups.

import type { Anlass, Mail } from '../api/hilfen';
import { speicher } from '../speicher/speicher';

export const TAG_MS = 86_400_000;
const WOCHENTAGE = ['Sonntag', 'Montag', 'Dienstag', 'Mittwoch', 'Donnerstag', 'Freitag', 'Samstag'];
const MONATE = ['Januar', 'Februar', 'März', 'April', 'Mai', 'Juni', 'Juli', 'August', 'September', 'Oktober', 'November', 'Dezember'];

/**
 * Names mail times seen at `jetzt` by their date group (null for a mail
 * without time). The day's boundaries are worked out once, so that naming
 * many thousand mails stays cheap.
 */
export function datumsbenenner(jetzt: Date): (t: number) => string | null {
  const m = new Date(jetzt);
  m.setHours(0, 0, 0, 0);
  const M = m.getTime();
  const W = M - ((m.getDay() + 6) % 7) * TAG_MS;
  // This year's mails and those from the first of last month on are named by month.
  const monatsgrenze = Math.min(new Date(jetzt.getFullYear(), 0, 1).getTime(), new Date(jetzt.getFullYear(), jetzt.getMonth() - 1, 1).getTime());
  // Older mails come in runs of one year: the last year's bounds are kept.
  let jahrVon = Infinity;
  let jahrBis = -Infinity;
  let jahr = '';
  return (t) => {
    if (!t) return null;
    if (t >= M) return 'Heute';
    if (t >= M - TAG_MS) return 'Gestern';
    if (t >= W) return WOCHENTAGE[new Date(t).getDay()];
    if (t >= W - 7 * TAG_MS) return 'Letzte Woche';
    if (t >= W - 14 * TAG_MS) return 'Vorletzte Woche';
    if (t >= W - 21 * TAG_MS) return 'Vorvorletzte Woche';
    if (t >= monatsgrenze) return MONATE[new Date(t).getMonth()];
    if (t < jahrVon || t >= jahrBis) {
      const j = new Date(t).getFullYear();
      jahrVon = new Date(j, 0, 1).getTime();
      jahrBis = new Date(j + 1, 0, 1).getTime();
      jahr = String(j);
    }
    return jahr;
  };
}

/** The date group of a mail time seen at `jetzt`; null for a mail without time. */
export function datumsgruppe(t: number, jetzt: Date): string | null {
  return datumsbenenner(jetzt)(t);
}

export interface Gruppe {
  name: string | null;
  mails: Mail[];
}

/** Consecutive mails with the same group name form one group. */
export function gruppieren(mails: readonly Mail[], jetzt: Date): Gruppe[] {
  const gruppen: Gruppe[] = [];
  const benennen = datumsbenenner(jetzt);
  for (const m of mails) {
    const name = benennen(m.ts);
    const letzte = gruppen.at(-1);
    if (letzte && letzte.name === name) letzte.mails.push(m);
    else gruppen.push({ name, mails: [m] });
  }
  return gruppen;
}

export type Sortfeld = 'datum' | 'absender' | 'betreff' | 'anhang';
export interface Sortierung {
  feld: Sortfeld;
  ab: boolean;
}
export const SORT_VORGABE: Sortierung = { feld: 'datum', ab: true };
const FELDER: Sortfeld[] = ['datum', 'absender', 'betreff', 'anhang'];

export function sortierungLesen(text: string | null): Sortierung {
  try {
    const w = text ? JSON.parse(text) : null;
    if (w && FELDER.includes(w.feld) && typeof w.ab === 'boolean') return { feld: w.feld, ab: w.ab };
  } catch {
    // the default below
  }
  return SORT_VORGABE;
}
export const sortierung = speicher('kp.sortierung', sortierungLesen, (w) => JSON.stringify(w));

/** A stored JSON list of texts; anything else counts as empty. */
export function textlisteLesen(text: string | null): string[] {
  try {
    const w = text ? JSON.parse(text) : [];
    return Array.isArray(w) ? w.filter((x): x is string => typeof x === 'string') : [];
  } catch {
    return [];
  }
}
export const gruppenZu = speicher('kp.gruppenZu', textlisteLesen, (w) => JSON.stringify(w));

/** The entries of the sort menu: [feld, ab, label]. `ab` means newest first, Z–A or with attachments first. */
export function sortEintraege(empfaenger: boolean): [Sortfeld, boolean, string][] {
  const wer = empfaenger ? 'Empfänger' : 'Absender';
  return [
    ['datum', false, 'Älteste zuerst'], ['datum', true, 'Neueste zuerst'],
    ['absender', false, `${wer} A–Z`], ['absender', true, `${wer} Z–A`],
    ['betreff', false, 'Betreff A–Z'], ['betreff', true, 'Betreff Z–A'],
    ['anhang', true, 'Mit Anhang zuerst'], ['anhang', false, 'Ohne Anhang zuerst'],
  ];
}

export function sortLabel(s: Sortierung, empfaenger: boolean): string {
  return sortEintraege(empfaenger).find(([f, ab]) => f === s.feld && ab === s.ab)?.[2] ?? 'Neueste zuerst';
}

const VERGLEICH = new Intl.Collator('de', { sensitivity: 'base' });

function absenderSchluessel(m: Mail, empfaenger: boolean): string {
  return empfaenger && m.an ? m.an : m.name || m.email;
}

/** The items in the stored order; the core delivers newest first. */
export function sortieren(mails: readonly Mail[], s: Sortierung, empfaenger: boolean): Mail[] {
  const neuesteZuerst = (a: Mail, b: Mail) => (b.ts || 0) - (a.ts || 0);
  switch (s.feld) {
    case 'datum':
      return s.ab ? [...mails] : [...mails].sort((a, b) => (a.ts || 0) - (b.ts || 0));
    case 'absender':
    case 'betreff': {
      const k = (m: Mail) => (s.feld === 'betreff' ? m.subject : absenderSchluessel(m, empfaenger));
      const r = s.ab ? -1 : 1;
      return [...mails].sort((a, b) => r * VERGLEICH.compare(k(a), k(b)) || neuesteZuerst(a, b));
    }
    case 'anhang': {
      const hat = (m: Mail) => (m.anhang || m.attach.length > 0 ? 1 : 0);
      return [...mails].sort((a, b) => (s.ab ? hat(b) - hat(a) : hat(a) - hat(b)) || neuesteZuerst(a, b));
    }
  }
}

export type Filter = 'Alle' | 'Ungelesen' | 'Markiert';

export function filtern(mails: readonly Mail[], f: Filter, sterne?: ReadonlyMap<string, boolean>): Mail[] {
  if (f === 'Ungelesen') return mails.filter((m) => m.unread);
  if (f === 'Markiert') return mails.filter((m) => sterne?.get(m.id) ?? m.starred);
  return [...mails];
}

const ZAHL = new Intl.NumberFormat('de-DE');
export function zahl(n: number): string {
  return ZAHL.format(n);
}

/** "{n} geladen", or "{n} von {total} geladen" with "{m} angezeigt · " when a filter hides some. */
export function zaehlText(geladen: number, total: number | undefined, angezeigt: number): string {
  const basis = total === undefined ? `${zahl(geladen)} geladen` : `${zahl(geladen)} von ${zahl(total)} geladen`;
  return angezeigt < geladen ? `${zahl(angezeigt)} angezeigt · ${basis}` : basis;
}

export const KURZTAGE = ['So.', 'Mo.', 'Di.', 'Mi.', 'Do.', 'Fr.', 'Sa.'];
function uhr(d: Date): string {
  return `${String(d.getHours()).padStart(2, '0')}:${String(d.getMinutes()).padStart(2, '0')}`;
}

/** The occasion line of a meeting or task. */
export function anlassText(a: Anlass): string {
  const start = typeof a.start === 'number' ? new Date(a.start) : null;
  const tag = (d: Date) => `${KURZTAGE[d.getDay()]} ${d.getDate()}.${d.getMonth() + 1}.`;
  if (a.art !== 'termin') return start ? `Aufgabe · fällig ${tag(start)}` : 'Aufgabe';
  if (!start) return 'Termin';
  let t = `${tag(start)} · ${uhr(start)}`;
  if (typeof a.ende === 'number') t += `–${uhr(new Date(a.ende))}`;
  t += ' Uhr';
  if (typeof a.ort === 'string' && a.ort) t += ` · ${a.ort}`;
  return t;
}

/** The row's time: the time of day for today or without date, else DD.MM.YYYY · HH:MM. */
export function zeilenzeit(ts: number, jetzt = new Date()): string {
  const d = new Date(ts);
  if (!ts || d.toDateString() === jetzt.toDateString()) return uhr(d);
  return `${String(d.getDate()).padStart(2, '0')}.${String(d.getMonth() + 1).padStart(2, '0')}.${d.getFullYear()} · ${uhr(d)}`;
}

/** The account's archive folder: role "archive", else the first whose name begins with "archiv". */
export function archivOrdner<T extends { id: string; name: string; role?: string }>(ordner: readonly T[]): T | undefined {
  return ordner.find((o) => o.role === 'archive') ?? ordner.find((o) => o.name.toLowerCase().startsWith('archiv'));
}
