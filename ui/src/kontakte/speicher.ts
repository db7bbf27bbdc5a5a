// The contacts view's stored choices.
import { speicher } from '../speicher/speicher';
import { postfachreiheLesen } from '../speicher/zeilenstil';
import { ORDNUNGEN, type Ordnung } from './kontakte';

export const ordnungSpeicher = speicher<Ordnung>(
  'tarvex.kontakte.ordnung',
  (t) => (ORDNUNGEN.some(([w]) => w === t) ? (t as Ordnung) : 'name'),
  (w) => w,
);
export const zuSpeicher = speicher('tarvex.kontakte.zu', postfachreiheLesen, (w) => JSON.stringify(w));

/** {mailbox: [ids]}, anything unreadable left out. */
export function kennungenJePostfach(text: string | null): Record<string, string[]> {
  try {
    const roh = JSON.parse(text ?? '');
    if (!roh || typeof roh !== 'object' || Array.isArray(roh)) return {};
    const aus: Record<string, string[]> = {};
    for (const [k, v] of Object.entries(roh)) if (Array.isArray(v)) aus[k] = v.filter((x): x is string => typeof x === 'string');
    return aus;
  } catch {
    return {};
  }
}
export const favoritenSpeicher = speicher('tarvex.kontakte.favoriten', kennungenJePostfach, (w) => JSON.stringify(w));
