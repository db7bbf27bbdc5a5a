// The contact section's rules: the signature's fields, their state against
// the address book, what a takeover sends and what its button says.

export const KONTAKTFELDER: [string, string][] = [
  ['name', 'Name'], ['firma', 'Firma'], ['rolle', 'Funktion'], ['email', 'E-Mail'], ['telefon', 'Telefon'], ['mobil', 'Mobil'],
  ['fax', 'Fax'], ['webseite', 'Webseite'], ['strasse', 'Straße'], ['plz', 'PLZ'], ['ort', 'Ort'], ['land', 'Land'],
];

export type Lage = 'neu' | 'vorhanden' | 'kein';
export interface Feldvergleich {
  schluessel: string;
  wert: string;
  vorhanden: string;
  lage: Lage;
}
export interface Abgleich {
  kontakt: { name?: string } | null;
  felder: Feldvergleich[];
}

/** The form's values from the answer's record, every field a string. */
export function kontaktWerte(k: Record<string, unknown> | null | undefined): Record<string, string> {
  return Object.fromEntries(KONTAKTFELDER.map(([s]) => [s, typeof k?.[s] === 'string' ? (k[s] as string) : '']));
}

/** The trimmed non-empty fields, as `signaturkontakt_abgleich` and the takeover send them. */
export function gefuellt(werte: Record<string, string>, nur?: (s: string) => boolean): Record<string, string> {
  return Object.fromEntries(KONTAKTFELDER.flatMap(([s]) => {
    const w = (werte[s] ?? '').trim();
    return w !== '' && (!nur || nur(s)) ? [[s, w]] : [];
  }));
}

/** "kein" stays; a value equal to the compared one keeps its state; anything else is new. */
export function feldLage(schluessel: string, wert: string, abgleich: Abgleich | null): Lage {
  const v = abgleich?.felder.find((f) => f.schluessel === schluessel);
  if (v?.lage === 'kein') return 'kein';
  return v && v.wert.trim() === wert.trim() ? v.lage : 'neu';
}

/** The selected non-empty fields, and the address whenever it is already there. */
export function uebernahme(werte: Record<string, string>, gewaehlt: Set<string>, abgleich: Abgleich | null): Record<string, string> {
  return gefuellt(werte, (s) => gewaehlt.has(s) || (s === 'email' && feldLage(s, werte[s], abgleich) === 'vorhanden'));
}

export function kontaktKnopf(laeuft: boolean, abgleich: Abgleich | null, werte: Record<string, string>): string {
  if (laeuft) return 'wird übernommen …';
  const name = (abgleich?.kontakt?.name ?? '').trim() || (werte.name ?? '').trim();
  if (!name) return 'In die Kontakte übernehmen';
  return abgleich?.kontakt ? `${name} aktualisieren` : `${name} erstellen`;
}
