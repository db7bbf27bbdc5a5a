// German date and time texts of the calendar, written from Date's local
// getters (so they follow the zone of the moment, as the spans do).

import { isoWoche, tagPlus, wochenMontag } from './zeitraum';

export const WOCHENTAGE = ['Montag', 'Dienstag', 'Mittwoch', 'Donnerstag', 'Freitag', 'Samstag', 'Sonntag'];
export const WOCHENTAGE_KURZ = ['Mo', 'Di', 'Mi', 'Do', 'Fr', 'Sa', 'So'];
export const MONATE = ['Januar', 'Februar', 'März', 'April', 'Mai', 'Juni', 'Juli', 'August', 'September', 'Oktober', 'November', 'Dezember'];
const MONATE_KURZ = ['Jan.', 'Feb.', 'März', 'Apr.', 'Mai', 'Juni', 'Juli', 'Aug.', 'Sept.', 'Okt.', 'Nov.', 'Dez.'];

export const zwei = (n: number) => String(n).padStart(2, '0');
const datumText = (j: number, mo: number, t: number) => `${zwei(t)}.${zwei(mo + 1)}.${String(j).padStart(4, '0')}`;
const wt = (d: Date) => (d.getDay() + 6) % 7;

/** "09:30" */
export function uhrzeit(ms: number): string {
  const d = new Date(ms);
  return `${zwei(d.getHours())}:${zwei(d.getMinutes())}`;
}

/** "März 2024" */
export function monatJahr(ms: number): string {
  const d = new Date(ms);
  return `${MONATE[d.getMonth()]} ${d.getFullYear()}`;
}

/** "Sonntag, 10. März 2024" */
export function datumLang(ms: number): string {
  const d = new Date(ms);
  return `${WOCHENTAGE[wt(d)]}, ${d.getDate()}. ${MONATE[d.getMonth()]} ${d.getFullYear()}`;
}

/** "Sonntag, 10. März" */
export function wochentagTagMonat(ms: number): string {
  const d = new Date(ms);
  return `${WOCHENTAGE[wt(d)]}, ${d.getDate()}. ${MONATE[d.getMonth()]}`;
}

/** "So., 10. März" */
export function kurzTag(ms: number): string {
  const d = new Date(ms);
  return `${WOCHENTAGE_KURZ[wt(d)]}., ${d.getDate()}. ${MONATE[d.getMonth()]}`;
}

/** "Sonntag, 03. März": the month cell's menu title. */
export function zellenTitel(ms: number): string {
  const d = new Date(ms);
  return `${WOCHENTAGE[wt(d)]}, ${zwei(d.getDate())}. ${MONATE[d.getMonth()]}`;
}

/** "10.3." */
export function tagMonat(ms: number): string {
  const d = new Date(ms);
  return `${d.getDate()}.${d.getMonth() + 1}.`;
}

/** "10.03.2024": the date fields' form, whatever the browser's language. */
export function deDatum(ms: number): string {
  const d = new Date(ms);
  return datumText(d.getFullYear(), d.getMonth(), d.getDate());
}

/** A date typed as TT.MM.JJJJ (leading zeros optional): [year, month 0–11, day], or null when no such day exists. */
export function datumLesen(text: string): [number, number, number] | null {
  const m = /^(\d{1,2})\.(\d{1,2})\.(\d{4})$/.exec(text.trim());
  if (!m) return null;
  const [j, mo, t] = [Number(m[3]), Number(m[2]) - 1, Number(m[1])];
  const d = new Date(0);
  d.setUTCFullYear(j, mo, t);
  return d.getUTCFullYear() === j && d.getUTCMonth() === mo && d.getUTCDate() === t ? [j, mo, t] : null;
}

/** A time typed as HH:MM (a leading zero optional): [hours, minutes], or null. */
export function zeitLesen(text: string): [number, number] | null {
  const m = /^(\d{1,2}):(\d{2})$/.exec(text.trim());
  if (!m || Number(m[1]) > 23 || Number(m[2]) > 59) return null;
  return [Number(m[1]), Number(m[2])];
}

/** The typed date or time in its full form ("1.3.2024" → "01.03.2024", "9:30" → "09:30"); unchanged when unreadable. */
export function datumGeglaettet(text: string): string {
  const d = datumLesen(text);
  return d ? datumText(...d) : text;
}
export function zeitGeglaettet(text: string): string {
  const z = zeitLesen(text);
  return z ? `${zwei(z[0])}:${zwei(z[1])}` : text;
}

/** "2024-03-10" */
export function isoDatum(ms: number): string {
  const d = new Date(ms);
  return `${String(d.getFullYear()).padStart(4, '0')}-${zwei(d.getMonth() + 1)}-${zwei(d.getDate())}`;
}

/** "KW 11 · 11.–17. März 2024", or across months "KW 9 · 26. Feb. – 3. März 2024". */
export function wochenTitel(anker: number): string {
  const mo = new Date(wochenMontag(anker));
  const so = new Date(tagPlus(mo.getTime(), 6));
  const kw = `KW ${isoWoche(mo.getTime())}`;
  if (mo.getMonth() === so.getMonth() && mo.getFullYear() === so.getFullYear()) {
    return `${kw} · ${mo.getDate()}.–${so.getDate()}. ${MONATE[so.getMonth()]} ${so.getFullYear()}`;
  }
  return `${kw} · ${mo.getDate()}. ${MONATE_KURZ[mo.getMonth()]} – ${so.getDate()}. ${MONATE_KURZ[so.getMonth()]} ${so.getFullYear()}`;
}

const ZAHL = new Intl.NumberFormat('de-DE');
/** "1.234" */
export function zahl(n: number): string {
  return ZAHL.format(n);
}
