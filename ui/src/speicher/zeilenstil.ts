// The mail-list row style (`tarvex.zeilenstil`) and the mailbox order
// (`tarvex.postfachreihe`); unreadable values give the defaults.

import { speicher } from './speicher';

export interface Farbsatz {
  absender: string;
  betreff: string;
  vorschau: string;
}
export interface Zeilenstil {
  absenderPt: number;
  betreffPt: number;
  vorschauZeilen: number;
  farben: { dark: Farbsatz; light: Farbsatz };
}

const LEER: Farbsatz = { absender: '', betreff: '', vorschau: '' };
export const ZEILENSTIL_VORGABE: Zeilenstil = { absenderPt: 0, betreffPt: 0, vorschauZeilen: 1, farben: { dark: LEER, light: LEER } };

function groesse(wert: unknown): number {
  const z = Math.round(Number(wert));
  if (!Number.isFinite(z) || z === 0) return 0;
  return Math.min(20, Math.max(10, z));
}

function farbsatz(wert: any): Farbsatz {
  const text = (x: unknown) => (x == null ? '' : String(x));
  return { absender: text(wert?.absender), betreff: text(wert?.betreff), vorschau: text(wert?.vorschau) };
}

export function zeilenstilLesen(text: string | null): Zeilenstil {
  let roh: any;
  try {
    roh = JSON.parse(text ?? '');
  } catch {
    return ZEILENSTIL_VORGABE;
  }
  if (!roh || typeof roh !== 'object' || Array.isArray(roh)) return ZEILENSTIL_VORGABE;
  const zeilen = Math.round(Number(roh.vorschauZeilen));
  return {
    absenderPt: groesse(roh.absenderPt),
    betreffPt: groesse(roh.betreffPt),
    vorschauZeilen: Number.isFinite(zeilen) ? Math.min(4, Math.max(1, zeilen)) : 1,
    farben: { dark: farbsatz(roh.farben?.dark), light: farbsatz(roh.farben?.light) },
  };
}

export const zeilenstil = speicher('tarvex.zeilenstil', zeilenstilLesen, (w) => JSON.stringify(w));

export function postfachreiheLesen(text: string | null): string[] {
  try {
    const roh = JSON.parse(text ?? '');
    return Array.isArray(roh) ? roh.filter((x): x is string => typeof x === 'string') : [];
  } catch {
    return [];
  }
}
export const postfachreihe = speicher('tarvex.postfachreihe', postfachreiheLesen, (w) => JSON.stringify(w));
