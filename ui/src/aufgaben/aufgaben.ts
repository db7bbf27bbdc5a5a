// The tasks view's rules without the page: urgency buckets by local day,
// the views and their lists, relative due labels, the due choices of a
// weekday and the midnight that moves them on.
import { tagBeginn, tagPlus, tageZwischen, wochentag } from '../kalender/zeitraum';

export interface AufgabeDto {
  id: string;
  titel: string;
  faelligMs: number | null;
  erledigt: boolean;
  quelle: string | null;
  ordner: string;
  nurHier: boolean;
  vorlaeufig?: boolean;
}

export interface Aufgabenordner {
  id: string;
  name: string;
  standard: boolean;
  anzahl: number;
}

export type Eimer = 'ueberfaellig' | 'heute' | 'morgen' | 'woche' | 'spaeter' | 'ohne';
export type Ansicht = 'offen' | 'ueberfaellig' | 'heute' | 'woche' | 'ohne' | 'erledigt';
export const EIMER_REIHE: Eimer[] = ['ueberfaellig', 'heute', 'morgen', 'woche', 'spaeter', 'ohne'];
export const GRUPPENTITEL: Record<Eimer | 'erledigt', string> = {
  ueberfaellig: 'Überfällig', heute: 'Heute', morgen: 'Morgen', woche: 'Diese Woche', spaeter: 'Später', ohne: 'Ohne Frist', erledigt: 'Erledigt',
};
export const ANSICHTEN: [Ansicht, string][] = [
  ['offen', 'Offen'], ['ueberfaellig', 'Überfällig'], ['heute', 'Heute'], ['woche', 'Diese Woche'], ['ohne', 'Ohne Frist'], ['erledigt', 'Erledigt'],
];
const WOCHENTAGE = ['Montag', 'Dienstag', 'Mittwoch', 'Donnerstag', 'Freitag', 'Samstag', 'Sonntag'];
const WOCHENTAGE_KURZ = ['Mo.', 'Di.', 'Mi.', 'Do.', 'Fr.', 'Sa.', 'So.'];

export function aufgabeAus(r: Record<string, any>): AufgabeDto {
  return {
    id: String(r.id ?? ''),
    titel: String(r.titel ?? ''),
    faelligMs: typeof r.faelligMs === 'number' ? r.faelligMs : null,
    erledigt: r.erledigt === true,
    quelle: typeof r.quelle === 'string' && r.quelle ? r.quelle : null,
    ordner: typeof r.ordner === 'string' ? r.ordner : '',
    nurHier: r.nurHier === true,
  };
}

export function eimer(faelligMs: number | null, jetzt: number): Eimer {
  if (faelligMs === null) return 'ohne';
  const d = tageZwischen(jetzt, faelligMs);
  if (d < 0) return 'ueberfaellig';
  if (d === 0) return 'heute';
  if (d === 1) return 'morgen';
  if (d <= 6 - wochentag(jetzt)) return 'woche';
  return 'spaeter';
}

export function relativ(ms: number, jetzt: number): string {
  const d = tageZwischen(jetzt, ms);
  if (d === -1) return 'Seit gestern';
  if (d < -1) return `Seit ${-d} Tagen`;
  if (d === 0) return 'Heute';
  if (d === 1) return 'Morgen';
  const tag = new Date(ms);
  if (d >= 2 && d <= 6) return WOCHENTAGE[wochentag(ms)];
  const jahr = tag.getFullYear() !== new Date(jetzt).getFullYear() ? ` ${tag.getFullYear()}` : '';
  return `${WOCHENTAGE_KURZ[wochentag(ms)]} ${tag.getDate()}.${tag.getMonth() + 1}.${jahr}`;
}

/** Noon of the local day `n` days after the day of `jetzt`. */
export function mittag(jetzt: number, n: number): number {
  return tagPlus(tagBeginn(jetzt), n) + 12 * 3_600_000;
}

export interface Fristwahl {
  wert: number | null;
  text: string;
}

