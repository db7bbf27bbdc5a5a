// Filling the signature details from the user's own contact.
import type { SignaturAngaben } from './signaturvorlagen';

export interface Kontakt {
  konto: string;
  id: string;
  name: string;
  firma?: string | null;
  adressen: string[];
  telefone: string[];
  anschrift?: { strasse?: string; plz?: string; ort?: string } | null;
}

export interface Kontaktsuche {
  kontaktZuAdresse: (adresse: string, konto: string | null) => Promise<Kontakt | null>;
  eigeneAdressen: () => Promise<string[]>;
  kontakteSuchen: (suche: string, ordner: null, konto: string | null) => Promise<Kontakt[]>;
}

/**
 * The contact of the address itself, or the candidates: contacts found by
 * name and the contacts of the user's own further addresses.
 */
export async function kontaktKandidaten(rufe: Kontaktsuche, adresse: string, name: string, konto: string | null): Promise<{ kontakt: Kontakt } | { liste: Kontakt[] }> {
  const direkt = await rufe.kontaktZuAdresse(adresse, konto);
  if (direkt) return { kontakt: direkt };
  const gesucht = name.trim();
  const [eigene, treffer] = await Promise.all([
    rufe.eigeneAdressen(),
    gesucht && !gesucht.includes('@') ? rufe.kontakteSuchen(gesucht, null, konto) : Promise.resolve([] as Kontakt[]),
  ]);
  const weitere = [...new Set((Array.isArray(eigene) ? eigene : []).map((a) => String(a).trim().toLowerCase()))]
    .filter((a) => a !== '' && a !== adresse.trim().toLowerCase());
  const gefunden = await Promise.all(weitere.map((a) => rufe.kontaktZuAdresse(a, konto)));
  const liste: Kontakt[] = [];
  const gesehen = new Set<string>();
  for (const k of [...(Array.isArray(treffer) ? treffer : []), ...gefunden]) {
    if (!k) continue;
    const schluessel = JSON.stringify([k.konto, k.id]);
    if (gesehen.has(schluessel)) continue;
    gesehen.add(schluessel);
    liste.push(k);
  }
  return { liste };
}

/** The details with the contact's non-blank values taken over. */
export function kontaktUebernehmen(a: SignaturAngaben, k: Kontakt, adresse: string): SignaturAngaben {
  const neu = { ...a };
  const setze = (feld: 'name' | 'firma' | 'email' | 'telefon' | 'mobil' | 'strasse' | 'plz' | 'ort', wert: string | null | undefined) => {
    if (wert && wert.trim()) neu[feld] = wert.trim();
  };
  setze('name', k.name);
  setze('firma', k.firma);
  setze('email', adresse || k.adressen[0]);
  setze('telefon', k.telefone[0]);
  setze('mobil', k.telefone[1]);
  setze('strasse', k.anschrift?.strasse);
  setze('plz', k.anschrift?.plz);
  setze('ort', k.anschrift?.ort);
  return neu;
}
