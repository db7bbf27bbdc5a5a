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

/** Below zero when `a` comes first: newest `zeit` first, then the higher id. */
const frueher = (a: Gespraech, b: Gespraech) => (b.zeit ?? 0) - (a.zeit ?? 0) || b.id - a.id;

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
  // One pass keeping the first rows in order: a keystroke over thousands of
  // conversations then neither copies nor sorts the matches.
  const zeilen: Gespraech[] = [];
  let treffer = 0;
  for (const g of alle) {
    if (such ? !klein(g).includes(such) : g.archiviert) continue;
    treffer++;
    if (zeilen.length === HOECHSTENS && frueher(g, zeilen[HOECHSTENS - 1]) >= 0) continue;
    let i = zeilen.length < HOECHSTENS ? zeilen.length : HOECHSTENS - 1;
    for (; i > 0 && frueher(g, zeilen[i - 1]) < 0; i--) zeilen[i] = zeilen[i - 1];
    zeilen[i] = g;
  }
  return {
    zeilen,
    weitere: Math.max(0, treffer - HOECHSTENS),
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

const ZUSATZ = new WeakMap<Gespraech, string>();

/** The row's second line: date and, when archived, how to reopen it. */
export function zeilenzusatz(g: Gespraech): string {
  // Formatting dates is dear beside the rest of a keystroke: once per row.
  let text = ZUSATZ.get(g);
  if (text === undefined) {
    const teile: string[] = [];
    if (g.zeit) teile.push(DATUM.format(g.zeit));
    if (g.archiviert) teile.push('archiviert – ein Klick öffnet es wieder');
    text = teile.join(' · ');
    ZUSATZ.set(g, text);
  }
  return text;
}
