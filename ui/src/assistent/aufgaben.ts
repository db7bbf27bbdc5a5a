// The task section's rules: labels, what is saved, and its texts.

export interface GefundeneAufgabe {
  title: string;
  due?: string | null;
}

const ohneFrist = (due: string) => /^\s*ohne\s*frist\s*$/i.test(due);

/** Whether the due text says anything. */
export const hatFrist = (t: GefundeneAufgabe) => !!t.due && t.due.trim() !== '' && !ohneFrist(t.due);

/** The title, with the due text in parentheses when there is one. */
export const aufgabenLabel = (t: GefundeneAufgabe) => (hatFrist(t) ? `${t.title} (${t.due})` : t.title);

/** The chosen labels that still need saving, each once, in their order. */
export const zuSpeichern = (gewaehlt: string[], angelegt: Set<string>) =>
  [...new Set(gewaehlt)].filter((l) => !angelegt.has(l));

const aufgaben = (n: number) => `${n} ${n === 1 ? 'Aufgabe' : 'Aufgaben'}`;

export interface Speicherstand {
  laeuft: boolean;
  geprueft: boolean;
  teilweise: boolean;
  gewaehlt: number;
}

/** The save button's text. */
export function speicherKnopf(s: Speicherstand): string {
  if (!s.geprueft) return 'Prüfe Aufgaben …';
  if (s.laeuft) return 'wird eingetragen …';
  if (s.teilweise) return `${s.gewaehlt} ausgewählte erneut versuchen`;
  if (s.gewaehlt === 0) return 'Aufgaben auswählen';
  return `${aufgaben(s.gewaehlt)} übernehmen`;
}

/** The line after saving: all saved, or which labels failed and why. */
export function speicherErgebnis(gespeichert: number, fehler: [string, string][]): string {
  if (fehler.length === 0) return `${aufgaben(gespeichert)} in der Aufgabenliste`;
  const liste = fehler.map(([label, text]) => `„${label}“: ${text}`).join(' · ');
  return `${gespeichert} von ${gespeichert + fehler.length} eingetragen, ${fehler.length} nicht: ${liste} — ein zweiter Versuch nimmt nur die fehlenden.`;
}
