// The file picker's list: filter by name, type and age, folders first, then
// the chosen order.

export interface Eintrag {
  name: string;
  pfad: string;
  ordner: boolean;
  geaendert: number | null;
  groesse: number | null;
}
export type Sortierung = 'name' | 'datum' | 'groesse' | 'typ';
export type Typfilter = 'alle' | 'dateien' | 'dokumente' | 'bilder' | 'ordner';
export const TAG_MS = 86_400_000;

const DOKUMENTE = new Set(['pdf', 'doc', 'docx', 'docm', 'xls', 'xlsx', 'xlsm', 'ppt', 'pptx', 'txt', 'csv']);
const BILDER = new Set(['png', 'jpg', 'jpeg', 'gif', 'bmp', 'webp']);
const VERGLEICH = new Intl.Collator('de', { sensitivity: 'base' });

export function endungVon(name: string): string {
  const p = name.lastIndexOf('.');
  return p <= 0 ? '' : name.slice(p + 1).toLowerCase();
}

export function eintraegeZeigen(liste: readonly Eintrag[], o: { filter: string; typ: Typfilter; tage: number | null; nach: Sortierung; ab: boolean; jetzt: number }): Eintrag[] {
  const suche = o.filter.trim().toLowerCase();
  const behalten = liste.filter((e) => {
    if (suche && !e.name.toLowerCase().includes(suche)) return false;
    const endung = endungVon(e.name);
    if (o.typ === 'ordner' && !e.ordner) return false;
    if (o.typ === 'dateien' && e.ordner) return false;
    if (o.typ === 'dokumente' && !e.ordner && !DOKUMENTE.has(endung)) return false;
    if (o.typ === 'bilder' && !e.ordner && !BILDER.has(endung)) return false;
    if (o.tage !== null && !e.ordner && (e.geaendert === null || e.geaendert < o.jetzt - o.tage * TAG_MS)) return false;
    return true;
  });
  const zahl = (x: number | null) => (x === null ? -1 : x);
  const schluessel = (a: Eintrag, b: Eintrag): number => {
    switch (o.nach) {
      case 'datum': return zahl(a.geaendert) - zahl(b.geaendert);
      case 'groesse': return zahl(a.groesse) - zahl(b.groesse);
      case 'typ': return VERGLEICH.compare(endungVon(a.name), endungVon(b.name));
      default: return VERGLEICH.compare(a.name, b.name);
    }
  };
  return behalten.sort((a, b) => {
    if (a.ordner !== b.ordner) return a.ordner ? -1 : 1;
    const r = schluessel(a, b) * (o.ab ? -1 : 1);
    return r !== 0 ? r : VERGLEICH.compare(a.name, b.name);
  });
}

/** Sizes in the picker: B, KB rounded, MB with one decimal below 10 MiB. */
export function pickerGroesse(bytes: number | null): string {
  if (bytes === null) return '';
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1048576) return `${Math.round(bytes / 1024)} KB`;
  const mb = bytes / 1048576;
  return mb < 10 ? `${mb.toFixed(1).replace('.', ',')} MB` : `${Math.round(mb)} MB`;
}
