// The navigation rail's order (`tarvex.navigation.v1`): modules, plugin
// contributions and separators, at most 40 entries.

import { speicher } from '../speicher/speicher';

export const MODULE = ['mail', 'kalender', 'kontakte', 'aufgaben', 'notizen', 'dateien', 'spam'] as const;
export type Modul = (typeof MODULE)[number];
export const HOECHSTENS = 40;

const PLUGIN = /^plugin:[a-z0-9-]+:[a-z0-9-]+$/;
const LINIE = /^linie-[A-Za-z0-9-]+$/;

export function istModul(id: string): id is Modul {
  return (MODULE as readonly string[]).includes(id);
}
export function istLinie(id: string): boolean {
  return LINIE.test(id);
}
export function istPlugin(id: string): boolean {
  return PLUGIN.test(id);
}

export function navigationLesen(text: string | null): string[] {
  let roh: unknown;
  try {
    roh = JSON.parse(text ?? '');
  } catch {
    return [...MODULE];
  }
  if (!Array.isArray(roh)) return [...MODULE];
  const liste: string[] = [];
  for (const x of roh) {
    if (liste.length >= HOECHSTENS) break;
    if (typeof x !== 'string' || liste.includes(x)) continue;
    if (istModul(x) || istPlugin(x) || istLinie(x)) liste.push(x);
  }
  for (const m of MODULE) if (!liste.includes(m)) liste.push(m);
  return liste;
}

export const navigation = speicher('tarvex.navigation.v1', navigationLesen, (w) => JSON.stringify(w));

/**
 * The shown list: plugin entries only while offered, `spam` dropped while the
 * relay plugin offers a contribution of its own, offered contributions not
 * yet listed appended.
 */
export function gezeigteNavigation(liste: readonly string[], angeboten: readonly string[], relayBietet: boolean): string[] {
  const aus = liste.filter((id) => (istPlugin(id) ? angeboten.includes(id) : !(id === 'spam' && relayBietet)));
  for (const id of angeboten) if (!aus.includes(id)) aus.push(id);
  return aus;
}

export function neueLinie(): string {
  const zufall = new Uint8Array(6);
  crypto.getRandomValues(zufall);
  return `linie-${Array.from(zufall, (b) => b.toString(16).padStart(2, '0')).join('')}`;
}

export function verschieben(liste: readonly string[], index: number, richtung: -1 | 1): string[] {
  const ziel = index + richtung;
  if (ziel < 0 || ziel >= liste.length) return [...liste];
  const neu = [...liste];
  [neu[index], neu[ziel]] = [neu[ziel], neu[index]];
  return neu;
}

export function linieEinfuegen(liste: readonly string[], nach: number): string[] {
  if (liste.length >= HOECHSTENS) return [...liste];
  const neu = [...liste];
  neu.splice(nach + 1, 0, neueLinie());
  return neu;
}