/** The due choices of the day of `jetzt`; a current due instant that is none of them comes second. */
export function fristWahlen(jetzt: number, aktuell: number | null = null): Fristwahl[] {
  const tag = wochentag(jetzt);
  const wahlen: Fristwahl[] = [{ wert: null, text: 'Ohne Frist' }, { wert: mittag(jetzt, 0), text: 'Heute' }, { wert: mittag(jetzt, 1), text: 'Morgen' }];
  if (tag <= 3) wahlen.push({ wert: mittag(jetzt, 4 - tag), text: 'Freitag' });
  wahlen.push({ wert: mittag(jetzt, 7 - tag), text: 'Nächsten Montag' });
  if (aktuell !== null && !wahlen.some((w) => w.wert === aktuell)) wahlen.splice(1, 0, { wert: aktuell, text: relativ(aktuell, jetzt) });
  return wahlen;
}

/** Whether a task lies in the folder (the standard folder holds those that name none). */
export function imOrdner(t: Pick<AufgabeDto, 'ordner'>, ordner: string | null, liste: readonly Aufgabenordner[]): boolean {
  if (ordner === null) return true;
  if (t.ordner === ordner) return true;
  return t.ordner === '' && liste.some((o) => o.id === ordner && o.standard);
}

export function passt(t: AufgabeDto, ansicht: Ansicht, jetzt: number): boolean {
  if (ansicht === 'erledigt') return t.erledigt;
  if (t.erledigt) return false;
  if (ansicht === 'offen') return true;
  const e = eimer(t.faelligMs, jetzt);
  if (ansicht === 'woche') return e === 'heute' || e === 'morgen' || e === 'woche';
  return e === ansicht;
}

export function zaehlen(liste: readonly AufgabeDto[], jetzt: number): Record<Ansicht, number> {
  const z: Record<Ansicht, number> = { offen: 0, ueberfaellig: 0, heute: 0, woche: 0, ohne: 0, erledigt: 0 };
  for (const t of liste) for (const [a] of ANSICHTEN) if (passt(t, a, jetzt)) z[a] += 1;
  return z;
}

export interface Gruppe {
  eimer: Eimer | 'erledigt';
  aufgaben: AufgabeDto[];
}

/** The groups of a view: the fitting tasks and every touched one, ordered and cut where the bucket changes. */
export function gruppen(liste: readonly AufgabeDto[], ansicht: Ansicht, beruehrt: ReadonlySet<string>, jetzt: number): Gruppe[] {
  const gezeigt = liste.filter((t) => passt(t, ansicht, jetzt) || beruehrt.has(t.id));
  const frist = (t: AufgabeDto) => t.faelligMs ?? 0;
  if (ansicht === 'erledigt') {
    const sortiert = [...gezeigt].sort((a, b) => frist(b) - frist(a));
    return sortiert.length ? [{ eimer: 'erledigt', aufgaben: sortiert }] : [];
  }
  const mit = gezeigt.map((t) => ({ t, e: eimer(t.faelligMs, jetzt) }));
  mit.sort((a, b) => EIMER_REIHE.indexOf(a.e) - EIMER_REIHE.indexOf(b.e) || frist(a.t) - frist(b.t));
  const aus: Gruppe[] = [];
  for (const { t, e } of mit) {
    const letzte = aus[aus.length - 1];
    if (letzte && letzte.eimer === e) letzte.aufgaben.push(t);
    else aus.push({ eimer: e, aufgaben: [t] });
  }
  return aus;
}

/** Milliseconds until one second after the next local midnight. */
export function bisNachMitternacht(jetzt: number): number {
  return tagPlus(tagBeginn(jetzt), 1) - jetzt + 1000;
}

export const LEER_TEXT: Record<Exclude<Ansicht, 'erledigt' | 'ueberfaellig'>, string> = {
  heute: 'Für heute steht nichts an.', woche: 'Bis Sonntag ist nichts fällig.', ohne: 'Jede offene Aufgabe hat eine Frist.', offen: 'Alles abgehakt.',
};
