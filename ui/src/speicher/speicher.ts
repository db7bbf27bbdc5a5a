// Small stores over the page's local storage, one per key; every subscriber
// is told synchronously when a value changes, in this window or (through
// the storage event) in another window of the application.

import { useSyncExternalStore } from 'react';

type Hoerer = () => void;

export interface Speicher<T> {
  lesen(): T;
  setzen(wert: T): void;
  abonnieren(h: Hoerer): () => void;
}

function roh(schluessel: string): string | null {
  try {
    return localStorage.getItem(schluessel);
  } catch {
    return null;
  }
}

export function schreiben(schluessel: string, text: string | null): void {
  try {
    if (text === null) localStorage.removeItem(schluessel);
    else localStorage.setItem(schluessel, text);
  } catch {
    // full or forbidden storage: the value lives on in memory
  }
}

const alle = new Map<string, Speicher<unknown>>();

/**
 * A store for one key. `lesenAus` turns the stored text (null when missing)
 * into the value and must fall back to the default for anything unreadable;
 * `alsText` writes it back (null removes the key).
 */
export function speicher<T>(schluessel: string, lesenAus: (text: string | null) => T, alsText: (wert: T) => string | null): Speicher<T> {
  const da = alle.get(schluessel);
  if (da) return da as Speicher<T>;
  const hoerer = new Set<Hoerer>();
  let wert = lesenAus(roh(schluessel));
  const melden = () => hoerer.forEach((h) => h());
  const s: Speicher<T> = {
    lesen: () => wert,
    setzen(neu) {
      wert = neu;
      schreiben(schluessel, alsText(neu));
      melden();
    },
    abonnieren(h) {
      hoerer.add(h);
      return () => hoerer.delete(h);
    },
  };
  if (typeof window !== 'undefined') {
    window.addEventListener('storage', (e) => {
      if (e.key !== schluessel && e.key !== null) return;
      wert = lesenAus(roh(schluessel));
      melden();
    });
  }
  alle.set(schluessel, s as Speicher<unknown>);
  return s;
}

/** A text store: the stored text, or the default when nothing is stored. */
export function textSpeicher(schluessel: string, vorgabe = ''): Speicher<string> {
  return speicher(schluessel, (t) => t ?? vorgabe, (w) => w);
}

/** A flag that is on unless the stored text is "aus". */
export function schalterAusWennAus(schluessel: string): Speicher<boolean> {
  return speicher(schluessel, (t) => t !== 'aus', (w) => (w ? 'an' : 'aus'));
}

/** A flag that is on only when the stored text is "an". */
export function schalterAnWennAn(schluessel: string): Speicher<boolean> {
  return speicher(schluessel, (t) => t === 'an', (w) => (w ? 'an' : 'aus'));
}

export function useSpeicher<T>(s: Speicher<T>): T {
  return useSyncExternalStore(s.abonnieren, s.lesen, s.lesen);
}

// The view-wide flags.
export const vorschauAn = schalterAusWennAus('kp.vorschau');
export const assistentAn = schalterAusWennAus('tarvex.assistent');
export const leistennamenAn = schalterAusWennAus('kp.leistennamen');
export const arbeitswocheAn = schalterAnWennAn('tarvex.arbeitswoche');

/** A stored size ("tarvex." + name): counts only as a finite number above 0. */
export function gespeicherteGroesse(name: string): number | null {
  const z = Number(roh(`tarvex.${name}`));
  return Number.isFinite(z) && z > 0 ? z : null;
}

/** A stored column width ("tarvex." + name) within its bounds, else the default. */
export function gespeicherteBreite(name: string, vorgabe: number, min: number, max: number): number {
  const g = gespeicherteGroesse(name);
  return g === null ? vorgabe : Math.min(max, Math.max(min, g));
}

/** A store that lives in memory only, for the page's life. */
export function gedaechtnis<T>(vorgabe: T): Speicher<T> {
  let wert = vorgabe;
  const hoerer = new Set<Hoerer>();
  return {
    lesen: () => wert,
    setzen(neu) {
      wert = neu;
      hoerer.forEach((h) => h());
    },
    abonnieren(h) {
      hoerer.add(h);
      return () => hoerer.delete(h);
    },
  };
}

// Whether the list shows the assistant's assessment (the main window's state).
export const aiInList = gedaechtnis(true);
