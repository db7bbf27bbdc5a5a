// Categories and server rules as the settings show them.

export const KATEGORIEPALETTE = ['#d96a6a', '#d9975f', '#c9b458', '#6fbf73', '#5fa9d9', '#8f7fd9', '#d97fb8', '#5fc2b8', '#9aa3ad'];

export interface Kategorie {
  name: string;
  farbe: string;
  gewaehlt: boolean;
}

/** The colour after a click on the dot: the next palette colour, wrapping; an outside colour starts over. */
export function naechsteFarbe(farbe: string): string {
  const i = KATEGORIEPALETTE.indexOf(farbe.toLowerCase());
  return KATEGORIEPALETTE[i < 0 ? 0 : (i + 1) % KATEGORIEPALETTE.length];
}

/** A new category's colour: the first one no category uses, else by count. */
export function neueFarbe(kategorien: readonly Pick<Kategorie, 'farbe'>[]): string {
  const belegt = new Set(kategorien.map((k) => k.farbe.toLowerCase()));
  return KATEGORIEPALETTE.find((f) => !belegt.has(f)) ?? KATEGORIEPALETTE[kategorien.length % KATEGORIEPALETTE.length];
}

export interface Regel {
  id: string;
  name: string;
  von: string[];
  subjectContains?: string[] | null;
  ziel?: string | null;
  aktiv: boolean;
}

/** The detail line of a rule; `ordnername` answers null for an unknown folder. */
export function regelzeile(r: Regel, ordnername: (id: string) => string | null): string {
  let t = r.von.length ? `Von ${r.von.join(', ')}` : 'Bedingung aus Outlook';
  if (r.subjectContains?.length) t += ` · UND Betreff enthält: ${r.subjectContains.join(' oder ')}`;
  if (r.ziel) t += ` → ${ordnername(r.ziel) ?? '(Ordner)'}`;
  if (!r.aktiv) t += ' · ausgeschaltet';
  return t;
}
