// The recipient field's text: entries separated by ",", ";" or line breaks;
// the part after the last separator is the unfinished entry.
import type { Adresse } from './adressen';

export const HOECHSTENS = 6;

export function empfaengerTeile(text: string): { fertig: string[]; offen: string } {
  const teile = text.split(/[,;\r\n]/);
  const offen = teile.pop() ?? '';
  return { fertig: teile.map((t) => t.trim()).filter(Boolean), offen };
}

/** Suggestions from the second character on: address or name contains it, not yet in the field. */
export function vorschlaege(text: string, liste: readonly Adresse[]): Adresse[] {
  const { fertig, offen } = empfaengerTeile(text);
  const frage = offen.trim().toLowerCase();
  if (frage.length < 2) return [];
  const feld = fertig.join(',').toLowerCase();
  const aus: Adresse[] = [];
  for (const a of liste) {
    if (aus.length >= HOECHSTENS) break;
    const email = a.email.toLowerCase();
    if (!email.includes(frage) && !(a.name ?? '').toLowerCase().includes(frage)) continue;
    if (feld.includes(email)) continue;
    aus.push(a);
  }
  return aus;
}

export function vorschlagWaehlen(text: string, email: string): string {
  return `${[...empfaengerTeile(text).fertig, email].join(', ')}, `;
}
