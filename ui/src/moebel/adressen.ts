// The address list for recipient suggestions: loaded with `adressen` and
// shared; a failed load gives the empty list and is tried again at the next
// use, and so is a list marked stale (an account connected, a pass that
// changed data since). Addresses learned elsewhere go in front when not yet known.
import { api } from '../api/client';

export interface Adresse {
  email: string;
  name: string;
}

let liste: Adresse[] = [];
let geladen = false;
let laden: Promise<Adresse[]> | null = null;
// A stale mark that comes while a load runs asks for one more load after it.
let nochmal = false;
const hoerer = new Set<() => void>();

export function adressenVorladen(): Promise<Adresse[]> {
  if (geladen) return Promise.resolve(liste);
  if (laden) return laden;
  laden = api.adressen().then(
    (r: unknown) => {
      // The core sends a nameless address with `name: null`.
      const neu = Array.isArray(r)
        ? (r as { email?: unknown; name?: unknown }[])
          .filter((a) => a && typeof a.email === 'string')
          .map((a) => ({ email: a.email as string, name: typeof a.name === 'string' ? a.name : '' }))
        : [];
      const gelernt = liste.filter((a) => !neu.some((b) => b.email.toLowerCase() === a.email.toLowerCase()));
      liste = [...gelernt, ...neu];
      geladen = !nochmal;
      nochmal = false;
      laden = null;
      hoerer.forEach((h) => h());
      return liste;
    },
    () => {
      laden = null;
      return liste;
    },
  );
  return laden;
}

/** The next use loads the list again; until then the known addresses stay. */
export function adressenVeraltet(): void {
  geladen = false;
  if (laden) nochmal = true;
}

export function adressenLernen(neu: Adresse[]): void {
  const unbekannt = neu.filter((a) => !liste.some((b) => b.email.toLowerCase() === a.email.toLowerCase()));
  if (!unbekannt.length) return;
  liste = [...unbekannt, ...liste];
  hoerer.forEach((h) => h());
}

export function adressen(): Adresse[] {
  return liste;
}

export function adressenAbonnieren(h: () => void): () => void {
  hoerer.add(h);
  return () => hoerer.delete(h);
}
