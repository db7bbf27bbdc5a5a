// German date and time texts of the calendar, written from Date's local
// getters (so they follow the zone of the moment, as the spans do).

import { isoWoche, tagPlus, wochenMontag } from './zeitraum';

export const WOCHENTAGE = ['Montag', 'Dienstag', 'Mittwoch', 'Donnerstag', 'Freitag', 'Samstag', 'Sonntag'];
export const WOCHENTAGE_KURZ = ['Mo', 'Di', 'Mi', 'Do', 'Fr', 'Sa', 'So'];
export const MONATE = ['Januar', 'Februar', 'März', 'April', 'Mai', 'Juni', 'Juli', 'August', 'September', 'Oktober', 'November', 'Dezember'];
const MONATE_KURZ = ['Jan.', 'Feb.', 'März', 'Apr.', 'Mai', 'Juni', 'Juli', 'Aug.', 'Sept.', 'Okt.', 'Nov.', 'Dez.'];

const zwei = (n: number) => String(n).padStart(2, '0');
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
