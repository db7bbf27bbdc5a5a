// The notes view's stored choices, and the notes whose save failed when the
// view went away (kept per mailbox for the page's life).
import { speicher } from '../speicher/speicher';
import { postfachreiheLesen } from '../speicher/zeilenstil';
import { kennungenJePostfach } from '../kontakte/speicher';
import { ORDNUNGEN, type Ordnung } from './notizen';

export const ordnungSpeicher = speicher<Ordnung>(
  'tarvex.notizen.ordnung',
  (t) => (ORDNUNGEN.some(([w]) => w === t) ? (t as Ordnung) : 'geaendert'),
  (w) => w,
);
export const favoritenSpeicher = speicher('tarvex.notizen.favoriten', kennungenJePostfach, (w) => JSON.stringify(w));
export const reiheSpeicher = speicher('tarvex.notizen.reihe', kennungenJePostfach, (w) => JSON.stringify(w));
export const zuSpeicher = speicher('tarvex.notizen.zu', postfachreiheLesen, (w) => JSON.stringify(w));

function zuletztLesen(text: string | null): Record<string, string> {
  try {
    const roh = JSON.parse(text ?? '');
    if (!roh || typeof roh !== 'object' || Array.isArray(roh)) return {};
    return Object.fromEntries(Object.entries(roh).filter((e): e is [string, string] => typeof e[1] === 'string'));
  } catch {
    return {};
  }
}
export const zuletztSpeicher = speicher('tarvex.notizen.zuletzt', zuletztLesen, (w) => JSON.stringify(w));

export function zuletztSetzen(konto: string, id: string | null): void {
  const alt = zuletztSpeicher.lesen();
  if (id === null) {
    if (!(konto in alt)) return;
    const { [konto]: _, ...rest } = alt;
    zuletztSpeicher.setzen(rest);
  } else if (alt[konto] !== id) zuletztSpeicher.setzen({ ...alt, [konto]: id });
}

export interface OffeneNotiz {
  /** Identifies the open note across id changes. */
  schluessel: number;
  id: string | null;
  titel: string;
  text: string;
  html: string;
  schmutzig: boolean;
  erstelltMs: number;
  geaendertMs: number;
  ordner: string;
  nurHier: boolean;
  nurLokal: boolean;
  /** Counts the edits, so that a save knows whether the note changed meanwhile. */
  version: number;
}

/** Changed notes whose save failed as the view went away, by mailbox. */
export const liegengeblieben = new Map<string, { notiz: OffeneNotiz; fehler: string }>();
