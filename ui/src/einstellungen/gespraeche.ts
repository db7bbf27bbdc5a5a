// The rules of the block "Kel-Gespräche": which conversations the list
// holds for a search, in which order, the cut after eight rows and the texts
// around it.
import type { Gespraech } from '../mitarbeiter/stand';

export const HOECHSTENS = 8;

/** The conversations of `agent_stand` without the general one. */
export function eigeneGespraeche(roh: unknown): Gespraech[] {
  return (Array.isArray(roh) ? roh : [])
    .filter((g) => g && typeof g.id === 'number' && g.id !== 1)
    .map((g) => ({ id: g.id, titel: typeof g.titel === 'string' ? g.titel : '', zeit: typeof g.zeit === 'number' ? g.zeit : 0, archiviert: g.archiviert === true }));
}

/** Newest `zeit` first, then the higher id. */
export function nachZeit(liste: readonly Gespraech[]): Gespraech[] {
  return [...liste].sort((a, b) => (b.zeit ?? 0) - (a.zeit ?? 0) || b.id - a.id);
}

export interface Auswahl {
  zeilen: Gespraech[];
  /** Conversations the list holds beyond the rows shown. */
  weitere: number;
  /** "Zuletzt begonnen" stands above the rows. */
  zuletzt: boolean;
  /** The search field is shown. */
  suchfeld: boolean;
}

// Each title lower-cased once, not on every keystroke.
const KLEIN = new WeakMap<Gespraech, string>();
function klein(g: Gespraech): string {
  let k = KLEIN.get(g);
  if (k === undefined) {
    k = g.titel.toLocaleLowerCase('de');
    KLEIN.set(g, k);
  }
  return k;
}

/** With a search every title that holds it, archived or not; else the open ones; newest first. */
export function auswaehlen(alle: readonly Gespraech[], suche: string): Auswahl {
  const such = suche.trim().toLocaleLowerCase('de');
  const treffer = such
    ? alle.filter((g) => klein(g).includes(such))
    : alle.filter((g) => !g.archiviert);
  const sortiert = nachZeit(treffer);
  return {
    zeilen: sortiert.slice(0, HOECHSTENS),
    weitere: Math.max(0, sortiert.length - HOECHSTENS),
    zuletzt: !such && alle.length > HOECHSTENS,
    suchfeld: alle.length > HOECHSTENS || suche !== '',
  };
}

export function marke(alle: readonly Gespraech[]): string {
  const archiviert = alle.filter((g) => g.archiviert).length;
  const offen = alle.length - archiviert;
  return `${offen} offen${archiviert ? ` · ${archiviert} archiviert` : ''}`;
}

export function leertext(alle: readonly Gespraech[], suche: string): string {
  if (suche.trim()) return `Kein Gespräch mit „${suche.trim()}“ im Titel.`;
  if (alle.length === 0) return 'Noch kein eigenes Gespräch. Im Chat beginnst du eines über das Stiftsymbol.';
  return 'Kein offenes Gespräch. Die Suche findet auch die archivierten.';
}

export function weiteretext(weitere: number, suche: string): string {
  if (weitere <= 0) return '';
  const wie = suche.trim() ? 'tippe mehr vom Titel, um sie einzugrenzen.' : 'die Suche findet sie.';
  return `${weitere === 1 ? 'Ein weiteres' : `${weitere} weitere`} – ${wie}`;
}

const DATUM = new Intl.DateTimeFormat('de-DE', { day: '2-digit', month: '2-digit', year: 'numeric' });

/** The row's second line: date and, when archived, how to reopen it. */
export function zeilenzusatz(g: Gespraech): string {
  const teile: string[] = [];
  if (g.zeit) teile.push(DATUM.format(g.zeit));
  if (g.archiviert) teile.push('archiviert – ein Klick öffnet es wieder');
  return teile.join(' · ');
}
