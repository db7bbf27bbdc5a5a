// Rules of the panels and cards around the conversation: status labels,
// job step names, follow-up and briefing times, pasted texts. Pure.

export const THEMENSTATUS: Record<string, string> = {
  fehler: 'Unterbrochen',
  freigabe: 'Wartet auf dich',
  stage_wait: 'Wartet auf dich',
  wartet: 'Eingereiht',
  laeuft: 'In Arbeit',
  pausiert: 'Pausiert',
  budget: 'Tageslimit',
};

const AUFTRAGSSTATUS: Record<string, string> = {
  pending_actions: 'Ausführung noch nicht bestätigt',
  wartet: 'Eingereiht',
  laeuft: 'In Arbeit',
  fehler: 'Unterbrochen',
  erledigt: 'Abgeschlossen',
  abgebrochen: 'Abgebrochen',
  pausiert: 'Pausiert',
  stage_wait: 'Etappenpause · Deine Antwort fehlt',
  freigabe: 'Wartet auf deine Antwort',
  budget: 'Tageslimit erreicht',
};

const AKTIONSSTATUS: Record<string, string> = {
  queued: 'eingereiht – Bestätigung ausstehend',
  waiting_user: 'Nutzerauswahl ausstehend',
  failed: 'fehlgeschlagen',
  cancelled: 'abgebrochen',
  freigabe: 'wartet auf Freigabe',
  bestaetigt: 'bestätigt',
  erledigt: 'erledigt',
  abgelehnt: 'abgelehnt',
  abgelaufen: 'abgelaufen',
  ausgang_pruefen: 'Ausgang prüfen',
  ausgang_unbekannt: 'Ausgang unbekannt',
  laeuft: 'läuft',
};

const DOKUMENTSTATUS: Record<string, string> = {
  bereit: 'Zur Auswertung bereit',
  laeuft: 'Wird ausgewertet',
  fertig: 'Verfügbar',
  ausgang_pruefen: 'Einreichung prüfen',
  fehler: 'Auswertung fehlgeschlagen',
  offen: 'Offen',
  pausiert: 'Pausiert',
  erledigt: 'Abgeschlossen',
  abgebrochen: 'Gestoppt',
};

function nachschlagen(tabelle: Record<string, string>, wert: string, sonst: string): string {
  return Object.hasOwn(tabelle, wert) ? tabelle[wert] : sonst;
}

export const themenstatus = (s: string) => nachschlagen(THEMENSTATUS, s, s);
export const auftragsstatus = (s: string) => nachschlagen(AUFTRAGSSTATUS, s, 'Status wird geprüft');
export const aktionsstatus = (s: string) => nachschlagen(AKTIONSSTATUS, s, s);
export const dokumentstatus = (s: string) => nachschlagen(DOKUMENTSTATUS, s, s);

export type Auftragston = 'active' | 'warning' | 'good' | 'question' | 'neutral';

export function auftragston(s: string): Auftragston {
  if (s === 'laeuft') return 'active';
  if (s === 'fehler' || s === 'budget') return 'warning';
  if (s === 'erledigt') return 'good';
  if (s === 'stage_wait' || s === 'freigabe') return 'question';
  return 'neutral';
}

const SCHRITTNAMEN: Record<string, string> = {
  'aufgaben.liste': 'Vorhandene Aufgaben prüfen',
  'aufgaben.lesen': 'Aufgabe lesen',
  'aufgaben.speichern': 'Aufgabe speichern',
  'notizen.speichern': 'Notiz speichern',
  'kontakte.speichern': 'Kontakt speichern',
  'mail.suchen': 'Mails suchen',
  'mail.lesen': 'Mail lesen',
  'mail.ordner': 'Postfächer und Ordner prüfen',
  'ablauf.liste': 'Vorhandene Arbeitspläne prüfen',
  'ablauf.planen': 'Arbeitsplan vorbereiten',
  'ablauf.schritt': 'Arbeitsschritt aktualisieren',
  'gedaechtnis.suchen': 'Wissen nachschlagen',
  'gedaechtnis.akte': 'Themenzusammenhang prüfen',
  'buero.funktionen': 'Verfügbare Bürofunktionen prüfen',
};

export function schrittname(werkzeug: string): string {
  if (Object.hasOwn(SCHRITTNAMEN, werkzeug)) return SCHRITTNAMEN[werkzeug];
  if (werkzeug.startsWith('mail.')) return 'Postfach bearbeiten';
  if (werkzeug.startsWith('dokumente.')) return 'Dokument bearbeiten';
  return 'Arbeitsschritt bearbeiten';
}

export function mehrzahl(n: number, eins: string, mehr: string): string {
  return `${n} ${n === 1 ? eins : mehr}`;
}

// ---------------------------------------------------------- times

export const STANDARDZONE = 'Europe/Berlin';
export const NICHT_LESBAR = 'Zeitpunkt nicht lesbar';

/** German short date and time in a zone; "Zeitpunkt nicht lesbar" for a bad zone or time. */
export function zeitInZone(ms: unknown, zone: string | undefined): string {
  if (typeof ms !== 'number' || !Number.isFinite(ms)) return NICHT_LESBAR;
  try {
    return new Intl.DateTimeFormat('de-DE', { dateStyle: 'short', timeStyle: 'short', timeZone: zone || STANDARDZONE }).format(new Date(ms));
  } catch {
    return NICHT_LESBAR;
  }
}

