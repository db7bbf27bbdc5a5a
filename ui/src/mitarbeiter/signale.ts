// What the chat panel tells the launcher, the rail and the main window:
// new items, waiting jobs, Kel's mood, the newest notification. One store
// per page; listeners hear only real changes.

import { leeresProtokoll, type Nachricht } from './chat';
import { werkzeugName } from './freigabe';

export type Stimmung = 'ruhe' | 'sucht' | 'denkt' | 'spricht' | 'freut';

export interface Meldung {
  id: number;
  text: string;
  gespraech: number;
}

export interface Signale {
  hinweise: number;
  auftraege: number;
  stimmung: Stimmung;
  meldung: Meldung | null;
  overview: boolean;
  waiting: number;
}

const ANFANG: Signale = { hinweise: 0, auftraege: 0, stimmung: 'ruhe', meldung: null, overview: false, waiting: 0 };

function gleich(a: Signale, b: Signale): boolean {
  return (
    a.hinweise === b.hinweise &&
    a.auftraege === b.auftraege &&
    a.stimmung === b.stimmung &&
    (a.meldung?.id ?? null) === (b.meldung?.id ?? null) &&
    a.overview === b.overview &&
    a.waiting === b.waiting
  );
}

export function signalspeicher() {
  let wert = ANFANG;
  const hoerer = new Set<() => void>();
  return {
    lesen: () => wert,
    setzen(teil: Partial<Signale>) {
      const neu = { ...wert, ...teil };
      if (gleich(neu, wert)) return;
      wert = neu;
      hoerer.forEach((h) => h());
    },
    abonnieren(h: () => void) {
      hoerer.add(h);
      return () => {
        hoerer.delete(h);
      };
    },
  };
}

export const chatstand = signalspeicher();

/** The text a new item gives the notification, or null for none. */
export function meldungstext(rolle: string, text: string): string | null {
  switch (rolle) {
    case 'briefing':
      return 'Dein Tagesbriefing ist da.';
    case 'wiedervorlagen':
      return 'Es gibt fällige Wiedervorlagen oder Zusagen.';
    case 'nutzer':
    case 'quellen':
    case 'fortschritt':
    case 'job':
      return null;
    case 'freigabe':
      try {
        const a = JSON.parse(text) as { werkzeug?: unknown };
        const w = a && typeof a === 'object' && typeof a.werkzeug === 'string' ? a.werkzeug : '';
        return `Ich habe „${werkzeugName(w)}“ vorbereitet – bitte schau kurz drüber und gib es frei.`;
      } catch {
        return 'Ich habe etwas vorbereitet, das deine Freigabe braucht.';
      }
    default:
      return leeresProtokoll(text) ? null : text.trim();
  }
}

export interface Plannotiz {
  id: number;
  gespraech: number;
  rolle: string;
  titel: string;
}

/** The newest item: the newest message of this conversation, or a newer work-plan note elsewhere. */
export function neuestesElement(nachrichten: Nachricht[], gespraech: number, notizen: Plannotiz[]): { id: number; rolle: string; text: string; gespraech: number } | null {
  const n = [...nachrichten].reverse().find((m) => m.rolle !== 'fortschritt');
  const notiz = notizen[0];
  if (notiz && (!n || notiz.id > n.id)) return { id: notiz.id, rolle: notiz.rolle, text: '', gespraech: notiz.gespraech };
  return n ? { id: n.id, rolle: n.rolle, text: n.text, gespraech } : null;
}

export function chatknopfLabel(hinweise: number, stimmung: Stimmung, auftraege: number): string {
  let t = 'Kel-Chat öffnen';
  if (hinweise > 0) t += `, ${hinweise} ${hinweise === 1 ? 'neuer Hinweis' : 'neue Hinweise'}`;
  if ((stimmung === 'denkt' || stimmung === 'sucht') && auftraege > 0) t += `, arbeitet an ${auftraege} ${auftraege === 1 ? 'Auftrag' : 'Aufträgen'}`;
  return t;
}

export function chatknopfTipp(stimmung: Stimmung): string {
  return stimmung === 'sucht' ? 'Kel sucht gerade …' : stimmung === 'denkt' ? 'Kel arbeitet gerade …' : 'Kel fragen';
}
