// The chat panel's rules, kept apart from its view: slash commands, what a
// message send carries, which messages show how, the state line, the
// conversation's length, reading marks. Pure.

import { aktionsprotokollLesen } from './antwortformat';
import type { Aktion, Mailbezug } from './freigabe';
import type { Textdatei } from './tafeln';

export const SLASHBEFEHLE: { befehl: string; titel: string; satz: string }[] = [
  { befehl: '/briefing', titel: 'Tagesbriefing', satz: 'Erstelle mein Tagesbriefing für heute.' },
  { befehl: '/wiedervorlagen', titel: 'Wiedervorlagen und Zusagen', satz: 'Zeige meinen Arbeitsplan mit offenen Wiedervorlagen und Zusagen.' },
  { befehl: '/zusammenfassen', titel: 'Mail zusammenfassen', satz: 'Fasse die geöffnete Mail kurz zusammen.' },
  { befehl: '/antworten', titel: 'Antwort entwerfen', satz: 'Entwirf eine Antwort auf die geöffnete Mail.' },
  { befehl: '/suchen', titel: 'Suchen', satz: 'Suche nach ' },
  { befehl: '/termin', titel: 'Termin anlegen', satz: 'Lege aus der geöffneten Mail einen Termin an.' },
  { befehl: '/aufgabe', titel: 'Aufgabe anlegen', satz: 'Lege aus der geöffneten Mail eine Aufgabe an.' },
  { befehl: '/tagesbericht', titel: 'Tagesbericht', satz: 'Was hast du heute für mich erledigt?' },
  { befehl: '/hintergrund', titel: 'Was machst du im Hintergrund?', satz: 'Was machst du gerade im Hintergrund?' },
  { befehl: '/routinen', titel: 'Meine Routinen anzeigen', satz: 'Welche Routinen hast du dir gemerkt?' },
  { befehl: '/merken', titel: 'Etwas merken', satz: 'Merke dir: ' },
  { befehl: '/vergessen', titel: 'Etwas vergessen', satz: 'Vergiss bitte ' },
  { befehl: '/pausieren', titel: 'Hintergrundarbeit pausieren', satz: 'Pausiere bitte deine Hintergrundarbeit.' },
];

/** The commands the composer text asks for: it is "/" and non-space characters, or none. */
export function passendeBefehle(text: string): typeof SLASHBEFEHLE {
  if (!/^\/\S*$/.test(text)) return [];
  const k = text.toLowerCase();
  return SLASHBEFEHLE.filter((b) => b.befehl.startsWith(k));
}

export const STARTKARTEN: [string, string][] = [
  ['Was ist heute wichtig?', 'Tagesbriefing mit offenen Zusagen'],
  ['Fasse die geöffnete Mail zusammen', 'Kurz und mit dem, was zu tun ist'],
  ['Was hast du heute für mich erledigt?', 'Tagesbericht aus der Hintergrundarbeit'],
  ['Melde mir Versandbestätigungen', 'Eine Routine, die Kel sich merkt'],
];

export const ZUSAMMENFASSEN = 'Bitte fasse unser bisheriges Gespräch zusammen und arbeite ab jetzt mit der Zusammenfassung weiter.';
export const WEITERGELEITET = 'Im passenden Themengespräch fortgesetzt.';
export const ALS_DATEI = 'Langer Text als Datei angehängt.';
export const KOMPONIST_GRENZE = 20_000;

export interface Sendung {
  text: string;
  gespraech?: number;
  kontext?: Mailbezug;
  textFiles?: Textdatei[];
}

/** What `agent_senden` carries: conversation 1 without files and reference gets only the text. */
export function sendung(text: string, gespraech: number, bezug: Mailbezug | null, dateien: Textdatei[]): Sendung {
  if (dateien.length) return { text, gespraech, ...(bezug ? { kontext: bezug } : {}), textFiles: dateien };
  if (gespraech === 1 && !bezug) return { text };
  return { text, gespraech, ...(bezug ? { kontext: bezug } : {}) };
}

export function begruessung(stunde: number): string {
  if (stunde < 5) return 'Noch wach?';
  if (stunde < 11) return 'Guten Morgen';
  if (stunde < 18) return 'Hallo';
  return 'Guten Abend';
}

/** How long after the user's own send or answer the state is loaded fast. */
export const EILIG_MS = 30_000;

/** Milliseconds to the next state load; `eilig` within `EILIG_MS` of the user's own send or answer. */
export function ladeabstand(wartend: number, offen: boolean, eilig = false): number {
  if (wartend > 0) return eilig ? 200 : 1000;
  return offen ? 2000 : 6000;
}

export interface Laenge {
  anteil: number;
  prozent: number;
  ring: 'gut' | 'lang' | 'voll' | null;
  label: string;
  tipp: string;
  banner: string | null;
}