const zwei = (n: number) => String(n).padStart(2, '0');

/** "DD.MM, HH:MM" in local time. */
export function kurzzeit(ms: number): string {
  const d = new Date(ms);
  return `${zwei(d.getDate())}.${zwei(d.getMonth() + 1)}, ${zwei(d.getHours())}:${zwei(d.getMinutes())}`;
}

// ---------------------------------------------------------- pasted texts

export const HOECHSTENS_DATEIEN = 5;
export const ZU_VIELE_DATEIEN = 'Du kannst höchstens fünf Texte gleichzeitig anhängen.';
export const ZU_GROSS = 'Die eingefügten Texte sind zusammen größer als 5 MiB. Bitte teile sie auf mehrere Nachrichten auf.';
const GRENZE_BYTES = 5_242_880;

export interface Textdatei {
  name: string;
  text: string;
}

const utf8 = new TextEncoder();

export function utf8Laenge(text: string): number {
  return utf8.encode(text).length;
}

/** Whether a paste becomes a file instead of text in the input. */
export function alsDateiEinfuegen(eingefuegt: string, vorhanden: string | number): boolean {
  const rest = typeof vorhanden === 'number' ? vorhanden : vorhanden.length;
  return eingefuegt.length >= 4000 || rest + eingefuegt.length > 20_000;
}

const HTML_ANFANG = /^\s*<(?:!doctype\s+html|(?:html|head|body|div|table|section|article|p|style)(?=[\s>/]))/i;

/** The file a pasted text becomes, or the German reason it cannot. */
export function textdateiMachen(text: string, dateien: Textdatei[]): Textdatei | string {
  if (dateien.length >= HOECHSTENS_DATEIEN) return ZU_VIELE_DATEIEN;
  const summe = dateien.reduce((s, d) => s + utf8Laenge(d.text), utf8Laenge(text));
  if (summe > GRENZE_BYTES) return ZU_GROSS;
  const [stamm, endung] = HTML_ANFANG.test(text) ? ['Eingefügtes HTML', '.html'] : ['Eingefügter Text', '.txt'];
  const namen = new Set(dateien.map((d) => d.name));
  let name = `${stamm}${endung}`;
  for (let n = 2; namen.has(name); n += 1) name = `${stamm} ${n}${endung}`;
  return { name, text };
}

export function groesseKb(text: string): string {
  return `${Math.max(1, Math.ceil(utf8Laenge(text) / 1024)).toLocaleString('de-DE')} KB`;
}

// ---------------------------------------------------------- figure

export type Thema = 'mail' | 'doc' | 'reply' | 'calendar' | 'contact' | 'list';
export type Zelle = [x: number, y: number, breite: number, hoehe: number, radius: number];

const vier = (z: Zelle): Zelle[] => [z, z, z, z];

export function blasenzellen(thema: Thema | null | undefined): Zelle[] {
  switch (thema) {
    case 'mail':
      return vier([22, 28, 56, 44, 9]);
    case 'doc':
      return vier([29, 19, 42, 62, 8]);
    case 'reply':
      return [[19, 22, 62, 42, 15], [19, 22, 62, 42, 15], [19, 22, 62, 42, 15], [27, 52, 18, 26, 9]];
    case 'calendar':
      return vier([22, 29, 56, 50, 10]);
    case 'contact':
      return [[37, 16, 26, 26, 13], [24, 50, 52, 32, 16], [24, 50, 52, 32, 16], [37, 16, 26, 26, 13]];
    case 'list':
      return [[23, 19, 54, 15, 7.5], [23, 42, 54, 15, 7.5], [23, 65, 54, 15, 7.5], [23, 65, 54, 15, 7.5]];
    default:
      return vier([38, 38, 24, 24, 12]);
  }
}

/** One animation step of a value toward its target. */
export function annaehern(wert: number, ziel: number, schrittMs: number, tauMs: number): number {
  return wert + (ziel - wert) * (1 - Math.exp(-schrittMs / tauMs));
}

export interface Blick {
  koerperX: number;
  koerperY: number;
  blickX: number;
  blickY: number;
  k: number;
}

/** Where body and gaze move when the figure follows the pointer (offset from its centre). */
export function zeigerFolgen(dx: number, dy: number, ruhigerBlick: boolean): Blick {
  const d = Math.max(1, Math.hypot(dx, dy));
  const koerper = Math.min(5, d / 40);
  const blick = Math.min(7, d / 25);
  const k = Math.max(-1, Math.min(1, dx / 160));
  return {
    koerperX: (dx / d) * koerper,
    koerperY: (dy / d) * koerper,
    blickX: ruhigerBlick ? 0 : (dx / d) * blick,
    blickY: ruhigerBlick ? 0 : (dy / d) * blick,
    k: ruhigerBlick ? 0 : k,
  };
}

export function augenmasse(k: number): { links: number; rechts: number } {
  return { links: 1 - 0.38 * Math.max(0, -k), rechts: 1 - 0.38 * Math.max(0, k) };
}
