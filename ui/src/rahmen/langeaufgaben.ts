// Long tasks of the page (1,000 ms or more) go to the performance log, at
// most 20 within 60,000 ms.

import { api } from '../api/client';

export const GRENZE_MS = 1000;
const HOECHSTENS = 20;
const FENSTER_MS = 60_000;

export function meldeZaehler(jetzt: () => number = Date.now) {
  let beginn = -Infinity;
  let zahl = 0;
  return (): boolean => {
    const t = jetzt();
    if (t - beginn > FENSTER_MS) {
      beginn = t;
      zahl = 0;
    }
    if (zahl >= HOECHSTENS) return false;
    zahl += 1;
    return true;
  };
}

export function langeAufgabenMelden(): void {
  if (typeof PerformanceObserver === 'undefined' || !PerformanceObserver.supportedEntryTypes?.includes('longtask')) return;
  const darf = meldeZaehler();
  new PerformanceObserver((liste) => {
    for (const e of liste.getEntries()) {
      if (e.duration < GRENZE_MS || !darf()) continue;
      const zuordnung = (e as PerformanceEntry & { attribution?: { name?: string }[] }).attribution;
      const quelle = zuordnung?.[0]?.name || 'unbekannt';
      api.protokollMarke(`Oberfläche stand ${Math.round(e.duration)} ms (${quelle})`).catch(() => {});
    }
  }).observe({ type: 'longtask', buffered: true });
}