export function gespraechslaenge(kontext: unknown, untaetig: boolean): Laenge {
  const k = kontext && typeof kontext === 'object' ? (kontext as { genutzt?: unknown; grenze?: unknown }) : {};
  const genutzt = typeof k.genutzt === 'number' && Number.isFinite(k.genutzt) ? k.genutzt : 0;
  const grenze = typeof k.grenze === 'number' && Number.isFinite(k.grenze) ? k.grenze : 0;
  const anteil = grenze > 0 ? Math.min(1, Math.max(0, genutzt / grenze)) : 0;
  const prozent = Math.round(anteil * 100);
  const ring = anteil < 0.5 ? null : anteil >= 0.9 ? 'voll' : anteil >= 0.75 ? 'lang' : 'gut';
  let banner: string | null = null;
  if (anteil >= 0.9 && untaetig) {
    banner = `Das Gespräch wird lang (${prozent} %). Damit ich den Überblick behalte, fasse ich das Bisherige zusammen und arbeite damit weiter. ${anteil >= 0.98 ? 'Sonst mache ich es gleich selbst.' : ''}`.trimEnd();
  }
  return {
    anteil,
    prozent,
    ring,
    label: `Gesprächslänge ${prozent} %`,
    tipp: `Gesprächslänge: ${prozent} % des Kontexts${ring && ring !== 'gut' ? ' – bald zusammenfassen' : ''}`,
    banner,
  };
}

export function bezugGleich(a: Mailbezug | null | undefined, b: Mailbezug | null | undefined): boolean {
  return !!a && !!b && a.kennung === b.kennung && (a.konto ?? '').toLowerCase() === (b.konto ?? '').toLowerCase();
}

export interface Nachricht {
  id: number;
  rolle: string;
  text: string;
  zeit?: number;
  jobId?: number | null;
  context?: Mailbezug | null;
  references?: Mailbezug[];
  topicLinks?: { conversationId: number; title: string; account?: string; question?: string }[];
  /** The job's journal in the program's words, under each of its answers. */
  journal?: string[];
}

export interface Auftragskurz {
  id: number;
  status: string;
  uncertainActions?: number;
  retryable?: boolean;
}

/** The job a message speaks of: its `jobId`, or n of a text beginning "Auftrag n: ". */
export function auftragDerNachricht(n: Nachricht): number | null {
  if (typeof n.jobId === 'number') return n.jobId;
  const m = /^Auftrag (\d+): /.exec(n.text);
  return m ? Number(m[1]) : null;
}

/** A job card shows when the job neither waits nor runs and something is left to see or do. */
export function auftragskarteZeigen(j: Auftragskurz): boolean {
  if (j.status === 'wartet' || j.status === 'laeuft') return false;
  return (j.uncertainActions ?? 0) > 0 || j.retryable === true || (j.status !== 'erledigt' && j.status !== 'abgebrochen');
}

export function leeresProtokoll(text: string): boolean {
  const p = aktionsprotokollLesen(text);
  return p !== null && p.eintraege === 0;
}

/** Whether a message has a row at all. */
export function nachrichtSichtbar(n: Nachricht): boolean {
  if (n.rolle === 'fortschritt') return false;
  return n.rolle === 'nutzer' || !leeresProtokoll(n.text);
}

/** An approval message's action, when its text is one: an `id` and an object `argumente`. */
export function freigabeAusNachricht(text: string): Aktion | null {
  try {
    const a = JSON.parse(text) as Partial<Aktion>;
    if (a && typeof a === 'object' && typeof a.id === 'number' && a.argumente && typeof a.argumente === 'object' && !Array.isArray(a.argumente)) {
      return a as Aktion;
    }
  } catch {
    // an ordinary message
  }
  return null;
}

export type Zustand = 'fehlt' | 'arbeitet' | 'wartet' | 'pause' | 'bereit';

export function arbeitetGerade(wartend: number, status: string | null | undefined, beschaeftigt: boolean): boolean {
  return (wartend > 0 && (status ?? '') !== 'Bereit') || beschaeftigt;
}

export function zustandszeile(o: { modell: boolean; arbeitet: boolean; status?: string | null; freigabeWartet: boolean; hintergrundAktiv: boolean }): { zustand: Zustand; text: string } {
  if (!o.modell) return { zustand: 'fehlt', text: 'Bitte KI in den Einstellungen verbinden' };
  if (o.arbeitet) return { zustand: 'arbeitet', text: o.status?.trim() ? o.status.trim().replace(/^Kelvo\b/, 'Kel') : 'arbeitet …' };
  if (o.freigabeWartet) return { zustand: 'wartet', text: 'wartet auf deine Freigabe' };
  if (!o.hintergrundAktiv) return { zustand: 'pause', text: 'bereit · Hintergrundarbeit pausiert' };
  return { zustand: 'bereit', text: 'bereit' };
}

export function arbeitsstimmung(status: string | null | undefined): 'sucht' | 'denkt' {
  return /such|durchsuch|find|recherch|nachschlag/i.test(status ?? '') ? 'sucht' : 'denkt';
}

const ZEIT = new Intl.DateTimeFormat('de-DE', { day: '2-digit', month: '2-digit', hour: '2-digit', minute: '2-digit' });

/** The history as the clipboard gets it. */
export function verlaufText(nachrichten: { rolle?: unknown; zeit?: unknown; text?: unknown }[]): string {
  return nachrichten
    .map((n) => `${String(n.rolle ?? '')} · ${typeof n.zeit === 'number' ? ZEIT.format(new Date(n.zeit)) : ''}\n${String(n.text ?? '')}`)
    .join('\n\n');
}

export const GELESEN_SCHLUESSEL = (gespraech: number) => `kelvo-chat-gelesen-${gespraech}`;
export const LAYOUT_SCHLUESSEL = 'kelvo-chat-layout';

export function gelesenLaden(gespraech: number): number {
  const n = Number(localStorage.getItem(GELESEN_SCHLUESSEL(gespraech)) ?? '');
  return Number.isFinite(n) ? n : 0;
}

export function gelesenSpeichern(gespraech: number, id: number): void {
  localStorage.setItem(GELESEN_SCHLUESSEL(gespraech), String(id));
}
