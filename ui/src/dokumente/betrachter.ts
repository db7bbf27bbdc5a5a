// What the document viewer shows: the preview records of the core, the source to read them
// from, and the small rules of naming, sizing and reading.
import { api } from '../api/client';

export type Lauf = { text: string; fett?: boolean; kursiv?: boolean; unterstrichen?: boolean; durchgestrichen?: boolean };
export type Stil =
  | { art: 'standard' }
  | { art: 'ueberschrift'; grad: number }
  | { art: 'liste'; tiefe: number; nummeriert?: boolean }
  | { art: 'zitat' };
export type Absatz = { stil: Stil; laeufe: Lauf[] };
export type Block = ({ art: 'absatz' } & Absatz) | { art: 'tabelle'; zeilen: { absaetze: Absatz[] }[][] };
export type Warnung = { art: string; anzahl?: number; text: string };
export type Blatt = { name: string; zeilen: { text: string; zahl?: boolean }[][] };

export type Vorschau =
  | { art: 'email'; name: string; email: { subject: string; sender: string; to: string; cc: string; date?: string | null; attachments: string[]; body: string; truncated: boolean } }
  | { art: 'klartext'; name: string; klartext: { text: string; kodierung: string; warnungen: Warnung[] } }
  | { art: 'pdf'; name: string; pdf: { daten: string } }
  | { art: 'bild'; name: string; bild: { art: string; daten: string } }
  | { art: 'video'; name: string; video: { url?: string; daten?: string; art: string } }
  | { art: 'text'; name: string; dokument: { bloecke: Block[]; warnungen: Warnung[] } }
  | { art: 'mappe'; name: string; mappe: { blaetter: Blatt[]; warnungen: Warnung[] } };

export type Quelle =
  | { art: 'anhang'; id: string; konto: string | null; anhang: string; name: string }
  | { art: 'pfad'; pfad: string }
  | { art: 'datei'; datei: File };

/** Dropped files above this are not read: reading them would stall the window. */
export const DATEI_GRENZE = 12_582_912;
const MIB = 1_048_576;

export function zuGrossText(name: string, bytes: number): string {
  return `„${name}“ ist ${Math.round(bytes / MIB)} MB gross. Der Betrachter nimmt bis 12 MB — darüber steht das Fenster zu lange still.`;
}

/** The last component of a path, split at "\" and "/". */
export function letzterBestandteil(pfad: string): string {
  const teile = pfad.split(/[\\/]/).filter((t) => t !== '');
  return teile.length ? teile[teile.length - 1] : pfad;
}

export function quellentitel(q: Quelle): string {
  if (q.art === 'anhang') return q.name;
  if (q.art === 'pfad') return letzterBestandteil(q.pfad);
  return q.datei.name;
}

/** Column letters counted from 1: 1 = A, 26 = Z, 27 = AA. */
export function spaltenName(n: number): string {
  let s = '';
  for (let i = Math.max(1, Math.floor(n)); i > 0; i = Math.floor((i - 1) / 26)) s = String.fromCharCode(65 + ((i - 1) % 26)) + s;
  return s;
}

/** As many columns as the longest row, at least one. */
const ZAHL = new Intl.NumberFormat('de-DE', { maximumSignificantDigits: 15 });

/** A number cell as a German spreadsheet shows it: decimal comma, points between thousands. */
export function zellenzahl(text: string): string {
  // The workbook stores numbers in the plain form with a point; anything else stays as it is.
  if (!/^-?(\d+(\.\d*)?|\.\d+)([eE][-+]?\d+)?$/.test(text.trim())) return text;
  const wert = Number(text);
  return Number.isFinite(wert) ? ZAHL.format(wert) : text;
}

export function spaltenzahl(blatt: Blatt): number {
  return Math.max(1, ...blatt.zeilen.map((z) => z.length));
}

const UEBERSCHRIFT_PX = [21, 18, 16, 14.5, 13.5, 13];
/** The heading's size in px; levels outside 1–6 take the nearest. */
export function ueberschriftGroesse(grad: number): number {
  const g = Math.min(6, Math.max(1, Math.round(Number.isFinite(grad) ? grad : 1)));
  return UEBERSCHRIFT_PX[g - 1];
}

export function seitenText(n: number): string {
  return n === 1 ? '1 Seite' : `${n} Seiten`;
}

/** The bytes of standard Base64 text. */
export function base64Bytes(daten: string): Uint8Array<ArrayBuffer> {
  const roh = atob(daten);
  const b = new Uint8Array(roh.length);
  for (let i = 0; i < roh.length; i++) b[i] = roh.charCodeAt(i);
  return b;
}

/** Reads the source through the core; a dropped file too large is refused before it is read. */
export async function vorschauLaden(q: Quelle): Promise<Vorschau> {
  if (q.art === 'anhang') return api.anhangAnsehen(q.id, q.konto, q.anhang, q.name);
  if (q.art === 'pfad') return api.dokumentLesen(q.pfad);
  if (q.datei.size > DATEI_GRENZE) throw new Error(zuGrossText(q.datei.name, q.datei.size));
  const bytes = new Uint8Array(await q.datei.arrayBuffer());
  return api.dateiAnsehen(q.datei.name, Array.from(bytes));
}

export const KOPFSYMBOL: Record<Vorschau['art'], string> = {
  email: 'envelope-simple', mappe: 'table', video: 'film-strip', pdf: 'file-pdf', bild: 'image', klartext: 'file-text', text: 'file-doc',
};
