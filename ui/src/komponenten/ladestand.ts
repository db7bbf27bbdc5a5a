// What a form knows about its loads: whether the stored values have answered
// yet, and which fields the user changed while a load was on its way.
import { useEffect, useMemo, useRef, useState, type DependencyList } from 'react';

/**
 * Runs `laden` when shown and whenever `abh` changes; true once the first
 * run has answered, with a value or a failure. A control that the answer
 * fills stays closed until then: typed earlier, it would be overwritten.
 */
export function useGeladen(laden: () => Promise<unknown>, abh: DependencyList): boolean {
  const [geladen, setGeladen] = useState(false);
  useEffect(() => {
    let weg = false;
    laden().catch(() => undefined).finally(() => !weg && setGeladen(true));
    return () => {
      weg = true;
    };
    // The caller names what a new run depends on.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, abh);
  return geladen;
}

/** A point in the user's changes, taken when a load begins. */
export type Aenderungsmarke = ReadonlyMap<string, number>;
/** Before any change: `seit(ANFANG)` tells whether the user changed anything at all. */
export const ANFANG: Aenderungsmarke = new Map();

export interface Eigenes<K extends string> {
  /** The user changed `feld`. */
  merken: (feld: K) => void;
  /** Taken when a load begins. */
  marke: () => Aenderungsmarke;
  /** Whether the user changed `feld` (any field without one) since `marke`. */
  seit: (marke: Aenderungsmarke, feld?: K) => boolean;
}

/**
 * The user's own changes, counted per field, for a form that must stay
 * usable while it loads: an answer leaves alone what was changed after its
 * load began.
 */
export function useEigenes<K extends string>(): Eigenes<K> {
  const zaehler = useRef(new Map<string, number>());
  return useMemo(() => {
    const GESAMT = '';
    const wert = (m: ReadonlyMap<string, number>, k: string) => m.get(k) ?? 0;
    return {
      merken: (feld: K) => {
        const z = zaehler.current;
        z.set(feld, wert(z, feld) + 1);
        z.set(GESAMT, wert(z, GESAMT) + 1);
      },
      marke: () => new Map(zaehler.current),
      seit: (marke: Aenderungsmarke, feld?: K) => wert(zaehler.current, feld ?? GESAMT) !== wert(marke, feld ?? GESAMT),
    };
  }, []);
}
