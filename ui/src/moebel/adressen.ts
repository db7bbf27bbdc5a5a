// The address list for recipient suggestions: loaded once with `adressen`
// and shared; a failed load gives the empty list and is tried again at the
// next use. Addresses learned elsewhere go in front when not yet known.
import { api } from '../api/client';

export interface Adresse {
  email: string;
  name: string;
}

let liste: Adresse[] = [];
let geladen = false;
let laden: Promise<Adresse[]> | null = null;
const hoerer = new Set<() => void>();

export function adressenVorladen(): Promise<Adresse[]> {
  if (geladen) return Promise.resolve(liste);
  if (laden) return laden;
  laden = api.adressen().then(
    (r: unknown) => {
      const neu = Array.isArray(r) ? (r as Adresse[]).filter((a) => a && typeof a.email === 'string') : [];
      const gelernt = liste.filter((a) => !neu.some((b) => b.email.toLowerCase() === a.email.toLowerCase()));
      liste = [...gelernt, ...neu];
      geladen = true;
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
