// Recurrence rules (RFC 5545 RRULE text) in the calendar: the German text of
// a rule for tooltips, and the recurrence form of the event dialog read from
// and written back to a rule. The form writes only what it can read back;
// any other rule stays as the provider keeps it.

import { datumLesen, MONATE, WOCHENTAGE, zwei } from './formate';

export const TAGCODES = ['MO', 'TU', 'WE', 'TH', 'FR', 'SA', 'SU'] as const;
export type Tagcode = (typeof TAGCODES)[number];

function teile(regel: string): Map<string, string> {
  const m = new Map<string, string>();
  for (const teil of regel.split(';')) {
    const gleich = teil.indexOf('=');
    if (gleich < 0) continue;
    m.set(teil.slice(0, gleich).trim().toUpperCase(), teil.slice(gleich + 1).trim());
  }
  return m;
}

function abstandAus(wert: string | undefined): number {
  const n = Math.floor(Number(wert));
  return wert !== undefined && wert !== '' && Number.isFinite(n) && n >= 1 ? n : 1;
}

function aufzaehlen(namen: string[]): string {
  return namen.length < 2 ? namen.join('') : `${namen.slice(0, -1).join(', ')} und ${namen[namen.length - 1]}`;
}

/** "yyyymmdd…" read as a date: [year, month 0–11, day], or null. */
function datumAus(until: string): [number, number, number] | null {
  const m = /^(\d{4})(\d{2})(\d{2})/.exec(until);
  if (!m) return null;
  const [j, mo, t] = [Number(m[1]), Number(m[2]) - 1, Number(m[3])];
  const d = new Date(Date.UTC(j, mo, t));
  return d.getUTCFullYear() === j && d.getUTCMonth() === mo && d.getUTCDate() === t ? [j, mo, t] : null;
}

const RHYTHMUS: Record<string, [string, string]> = {
  DAILY: ['Täglich', 'Tage'],
  WEEKLY: ['Wöchentlich', 'Wochen'],
  MONTHLY: ['Monatlich', 'Monate'],
  YEARLY: ['Jährlich', 'Jahre'],
};

/** "Alle 2 Wochen, Montag und Freitag, 5 Mal"; empty for a rule without a known frequency. */
export function regelText(regel: string): string {
  const m = teile(regel);
  const rhythmus = RHYTHMUS[(m.get('FREQ') ?? '').toUpperCase()];
  if (!rhythmus) return '';
  const n = abstandAus(m.get('INTERVAL'));
  const aus = [n === 1 ? rhythmus[0] : `Alle ${n} ${rhythmus[1]}`];
  const byday = m.get('BYDAY');
  if (byday && !/\d/.test(byday)) {
    const namen = byday.split(',').map((c) => TAGCODES.indexOf(c.trim().toUpperCase() as Tagcode)).filter((i) => i >= 0).map((i) => WOCHENTAGE[i]);
    if (namen.length) aus.push(aufzaehlen(namen));
  }
  const count = Math.floor(Number(m.get('COUNT')));
  const until = m.get('UNTIL') ?? '';
  const datum = until.length >= 8 ? datumAus(until) : null;
  if (m.has('COUNT') && count > 0) aus.push(count === 1 ? 'einmal' : `${count} Mal`);
  else if (datum) aus.push(`bis ${datum[2]}. ${MONATE[datum[1]]} ${datum[0]}`);
  return aus.join(', ');
}

export type Takt = '' | 'taeglich' | 'woechentlich' | 'monatlich' | 'jaehrlich';
export type Ende = 'nie' | 'nach' | 'bis';

/** The recurrence form; number and date fields hold their text as typed (the date as TT.MM.JJJJ). */
export interface Regelform {
  takt: Takt;
  abstand: string;
  tage: Tagcode[];
  ende: Ende;
  male: string;
  bisDatum: string;
}

export function leereRegelform(takt: Takt = ''): Regelform {
  return { takt, abstand: '1', tage: [], ende: 'nie', male: '10', bisDatum: '' };
}

const TAKT_AUS: Record<string, Takt> = { DAILY: 'taeglich', WEEKLY: 'woechentlich', MONTHLY: 'monatlich', YEARLY: 'jaehrlich' };
const FREQ_AUS: Record<Exclude<Takt, ''>, string> = { taeglich: 'DAILY', woechentlich: 'WEEKLY', monatlich: 'MONTHLY', jaehrlich: 'YEARLY' };
const NICHT_SCHREIBBAR = ['BYMONTHDAY', 'BYSETPOS', 'BYMONTH', 'WKST', 'BYHOUR', 'BYMINUTE'];

/** The form of a stored rule, or null when the form cannot write it back (a "fixed" series). */
export function regelLesen(regel: string): Regelform | null {
  const m = teile(regel);
  const takt = TAKT_AUS[(m.get('FREQ') ?? '').toUpperCase()];
  if (!takt) return null;
  if (NICHT_SCHREIBBAR.some((k) => m.has(k))) return null;
  const byday = m.get('BYDAY') ?? '';
  if (/\d/.test(byday)) return null;
  const tage = byday.split(',').map((c) => c.trim().toUpperCase()).filter((c) => c !== '') as Tagcode[];
  const count = Number(m.get('COUNT'));
  const until = m.get('UNTIL') ?? '';
  return {
    takt,
    abstand: String(abstandAus(m.get('INTERVAL'))),
    tage,
    ende: m.has('COUNT') ? 'nach' : m.has('UNTIL') ? 'bis' : 'nie',
    male: String(Number.isFinite(count) && count > 0 ? count : 10),
    bisDatum: until.length >= 8 ? `${until.slice(6, 8)}.${until.slice(4, 6)}.${until.slice(0, 4)}` : '',
  };
}

/**
 * The rule the form says, or null for "Einmalig". UNTIL takes the value type
 * of the event's start (RFC 5545 3.3.10): a date for all-day entries, the
 * last second of that day in UTC for timed ones.
 */
export function regelSchreiben(f: Regelform, ganztaegig: boolean): string | null {
  if (f.takt === '') return null;
  const aus = [`FREQ=${FREQ_AUS[f.takt]}`];
  const n = abstandAus(f.abstand);
  if (n > 1) aus.push(`INTERVAL=${n}`);
  if (f.takt === 'woechentlich' && f.tage.length) aus.push(`BYDAY=${TAGCODES.filter((c) => f.tage.includes(c)).join(',')}`);
  if (f.ende === 'nach') {
    const male = Math.floor(Number(f.male));
    aus.push(`COUNT=${Number.isFinite(male) && male >= 1 ? male : 1}`);
  } else if (f.ende === 'bis') {
    const d = datumLesen(f.bisDatum);
    if (d) aus.push(`UNTIL=${String(d[0]).padStart(4, '0')}${zwei(d[1] + 1)}${zwei(d[2])}${ganztaegig ? '' : 'T235959Z'}`);
  }
  return aus.join(';');
}

/** Participants as typed: split at commas, semicolons and line breaks, trimmed, empty parts dropped. */
export function teilnehmerTeilen(text: string): string[] {
  return text.split(/[,;\r\n]/).map((t) => t.trim()).filter((t) => t !== '');
}
