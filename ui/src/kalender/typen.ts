// The records of the calendar as the core sends them, and what the view
// makes of them.

export interface TerminDto {
  konto: string;
  id: string;
  titel: string;
  beginnMs: number;
  endeMs: number;
  ganztaegig: boolean;
  ort?: string | null;
  nachricht?: string | null;
  organisator?: string | null;
  teilnehmer?: string[] | null;
  serie?: boolean | null;
  serienMaster?: string | null;
  wiederholung?: string | null;
}

export interface KontoDto {
  adresse: string;
  name?: string | null;
  verbunden?: boolean;
  protokoll?: string | null;
  /** The names of the account's calendars as the provider gave them at the last sync; empty while unknown. */
  kalender?: string | null;
}

/** One calendar: one per account, named as the provider names it, else by the account. */
export interface Quelle {
  adresse: string;
  name: string;
  geteilt: boolean;
  farbe: string;
}

/** An event with its display span and its calendar's colour. */
export interface Platziert {
  termin: TerminDto;
  von: number;
  bis: number;
  farbe: string;
  schluessel: string;
}

export type Art = 'termin' | 'besprechung' | 'serie';

export function terminSchluessel(t: Pick<TerminDto, 'konto' | 'id'>): string {
  return `${t.konto} ${t.id}`;
}

export function gezeigterTitel(t: Pick<TerminDto, 'titel'>): string {
  return (t.titel ?? '').trim() || 'Ohne Titel';
}

/** An occurrence of a series (not its master). */
export function istVorkommen(t: TerminDto): boolean {
  return !!t.serie && !!t.serienMaster;
}

/** An event being dragged: the day it was picked up from and, in the time grid, where the pointer holds it. */
export interface Ziehen {
  p: Platziert;
  vonTag: number;
  griff: number;
}

/** What the grids hand to the view; they never call a command themselves. */
export interface Rastergriffe {
  oeffnen(p: Platziert): void;
  /** A new entry on a day: at `stunde`, else at the next full hour. */
  neu(tag: number, stunde?: number): void;
  menue(tag: number, x: number, y: number): void;
  wocheZeigen(montag: number): void;
  tagZeigen(tag: number): void;
  ziehen: Ziehen | null;
  ziehenBeginnt(z: Ziehen): void;
  ziehenEndet(): void;
  ablegen(ziel: { tag: number } | { zeit: number }): void;
  tip(p: Platziert): string;
}
