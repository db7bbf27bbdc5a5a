// The rules of the Kel-Server card: which typed address is the stored
// server, the state pill, and the sentences of the knowledge transfer.
import { serverHost } from '../mitarbeiter/lauf';

export interface KelStatus {
  connected: boolean;
  server?: string | null;
  name?: string | null;
  role?: string | null;
  version?: string | null;
  method?: string | null;
  keyStored?: boolean;
  keyRejected?: boolean;
  /** null while unknown: only false means not reachable. */
  reachable?: boolean | null;
  conversations?: boolean;
  pendingDeletions?: number;
}

export interface Zaehlung {
  inserted: number;
  updated: number;
  unchanged: number;
  stale: number;
  blockedDeleted: number;
}

export interface Wissensquelle {
  circle: string;
  title: string;
  topics: number;
  facts: number;
  ready: number;
}

export interface Wissensstand {
  available: boolean;
  sources?: Wissensquelle[];
  target?: { name: string; role: string; server: string } | null;
  pending?: number;
  failed?: string | null;
  imported?: number;
  lastImport?: number | null;
}

export interface Vorschau extends Zaehlung {
  token: string;
  accepted: number;
  skipped: number;
  skippedByReason: Record<string, number>;
}

export interface Importergebnis extends Zaehlung {
  sent: number;
  total: number;
  failed?: string | null;
  waiting: number;
  waitingItems?: number;
}

export const hostVon = serverHost;

// The origin of an address as the core keeps keys by it: "https://" put in
// front of a text without a scheme, default ports dropped by the URL.
function ursprung(text: string): string | null {
  const t = text.trim();
  if (t === '') return null;
  try {
    const u = new URL(t.includes('://') ? t : `https://${t}`);
    return (u.protocol === 'https:' || u.protocol === 'http:') && u.host !== '' ? u.origin : null;
  } catch {
    return null;
  }
}

/**
 * Two addresses name one server only when scheme, host and port agree:
 * another port on the same host is another service, and a key stored for
 * one must not go to the other.
 */
export function gleicherServer(a: string, b: string): boolean {
  const x = ursprung(a);
  return x !== null && x === ursprung(b);
}

export const ROLLEN: Record<string, string> = { user: 'Benutzer', operator: 'Operator', admin: 'Administrator' };
export const rollenname = (r: string | null | undefined) => (r ? ROLLEN[r] ?? r : '');

export function pille(status: KelStatus | null, pruefen: boolean): string {
  if (!status) return pruefen ? 'Wird geprüft' : 'Nicht verbunden';
  if (!status.connected) return 'Nicht verbunden';
  if (status.keyRejected) return status.method === 'oauth' ? 'Anmeldung abgelaufen' : 'Schlüssel abgelehnt';
  if (status.reachable === false) return 'Nicht erreichbar';
  return 'Verbunden';
}

export function loeschungenText(n: number, mitGespraechen: boolean): string {
  const anfang = n === 1 ? 'Eine Löschung ist' : `${zahl(n)} Löschungen sind`;
  const rest = mitGespraechen
    ? 'Kelvo wiederholt sie, bis der Server sie angenommen hat.'
    : 'Diese Fassung des Servers kann noch nicht löschen; Kelvo holt es nach, sobald sie es kann.';
  return `${anfang} am Kel-Server noch nicht angekommen. ${rest}`;
}

const zahl = (n: number) => n.toLocaleString('de-DE');

/** "ein Eintrag" / "<n> Einträge"; at a sentence's start "Ein Eintrag". */
export function eintraege(n: number, anfang = false): string {
  if (n === 1) return anfang ? 'Ein Eintrag' : 'ein Eintrag';
  return `${zahl(n)} Einträge`;
}

export function zaehlText(z: Zaehlung): string {
  const teile: [number, string][] = [
    [z.inserted, 'neu'], [z.updated, 'geändert'], [z.unchanged, 'unverändert'],
    [z.stale, 'dort schon neuer'], [z.blockedDeleted, 'dort gelöscht und gesperrt'],
  ];
  const da = teile.filter(([n]) => n > 0).map(([n, t]) => `${zahl(n)} ${t}`);
  return da.length ? da.join(', ') : 'nichts';
}

