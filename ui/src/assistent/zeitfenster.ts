// Reading a proposed time slot ("Dienstag, 14.5., 10 Uhr") into a day and
// times. Nothing is guessed: a vague slot gives no day, only the reason.
import { KURZTAGE } from '../mail/liste';

export const WOCHENTAGE = ['Sonntag', 'Montag', 'Dienstag', 'Mittwoch', 'Donnerstag', 'Freitag', 'Samstag'];
const KURZ = ['so', 'mo', 'di', 'mi', 'do', 'fr', 'sa'];

export interface Zeitfenster {
  /** Local midnight of the day, or null when no day could be read. */
  tag: Date | null;
  beginn: string | null;
  ende: string | null;
  /** Whether the slot itself named the end. */
  endeExplizit: boolean;
  grund: string;
  /** What made the slot vague ("eine Kalenderwoche" …), or ''. */
  vage: string;
}

const zwei = (n: number) => String(n).padStart(2, '0');
const zeit = (h: number, m: number) => `${zwei(h)}:${zwei(m)}`;
const minuten = (t: string) => Number(t.slice(0, 2)) * 60 + Number(t.slice(3));

function echtesDatum(jahr: number, monat: number, tag: number): Date | null {
  const d = new Date(jahr, monat - 1, tag);
  return d.getFullYear() === jahr && d.getMonth() === monat - 1 && d.getDate() === tag ? d : null;
}

function wochentagVon(wort: string): number | null {
  if (wort === 'sonnabend') return 6;
  for (let i = 0; i < 7; i++) if (wort === WOCHENTAGE[i].toLowerCase() || wort === KURZ[i]) return i;
  return null;
}

function wochentagIn(woerter: string[]): number | null {
  for (let i = 0; i < 7; i++) {
    if (woerter.some((w) => w === WOCHENTAGE[i].toLowerCase() || w === KURZ[i] || (i === 6 && w === 'sonnabend'))) return i;
  }
  return null;
}

function vagheit(text: string): string {
  const woerter = text.match(/[a-z0-9äöüß]+/g) ?? [];
  for (let i = 0; i < woerter.length; i++) {
    const w = woerter[i];
    const danach = woerter[i + 1] ?? '';
    if (/^kw\d+$/.test(w) || ((w === 'kw' || w === 'kalenderwoche') && /^\d+$/.test(danach))) return 'eine Kalenderwoche';
    if (w === 'woche' || w === 'wochen' || /^(ü|ue)bern(ä|ae)chst/.test(w)) return 'eine Wochenangabe';
    if (/^(n(ä|ae)chst|kommend)/.test(w) && wochentagVon(danach) === null) return 'eine Wochenangabe';
    if (w === 'anfang' || w === 'mitte' || w === 'ende') return 'eine ungefähre Monats- oder Wochenangabe';
  }
  return '';
}

function zeiten(text: string): string[] {
  const genau = [...text.matchAll(/(?<!\d)(\d{1,2})[:.](\d{2})(?!\d)/g)]
    .map((m) => [Number(m[1]), Number(m[2])])
    .filter(([h, m]) => h <= 23 && m <= 59)
    .map(([h, m]) => zeit(h, m));
  if (genau.length > 0) return genau;
  const stunden = text.match(/(?<!\d)(\d{1,2})(?:\s*[-–—]\s*(\d{1,2}))?\s*uhr/);
  if (!stunden || Number(stunden[1]) > 23) return [];
  const aus = [zeit(Number(stunden[1]), 0)];
  if (stunden[2] !== undefined && Number(stunden[2]) <= 23) aus.push(zeit(Number(stunden[2]), 0));
  return aus;
}

/** The end the form shows when the slot names none: one hour on, at most 23:59. */
export function endeNachBeginn(beginn: string): string {
  const m = Math.min(minuten(beginn) + 60, 23 * 60 + 59);
  return zeit(Math.floor(m / 60), m % 60);
}

export function zeitfensterLesen(slot: string, jetzt: Date): Zeitfenster {
  let text = slot.toLowerCase();
  const heute = new Date(jetzt.getFullYear(), jetzt.getMonth(), jetzt.getDate());
  let tag: Date | null = null;
  let grund = '';
  const datum = text.match(/(?<!\d)(\d{1,2})\.\s*(\d{1,2})\.\s*(\d{4})?/);
  if (datum) {
    // The match goes even when it is no real date, so "12.13." is not read as a time.
    text = text.slice(0, datum.index) + ' ' + text.slice((datum.index ?? 0) + datum[0].length);
    const t = Number(datum[1]);
    const m = Number(datum[2]);
    if (datum[3] !== undefined) {
      tag = echtesDatum(Number(datum[3]), m, t);
      grund = 'Datum stand im Vorschlag';
    } else {
      // Past days of this year fall to next year; the year then decides whether the day exists.
      const vorbei = m < heute.getMonth() + 1 || (m === heute.getMonth() + 1 && t < heute.getDate());
      const jahr = heute.getFullYear() + (vorbei ? 1 : 0);
      tag = echtesDatum(jahr, m, t);
      grund = `Datum aus dem Vorschlag, Jahr ${jahr} ergänzt`;
    }
    if (!tag) grund = '';
  }
  const z = zeiten(text);
  const beginn = z[0] ?? null;
  const ende = z[1] ?? null;
  const wt = wochentagIn(text.match(/[a-zäöüß]+/g) ?? []);
  let vage = '';
  if (tag) {
    if (wt !== null && wt !== tag.getDay()) grund += `, doch der Vorschlag nennt ${WOCHENTAGE[wt]}`;
  } else {
    vage = vagheit(text);
    if (!vage && wt !== null) {
      let abstand = (wt - heute.getDay() + 7) % 7;
      // A start that has passed today (or is now) means the same day next week.
      if (abstand === 0 && beginn !== null && heute.getTime() + minuten(beginn) * 60_000 <= jetzt.getTime()) abstand = 7;
      tag = new Date(heute.getFullYear(), heute.getMonth(), heute.getDate() + abstand);
      grund = abstand === 0 ? 'heute' : `nächster ${WOCHENTAGE[wt]}`;
    }
  }
  return {
    tag,
    beginn,
    ende: ende ?? (beginn ? endeNachBeginn(beginn) : null),
    endeExplizit: ende !== null,
    grund,
    vage,
  };
}

/** "Fr. 14.05.2027": the list's weekday abbreviation and the full date. */
export function tagText(d: Date): string {
  return `${KURZTAGE[d.getDay()]} ${zwei(d.getDate())}.${zwei(d.getMonth() + 1)}.${d.getFullYear()}`;
}
