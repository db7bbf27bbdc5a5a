// The co-worker state as the core reports it (`agent_stand`), in the parts
// the panels read. Fields may be missing or of the wrong kind: readers fall
// back to empty texts and zero.

import type { Aktion, Mailbezug } from './freigabe';

export interface Gespraech {
  id: number;
  titel: string;
  zeit?: number;
  archiviert?: boolean;
}

export interface Briefingeinstellung {
  aktiv?: boolean;
  werktags?: boolean;
  uhrzeit?: string;
  zeitzone?: string;
  gespraech?: number;
}

export interface Einstellungen {
  aktiv?: boolean;
  proaktiv?: boolean;
  tageslimit?: number;
  persoenlichkeit?: string;
  briefing?: Briefingeinstellung;
}

export interface Wissen {
  id: number;
  art: string;
  text: string;
  quelle?: string;
  zeit?: number;
}

export interface Wiedervorlage {
  id: number;
  titel?: string;
  art?: string;
  faelligMs?: number;
  condition?: { kind?: string; expectedSender?: string };
  conditionCheck?: { note?: string };
  quelle?: { art?: string; konto?: string; [schluessel: string]: unknown };
}

export interface Themenkarte {
  id: number;
  conversationId: number;
  title: string;
  kind: string;
  status: string;
  source?: { titel?: string; senderName?: string; senderEmail?: string; konto?: string };
}

export interface Etappe {
  number?: number;
  completed?: string[];
  remaining?: string[];
  next?: string;
  issues?: string[];
  stepsUsed?: number;
  stepLimit?: number;
}

export interface Auftrag {
  id: number;
  title: string;
  status: string;
  steps?: string[];
  completedActions?: number;
  uncertainActions?: number;
  retryable?: boolean;
  retryAt?: number;
  error?: string;
  createdAt?: number;
  context?: Mailbezug | null;
  stage?: Etappe | null;
  next?: string;
}

export interface Chatstand {
  gespraech: number;
  // The marker of this report; the next poll asks for what changed since.
  stand?: string;
  gespraeche?: Gespraech[];
  modell?: string | null;
  status?: string | null;
  wartend?: number;
  aufrufe?: number;
  einstellungen?: Einstellungen;
  wissen?: Wissen[];
  aktionen?: Aktion[];
  wiedervorlagen?: { eintraege?: Wiedervorlage[]; weiterNachId?: number | null };
  kelServer?: { connected?: boolean };
  topicCards?: Themenkarte[];
  jobs?: Auftrag[];
}

export function liste<T>(v: unknown): T[] {
  return Array.isArray(v) ? (v as T[]) : [];
}

export function zahl(v: unknown): number {
  return typeof v === 'number' && Number.isFinite(v) ? v : 0;
}

export function text(v: unknown): string {
  return typeof v === 'string' ? v : '';
}

/** The changes of one list since the report the page holds (`agent_stand` with `seit`). */
interface Listenaenderung {
  weg?: unknown[];
  neu?: { id: unknown }[];
  vorne?: boolean;
}

/**
 * The report the page holds with an answer of `agent_stand` worked in: a whole report stands for
 * itself; an answer of changes (`seit`, the held report's `stand`) carries the fields that
 * changed whole and, under `listen`, each list's entries gone, changed or new. Null when the
 * answer names a report other than the held one (the page then asks for the whole report).
 */
export function standEinarbeiten<T extends { stand?: string }>(gehalten: T | null, antwort: T & { seit?: string; listen?: Record<string, Listenaenderung> }): T | null {
  if (typeof antwort.seit !== 'string') return antwort;
  if (!gehalten || gehalten.stand !== antwort.seit) return null;
  const { seit: _seit, listen, ...felder } = antwort;
  const neu = { ...gehalten, ...felder } as Record<string, unknown>;
  for (const [name, aenderung] of Object.entries(listen ?? {})) {
    const weg = new Set(aenderung.weg ?? []);
    const eintraege = aenderung.neu ?? [];
    const geaendert = new Map(eintraege.map((e) => [e.id, e]));
    const bisher = liste<{ id: unknown }>(neu[name]);
    const bekannt = new Set(bisher.map((e) => e.id));
    const bleibt = bisher.filter((e) => !weg.has(e.id)).map((e) => geaendert.get(e.id) ?? e);
    const dazu = eintraege.filter((e) => !bekannt.has(e.id));
    neu[name] = aenderung.vorne ? [...dazu, ...bleibt] : [...bleibt, ...dazu];
  }
  return neu as T;
}