export const GRUENDE: [string, string][] = [
  ['not_current', 'in älterer Fassung'],
  ['conflicted', 'mit offenem Widerspruch'],
  ['inactive', 'erledigt oder gesperrt'],
  ['expired', 'abgelaufen'],
  ['needs_review', 'mit ausstehender Prüfung'],
  ['credential', 'mit möglichen Zugangsdaten'],
  ['duplicate', 'mehrdeutig'],
  ['invalid', 'unvollständig oder zu lang'],
];

/** The reasons in their fixed order; one the list does not know goes last, by its key. */
export function gruendeText(nach: Record<string, number>): string {
  const bekannt = new Set(GRUENDE.map(([k]) => k));
  const reihe: [string, string][] = [...GRUENDE, ...Object.keys(nach).filter((k) => !bekannt.has(k)).map((k): [string, string] => [k, k])];
  return reihe.filter(([k]) => (nach[k] ?? 0) > 0).map(([k, t]) => `${zahl(nach[k])} ${t}`).join(', ');
}

export function quellenzeile(q: Wissensquelle): string {
  const themen = q.topics === 1 ? 'ein Thema' : `${zahl(q.topics)} Themen`;
  const bereit = q.ready === q.facts
    ? `${eintraege(q.facts)} bereit`
    : `${zahl(q.ready)} von ${q.facts === 1 ? 'einem Eintrag' : `${zahl(q.facts)} Einträgen`} bereit`;
  return `${themen} · ${bereit}`;
}

export function vorschauTexte(v: Vorschau): string[] {
  const zeilen: string[] = [];
  const geht = v.accepted === 1 ? 'Ein Eintrag geht hinüber.' : `${zahl(v.accepted)} Einträge gehen hinüber.`;
  zeilen.push(`${geht} ${v.accepted > 1 ? 'Am Server wären das' : 'Am Server wäre das'}: ${zaehlText(v)}.`);
  if (v.skipped > 0) {
    const bleibt = v.skipped === 1 ? 'Ein Eintrag bleibt hier' : `${zahl(v.skipped)} Einträge bleiben hier`;
    zeilen.push(`${bleibt}: ${gruendeText(v.skippedByReason ?? {})}.`);
  }
  if (v.blockedDeleted > 0) zeilen.push('Was am Server gelöscht wurde, nimmt er nicht wieder an.');
  return zeilen;
}

export type Ton = 'gut' | 'warnung' | 'fehler';

export function ergebnisZeile(e: Importergebnis): { text: string; ton: Ton } {
  let text = e.sent > 0 ? `Übertragen: ${zaehlText(e)}. Am Server liegen jetzt ${eintraege(e.total)}. ` : '';
  if (e.failed) return { text: `${text}Der Kel-Server hat abgelehnt: ${e.failed}`, ton: 'fehler' };
  if (e.waiting > 0) {
    const n = e.waitingItems ?? e.waiting;
    const wartet = n === 1 ? 'Ein Eintrag wartet noch' : `${zahl(n)} Einträge warten noch`;
    text += `${wartet}, weil der Kel-Server nicht antwortet. Kelvo schickt sie nach, sobald er wieder erreichbar ist.`;
    return { text, ton: 'warnung' };
  }
  return { text: text.trimEnd(), ton: 'gut' };
}

export function wartendZeile(w: Wissensstand): { text: string; ton: Ton } | null {
  if (!(w.pending && w.pending > 0)) return null;
  if (w.failed) return { text: `Eine Übertragung hat der Kel-Server abgelehnt: ${w.failed}`, ton: 'fehler' };
  return { text: 'Eine Übertragung wartet noch auf den Kel-Server. Kelvo schickt sie nach, sobald er antwortet.', ton: 'warnung' };
}

export function bisherText(w: Wissensstand): string | null {
  if (!(w.imported && w.imported > 0)) return null;
  const wann = w.lastImport ? `, zuletzt am ${datum(w.lastImport)}` : '';
  return `Bisher übertragen: ${eintraege(w.imported)}${wann}.`;
}

export function datum(ms: number): string {
  const d = new Date(ms);
  const zwei = (n: number) => String(n).padStart(2, '0');
  return `${zwei(d.getDate())}.${zwei(d.getMonth() + 1)}.${d.getFullYear()}`;
}
