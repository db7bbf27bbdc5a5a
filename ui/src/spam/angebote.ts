// The relay's offers per account for the mail menus: kept for 60 s, and only
// answers the relay accepted, so that a refusal is asked again next time.
import type { Faehigkeiten } from './relais';

export const ANGEBOTE_MS = 60000;

export function angeboteCache(laden: (konto: string | null) => Promise<Faehigkeiten>, jetzt: () => number = Date.now) {
  const liste = new Map<string, { bis: number; wert: Faehigkeiten }>();
  return async (konto: string | null): Promise<Faehigkeiten> => {
    const k = konto?.trim() ?? '';
    const da = liste.get(k);
    if (da && da.bis > jetzt()) return da.wert;
    const wert = await laden(k || null);
    if (wert?.ok) liste.set(k, { bis: jetzt() + ANGEBOTE_MS, wert });
    else liste.delete(k);
    return wert;
  };
}
