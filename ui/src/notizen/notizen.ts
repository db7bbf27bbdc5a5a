// The notes view's rules without the page: records, local ids, time labels,
// sort orders, folder membership, and the save queue that runs saves,
// deletions and their follow-ups strictly one after another.
import { tageZwischen } from '../kalender/zeitraum';

export interface NotizDto {
  id: string;
  titel: string;
  text: string;
  html: string;
  erstelltMs: number;
  geaendertMs: number;
  ordner: string;
  nurHier: boolean;
}

export interface Notizordner {
  id: string;
  name: string;
  standard: boolean;
  anzahl: number;
}

export type Ordnung = 'geaendert' | 'geaendert-auf' | 'titel' | 'titel-ab';
export const ORDNUNGEN: [Ordnung, string][] = [
  ['geaendert', 'Zuletzt geändert'], ['geaendert-auf', 'Am längsten unberührt'], ['titel', 'Titel A–Z'], ['titel-ab', 'Titel Z–A'],
];

export function notizAus(r: Record<string, any>): NotizDto {
  const zahl = (x: unknown) => (typeof x === 'number' && Number.isFinite(x) ? x : 0);
  return {
    id: String(r.id ?? ''),
    titel: String(r.titel ?? ''),
    text: String(r.text ?? ''),
    html: typeof r.html === 'string' ? r.html : '',
    erstelltMs: zahl(r.erstelltMs),
    geaendertMs: zahl(r.geaendertMs),
    ordner: typeof r.ordner === 'string' ? r.ordner : '',
    nurHier: r.nurHier === true,
  };
}

export function ordnerAus(r: Record<string, any>): Notizordner {
  return { id: String(r.id ?? ''), name: String(r.name ?? ''), standard: r.standard === true, anzahl: Number(r.anzahl) || 0 };
}

/** A note kept only on this computer has an id "n", hex digits, "-", hex digits. */
export function lokaleKennung(id: string): boolean {
  return /^n[0-9a-f]+-[0-9a-f]+$/i.test(id);
}

export function exchange(protokoll: string | null | undefined): boolean {
  return protokoll === 'ews' || protokoll === 'ews-geteilt';
}

// Formats follow the zone of the moment they are used in.
const format = (o: Intl.DateTimeFormatOptions) => (ms: number) => new Intl.DateTimeFormat('de-DE', o).format(ms);
const UHR = format({ hour: '2-digit', minute: '2-digit' });
const DATUM = format({ day: '2-digit', month: '2-digit', year: 'numeric' });
const LANG = format({ weekday: 'long', day: 'numeric', month: 'long', year: 'numeric', hour: '2-digit', minute: '2-digit' });

/** "—", "heute 09:30", "gestern" or "12.03.2024". */
export function zeitKurz(ms: number | null | undefined, jetzt: number): string {
  if (!ms || ms <= 0) return '—';
  const d = tageZwischen(ms, jetzt);
  if (d === 0) return `heute ${UHR(ms)}`;
  if (d === 1) return 'gestern';
  return DATUM(ms);
}

export function zeitLang(ms: number | null | undefined): string {
  if (!ms || ms <= 0) return 'unbekannt';
  return LANG(ms);
}

export function vorschau(text: string): string {
  return text.replace(/\s+/g, ' ').trim() || '—';
}

const DEUTSCH = new Intl.Collator('de-DE', { sensitivity: 'base' });
function titelSchluessel(n: Pick<NotizDto, 'titel' | 'text'>): string {
  return n.titel.trim() || n.text.trim();
}

export function sortieren<T extends Pick<NotizDto, 'titel' | 'text' | 'geaendertMs'>>(liste: readonly T[], ordnung: Ordnung): T[] {
  const l = [...liste];
  if (ordnung === 'geaendert-auf') l.sort((a, b) => a.geaendertMs - b.geaendertMs);
  else if (ordnung === 'titel') l.sort((a, b) => DEUTSCH.compare(titelSchluessel(a), titelSchluessel(b)));
  else if (ordnung === 'titel-ab') l.sort((a, b) => DEUTSCH.compare(titelSchluessel(b), titelSchluessel(a)));
  return l;
}

/** Whether a note lies in the folder (the standard folder holds those that name none). */
export function imOrdner(n: Pick<NotizDto, 'ordner'>, ordner: string | null, liste: readonly Notizordner[]): boolean {
  if (ordner === null) return true;
  if (n.ordner === ordner) return true;
  return n.ordner === '' && liste.some((o) => o.id === ordner && o.standard);
}

/** Folders by their place in the stored order, the others after them in their own order. */
export function ordnerReihen<T extends { id: string }>(liste: readonly T[], reihe: readonly string[]): T[] {
  const platz = (id: string) => {
    const i = reihe.indexOf(id);
    return i < 0 ? Number.MAX_SAFE_INTEGER : i;
  };
  return liste.map((o, i) => ({ o, i })).sort((a, b) => platz(a.o.id) - platz(b.o.id) || a.i - b.i).map((x) => x.o);
}

/** The editor's blocks of a plain text: one per line, an empty line a block with a line break. */
export function textAlsHtml(text: string): string {
  const schuetzen = (s: string) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
  return text.split('\n').map((z) => `<div>${z ? schuetzen(z) : '<br>'}</div>`).join('');
}

/** Title and text for the clipboard, blank parts left out. */
export function kopierText(titel: string, text: string): string {
  return [titel.trim(), text.trim()].filter(Boolean).join('\n\n');
}

/**
 * One queue for saves, deletions and their follow-ups: each job starts
 * when the one before has ended, whether it succeeded or not, so that a
 * delete never overtakes the save of the same note.
 */
export class Schlange {
  private ende: Promise<unknown> = Promise.resolve();
  private offen = 0;

  einreihen<T>(arbeit: () => Promise<T>): Promise<T> {
    this.offen += 1;
    const lauf = this.ende.then(arbeit, arbeit);
    this.ende = lauf.then(
      () => { this.offen -= 1; },
      () => { this.offen -= 1; },
    );
    return lauf;
  }

  /** Jobs queued or running. */
  get laufend(): number {
    return this.offen;
  }
}
