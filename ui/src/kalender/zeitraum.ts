// Days and spans of the calendar in local time: display spans of events,
// the loaded range, paging, ISO weeks and the day shift of a move. Every
// function reads the zone of the moment it runs (Date's local getters), so
// a day with a clock change has 23 or 25 hours here as it has on the wall.

import type { TerminDto } from './typen';

export const TAG_MS = 86_400_000;
export const STUNDE_MS = 3_600_000;

export interface Spanne {
  von: number;
  bis: number;
}

/** The local midnight of a calendar date (months and days may run over). */
export function lokalerTag(jahr: number, monat: number, tag: number): number {
  const d = new Date(0);
  d.setFullYear(jahr, monat, tag);
  d.setHours(0, 0, 0, 0);
  return d.getTime();
}

/** The local midnight of the day that holds `ms`. */
export function tagBeginn(ms: number): number {
  const d = new Date(ms);
  return lokalerTag(d.getFullYear(), d.getMonth(), d.getDate());
}

/** The local midnight `n` calendar days after the day of `ms`. */
export function tagPlus(ms: number, n: number): number {
  const d = new Date(ms);
  return lokalerTag(d.getFullYear(), d.getMonth(), d.getDate() + n);
}

/** `ms` moved by `n` calendar days, keeping the local clock time. */
export function kalendertagePlus(ms: number, n: number): number {
  const d = new Date(ms);
  d.setFullYear(d.getFullYear(), d.getMonth(), d.getDate() + n);
  return d.getTime();
}

/** The local midnight of the UTC date of a UTC midnight; else the nearer local midnight (a tie goes to the earlier). */
export function ganztagsPunkt(ms: number): number {
  if (ms % TAG_MS === 0) {
    const d = new Date(ms);
    return lokalerTag(d.getUTCFullYear(), d.getUTCMonth(), d.getUTCDate());
  }
  const vor = tagBeginn(ms);
  const nach = tagPlus(vor, 1);
  return ms - vor <= nach - ms ? vor : nach;
}

/** The span an event is placed, counted and compared by. */
export function anzeigeSpanne(t: Pick<TerminDto, 'beginnMs' | 'endeMs' | 'ganztaegig'>): Spanne {
  if (t.ganztaegig) {
    const von = ganztagsPunkt(t.beginnMs);
    const bis = ganztagsPunkt(t.endeMs);
    return { von, bis: bis > von ? bis : tagPlus(von, 1) };
  }
  return { von: t.beginnMs, bis: Math.max(t.endeMs, t.beginnMs + 1) };
}

export function ueberlappt(s: Spanne, von: number, bis: number): boolean {
  return s.von < bis && s.bis > von;
}

/** Monday = 0 … Sunday = 6. */
export function wochentag(ms: number): number {
  return (new Date(ms).getDay() + 6) % 7;
}

export function tageImMonat(jahr: number, monat: number): number {
  return new Date(jahr, monat + 1, 0).getDate();
}

/** The month grid of the anchor's month: whole weeks from a Monday. */
export function monatsraster(anker: number): { start: number; wochen: number; ende: number } {
  const d = new Date(anker);
  const jahr = d.getFullYear();
  const monat = d.getMonth();
  const versatz = wochentag(lokalerTag(jahr, monat, 1));
  const wochen = Math.ceil((versatz + tageImMonat(jahr, monat)) / 7);
  return { start: lokalerTag(jahr, monat, 1 - versatz), wochen, ende: lokalerTag(jahr, monat, 1 - versatz + wochen * 7) };
}

export function wochenMontag(anker: number): number {
  return tagPlus(anker, -wochentag(anker));
}

/** One range for all three modes: the month grid and the anchor's week. */
export function ladeBereich(anker: number): { vonMs: number; bisMs: number } {
  const raster = monatsraster(anker);
  const montag = wochenMontag(anker);
  return { vonMs: Math.min(raster.start, montag), bisMs: Math.max(raster.ende, tagPlus(montag, 7)) };
}

export type Modus = 'monat' | 'woche' | 'tag';

/** The anchor one unit on: the same day of the next month (clamped to its last day), ±7 days or ±1 day. */
export function blaettern(anker: number, modus: Modus, richtung: 1 | -1): number {
  if (modus === 'woche') return tagPlus(anker, 7 * richtung);
  if (modus === 'tag') return tagPlus(anker, richtung);
  const d = new Date(anker);
  const ziel = new Date(d.getFullYear(), d.getMonth() + richtung, 1);
  const tag = Math.min(d.getDate(), tageImMonat(ziel.getFullYear(), ziel.getMonth()));
  return lokalerTag(ziel.getFullYear(), ziel.getMonth(), tag);
}

/** ISO 8601 week number of the local date of `ms`. */
export function isoWoche(ms: number): number {
  const d = new Date(ms);
  const utc = Date.UTC(d.getFullYear(), d.getMonth(), d.getDate());
  const donnerstag = utc + (3 - ((new Date(utc).getUTCDay() + 6) % 7)) * TAG_MS;
  const jahresanfang = Date.UTC(new Date(donnerstag).getUTCFullYear(), 0, 1);
  return 1 + Math.floor((donnerstag - jahresanfang) / (7 * TAG_MS));
}

/** Whole days between the local days of two instants. */
export function tageZwischen(von: number, nach: number): number {
  return Math.round((tagBeginn(nach) - tagBeginn(von)) / TAG_MS);
}

/**
 * An event moved by whole days: all-day bounds on a UTC midnight by exact
 * days, other bounds by calendar days at the same clock time; a timed event
 * keeps its duration from the moved begin.
 */
export function umTageVerschoben(t: Pick<TerminDto, 'beginnMs' | 'endeMs' | 'ganztaegig'>, tage: number): { beginnMs: number; endeMs: number } {
  if (t.ganztaegig) {
    const rueck = (ms: number) => (ms % TAG_MS === 0 ? ms + tage * TAG_MS : kalendertagePlus(ms, tage));
    return { beginnMs: rueck(t.beginnMs), endeMs: rueck(t.endeMs) };
  }
  const beginnMs = kalendertagePlus(t.beginnMs, tage);
  return { beginnMs, endeMs: beginnMs + Math.max(0, t.endeMs - t.beginnMs) };
}
