// The appearance settings of every window: read from local storage and put
// on the root element as attributes and style variables.

import { speicher, textSpeicher, assistentAn, type Speicher } from './speicher';

export const AKZENTE = ['', 'teal', 'moos', 'bernstein', 'rose', 'stahl', 'eigen'] as const;
export type Akzent = (typeof AKZENTE)[number];

function auswahl<T extends string>(schluessel: string, erlaubt: readonly T[], vorgabe: T): Speicher<T> {
  return speicher(schluessel, (t) => (erlaubt.includes(t as T) ? (t as T) : vorgabe), (w) => w);
}

export const thema = auswahl('kp.theme', ['dark', 'light'] as const, 'dark');
export const akzent = auswahl<Akzent>('kp.akzent', AKZENTE, '');
export const akzentEigen = textSpeicher('kp.akzentEigen', '#7c5cff');
export const dichte = auswahl('kp.dichte', ['', 'kompakt', 'weit'] as const, '');
export const linien = auswahl('kp.linien', ['', 'deutlich', 'stark'] as const, '');
export const schrift = textSpeicher('kp.schrift');
export const fgPostfach = textSpeicher('tarvex.fgPostfach');
export const fgOrdner = textSpeicher('tarvex.fgOrdner');
export const edition = speicher('kp.edition', (t) => (t === 'office' ? 'office' : 'ai') as 'office' | 'ai', (w) => w);

/** Choosing the edition also shows (AI) or hides (office) the assistant. */
export function editionWaehlen(e: 'office' | 'ai'): void {
  edition.setzen(e);
  assistentAn.setzen(e === 'ai');
}

/** The foreground on a custom accent colour. */
export function akzentVordergrund(hex: string): string {
  const m = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(hex.trim());
  if (!m) return 'oklch(0.99 0.01 276)';
  const [r, g, b] = [m[1], m[2], m[3]].map((x) => parseInt(x, 16) / 255);
  return 0.2126 * r + 0.7152 * g + 0.0722 * b > 0.55 ? 'oklch(0.18 0.02 268)' : 'oklch(0.99 0.005 268)';
}

export interface Zeilenfarben {
  absender?: string;
  betreff?: string;
  vorschau?: string;
}

/** Puts the appearance on a root element. */
export function darstellungAnwenden(wurzel: HTMLElement, zeile: Zeilenfarben = {}): void {
  const setze = (name: string, wert: string | null) => {
    if (wert === null || wert === '') wurzel.removeAttribute(name);
    else wurzel.setAttribute(name, wert);
  };
  const variable = (name: string, wert: string | null | undefined) => {
    if (wert) wurzel.style.setProperty(name, wert);
    else wurzel.style.removeProperty(name);
  };
  wurzel.setAttribute('data-app', 'tarvex');
  setze('data-theme', thema.lesen());
  setze('data-ac', akzent.lesen());
  setze('data-dens', dichte.lesen());
  setze('data-linien', linien.lesen());
  setze('data-schrift', schrift.lesen() ? 'eigen' : null);
  setze('data-edition', edition.lesen());
  const eigen = akzent.lesen() === 'eigen';
  variable('--acEigen', eigen ? akzentEigen.lesen() : null);
  variable('--acFgEigen', eigen ? akzentVordergrund(akzentEigen.lesen()) : null);
  variable('--fgEigen', schrift.lesen() || null);
  variable('--fgPostfachEigen', fgPostfach.lesen() || null);
  variable('--fgOrdnerEigen', fgOrdner.lesen() || null);
  variable('--zeileAbsender', zeile.absender);
  variable('--zeileBetreff', zeile.betreff);
  variable('--zeileVorschau', zeile.vorschau);
}

export const DARSTELLUNG_SPEICHER: Speicher<unknown>[] = [thema, akzent, akzentEigen, dichte, linien, schrift, fgPostfach, fgOrdner, edition];
