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
