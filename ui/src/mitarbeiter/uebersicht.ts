// The overview across conversations and the Kel-Server: what waits for the
// user, what Kel did on its own in seven days, what is planned, runs or
// failed. Grouping and texts; pure.

import { type Aktion, empfaenger, FREIGABE_FENSTER_MS, werkzeugName } from './freigabe';
import type { Serverfreigabe } from './lauf';

export const SIEBEN_TAGE_MS = 604_800_000;

export interface Herkunft {
  conversationId?: number | null;
  conversationTitle?: string;
  trigger?: string;
  note?: string;
  serverConversation?: string | number | null;
}

export interface Uebersichtsdaten {
  actions?: { action: Aktion; origin?: Herkunft; finishedAt?: number | null; asked?: boolean; connectionName?: string }[];
  jobs?: { job: { id: number; status: string; createdAt?: number; title: string; error?: string; retryable?: boolean; stage?: { completed?: string[]; remaining?: string[]; next?: string } | null }; origin?: Herkunft }[];
  serverApprovals?: { approval: Serverfreigabe; since?: number; origin?: Herkunft }[];
  mailQuestions?: { code: string; address: string; reason?: string; candidates?: { number: number; label: string; systems?: string[] }[] }[];
  mailQuestionsMore?: number;
  serverRuns?: { id: string | number; status: string; createdAt?: number; title?: string; error?: string; origin?: Herkunft }[];
  backgroundFailures?: { reason: string; count?: number; firstAt?: number; lastAt?: number }[];
  followUps?: { id: number; status: string; faelligMs?: number; titel?: string; art?: string; gespraech?: number; condition?: { kind?: string; expectedSender?: string } }[];
  automations?: { id: string | number; name?: string; nextDueAt?: number; origin?: string; error?: string }[];
  briefing?: { label?: string; nextAt?: number } | null;
  serverConversations?: { id: string | number; title?: string; runs?: number; lastAt?: number; running?: boolean; conversationId?: number | null }[];
  serverConversationsMore?: number;
  serverProblem?: string;
}

export type Art = 'approval' | 'draft' | 'job' | 'server' | 'mail' | 'action' | 'run' | 'background' | 'followUp' | 'automation';

export interface Eintrag {
  kind: Art;
  key: string;
  at: number;
  reason?: 'expired' | 'restart' | 'unclear' | 'failed';
  eintrag: unknown;
}

export interface Gruppen {
  waiting: Eintrag[];
  done: Eintrag[];
  planned: Eintrag[];
  running: Eintrag[];
  failed: Eintrag[];
}

function liste<T>(v: T[] | undefined | null): T[] {
  return Array.isArray(v) ? v : [];
}

function zahl(v: unknown): number {
  return typeof v === 'number' && Number.isFinite(v) ? v : 0;
}

// A card or a yes the program's restart let lapse, not the user's silence.
function mitNeustartVerfallen(ergebnis: unknown): boolean {
  return typeof ergebnis === 'object' && ergebnis !== null && (ergebnis as { verfallen?: unknown }).verfallen === 'neustart';
}

export function gruppieren(d: Uebersichtsdaten, jetzt: number): Gruppen {
  const grenze = jetzt - SIEBEN_TAGE_MS;
  const g: Gruppen = { waiting: [], done: [], planned: [], running: [], failed: [] };
  const freigabeAusGespraech = new Set<number>();

  for (const e of liste(d.actions)) {
    const a = e.action;
    const zeit = zahl(a.zeit);
    const key = `action-${a.id}`;
    const fehl = (reason: Eintrag['reason']) => { if (zeit > grenze) g.failed.push({ kind: 'action', key, at: zeit, reason, eintrag: e }); };
    switch (a.status) {
      case 'freigabe':
        if (jetzt - zeit > FREIGABE_FENSTER_MS) fehl('expired');
        else {
          g.waiting.push({ kind: 'approval', key, at: zeit, eintrag: e });
          if (typeof e.origin?.conversationId === 'number') freigabeAusGespraech.add(e.origin.conversationId);
        }
        break;
      case 'waiting_user':
        g.waiting.push({ kind: 'approval', key, at: zeit, eintrag: e });
        if (typeof e.origin?.conversationId === 'number') freigabeAusGespraech.add(e.origin.conversationId);
        break;
      case 'ausgang_pruefen':
      case 'ausgang_unbekannt':
        fehl('unclear');
        break;
      case 'erledigt': {
        const fertig = typeof e.finishedAt === 'number' ? e.finishedAt : zeit;
        if (fertig <= grenze) break;
        if (a.werkzeug === 'mail.entwurf' || a.werkzeug === 'mail.revise_draft') g.waiting.push({ kind: 'draft', key: `draft-${a.id}`, at: fertig, eintrag: e });
        else g.done.push({ kind: 'action', key, at: fertig, eintrag: e });
        break;
      }
      case 'bestaetigt':
      case 'laeuft':
      case 'queued':
        g.running.push({ kind: 'action', key, at: zeit, eintrag: e });
        break;
      case 'failed':
        fehl('failed');
        break;
      case 'abgelaufen':
        fehl(mitNeustartVerfallen(a.ergebnis) ? 'restart' : 'expired');
        break;
      default:
        break;
    }
  }

  for (const e of liste(d.jobs)) {
    const j = e.job;
    const at = zahl(j.createdAt);
    const key = `job-${j.id}`;
    const konv = e.origin?.conversationId;
    if (j.status === 'stage_wait' || j.status === 'rueckfrage' || (j.status === 'freigabe' && !(typeof konv === 'number' && freigabeAusGespraech.has(konv)))) {
      g.waiting.push({ kind: 'job', key, at, eintrag: e });
    } else if (j.status === 'fehler') {
      if (at > grenze) g.failed.push({ kind: 'job', key, at, eintrag: e });
    } else if (['laeuft', 'wartet', 'pausiert', 'budget', 'pending_actions'].includes(j.status)) {
      g.running.push({ kind: 'job', key, at, eintrag: e });
    }
  }

  for (const e of liste(d.serverApprovals)) g.waiting.push({ kind: 'server', key: `server-${e.approval.id}`, at: zahl(e.since), eintrag: e });
  for (const e of liste(d.mailQuestions)) g.waiting.push({ kind: 'mail', key: `mail-${e.code}`, at: 0, eintrag: e });
  for (const e of liste(d.serverRuns)) {
    (e.status === 'failed' ? g.failed : g.running).push({ kind: 'run', key: `run-${e.id}`, at: zahl(e.createdAt), eintrag: e });
  }
  for (const e of liste(d.backgroundFailures)) g.failed.push({ kind: 'background', key: `background-${e.reason}`, at: zahl(e.lastAt), eintrag: e });

  const neuesteZuerst = (a: Eintrag, b: Eintrag) => b.at - a.at;
  g.waiting.sort(neuesteZuerst);
  g.waiting.sort((a, b) => Number(a.kind === 'draft') - Number(b.kind === 'draft'));
  g.running.sort(neuesteZuerst);
  g.failed.sort(neuesteZuerst);
  g.done.sort(neuesteZuerst);

  for (const f of liste(d.followUps)) if (f.status === 'offen') g.planned.push({ kind: 'followUp', key: `follow-up-${f.id}`, at: zahl(f.faelligMs), eintrag: f });
  for (const a of liste(d.automations)) g.planned.push({ kind: 'automation', key: `automation-${a.id}`, at: zahl(a.nextDueAt), eintrag: a });
  g.planned.sort((a, b) => a.at - b.at);
  return g;
}

/** Whether the page has anything to show: the same test the page's empty state makes. */
export function uebersichtHatInhalt(d: Uebersichtsdaten, g: Gruppen): boolean {
  return g.waiting.length > 0 || g.done.length > 0 || g.planned.length > 0 || !!d.briefing
    || g.running.length > 0 || g.failed.length > 0 || liste(d.serverConversations).length > 0;
}

// ---------------------------------------------------------- texts

export const AUSLOESER: Record<string, string> = {
  chat: 'im Gespräch', rule: 'nach deiner Routine', event: 'bei neuer Mail', briefing: 'zum Tagesbriefing', follow_up: 'zur Wiedervorlage',
};

export function herkunftsname(h: Herkunft | undefined): string {
  if (!h || typeof h.conversationId !== 'number') return 'Am Kel-Server';
  if (h.conversationId === 1) return 'Allgemeines Gespräch';
  return h.conversationTitle?.trim() || `Gespräch ${h.conversationId}`;
}

const ERLEDIGT: Record<string, string> = {
  'mail.senden': 'E-Mail gesendet', 'mail.entwurf': 'Entwurf gespeichert', 'mail.revise_draft': 'Entwurf überarbeitet',
  'mail.markieren': 'E-Mail gekennzeichnet', 'mail.verschieben': 'E-Mail verschoben', 'mail.entfernen': 'E-Mail entfernt',
  'mail.kategorien': 'Kategorien geändert', 'mail.anhang_speichern': 'Anhang gespeichert', 'mail.create_rule': 'Posteingangsregel angelegt',
  'kalender.anlegen': 'Termin angelegt', 'kalender.speichern': 'Termin geändert', 'kalender.absagen': 'Termin abgesagt',
  'kalender.einladung_beantworten': 'Einladung beantwortet', 'kontakte.speichern': 'Kontakt gespeichert', 'kontakte.entfernen': 'Kontakt entfernt',
  'aufgaben.speichern': 'Aufgabe gespeichert', 'aufgaben.entfernen': 'Aufgabe entfernt', 'notizen.speichern': 'Notiz gespeichert',
  'notizen.entfernen': 'Notiz entfernt', 'auftrag.merken': 'Routine gemerkt', 'gedaechtnis.merken': 'Gemerkt',
};

export function erledigtLabel(werkzeug: string): string {
  return Object.hasOwn(ERLEDIGT, werkzeug) ? ERLEDIGT[werkzeug] : werkzeugName(werkzeug);
}

const zwei = (n: number) => String(n).padStart(2, '0');
const KURZTAG = new Intl.DateTimeFormat('de-DE', { weekday: 'short' });

function tagMonat(d: Date): string {
  return `${KURZTAG.format(d)}, ${zwei(d.getDate())}.${zwei(d.getMonth() + 1)}.`;
}

export function relativeZeit(at: number, jetzt: number): string {
  const d = jetzt - at;
  if (d < 60_000) return 'gerade eben';
  if (d < 3_600_000) return `vor ${Math.floor(d / 60_000)} Min.`;
  if (d < 86_400_000) return `vor ${Math.floor(d / 3_600_000)} Std.`;
  const t = new Date(at);
  return `${tagMonat(t)}, ${zwei(t.getHours())}:${zwei(t.getMinutes())}`;
}

function mitternacht(ms: number): number {
  const d = new Date(ms);
  d.setHours(0, 0, 0, 0);
  return d.getTime();
}

export function faelligText(at: number, jetzt: number): string {
  const d = jetzt - at;
  if (d > 0) {
    if (d < 3_600_000) return `überfällig seit ${Math.max(1, Math.floor(d / 60_000))} Min.`;
    if (d < 86_400_000) return `überfällig seit ${Math.floor(d / 3_600_000)} Std.`;
    const tage = Math.floor(d / 86_400_000);
    return `überfällig seit ${tage} ${tage === 1 ? 'Tag' : 'Tagen'}`;
  }
  const t = new Date(at);
  const uhr = `${zwei(t.getHours())}:${zwei(t.getMinutes())}`;
  const tage = Math.round((mitternacht(at) - mitternacht(jetzt)) / 86_400_000);
  if (tage === 0) return `heute, ${uhr}`;
  if (tage === 1) return `morgen, ${uhr}`;
  return tagMonat(t);
}

export function tagesname(at: number, jetzt: number): string {
  const tage = Math.round((mitternacht(jetzt) - mitternacht(at)) / 86_400_000);
  if (tage === 0) return 'Heute';
  if (tage === 1) return 'Gestern';
  const d = new Date(at);
  return `${new Intl.DateTimeFormat('de-DE', { weekday: 'long' }).format(d)}, ${zwei(d.getDate())}.${zwei(d.getMonth() + 1)}.`;
}

function text(v: unknown): string {
  return typeof v === 'string' ? v.trim() : '';
}

/** The summary line of an action. */
export function zusammenfassung(a: Aktion): string {
  const g = a.argumente ?? {};
  const w = a.werkzeug;
  const betreff = text(g.betreff) || text(a.preview?.subject);
  if (w === 'mail.senden' || w === 'mail.entwurf' || w === 'mail.revise_draft') {
    const an = empfaenger(g.an);
    return [an.length ? `An ${an.join(', ')}` : '', betreff].filter(Boolean).join(' · ');
  }
  if (w === 'mail.verschieben') return `${betreff} nach „${text(a.preview?.targetFolder) || text(g.ziel)}“`;
  if (w === 'mail.kategorien') return [betreff, empfaenger(g.kategorien).join(', ')].filter(Boolean).join(' · ');
  if (w === 'mail.markieren') {
    const teile = [betreff];
    if (g.gelesen === true) teile.push('als gelesen');
    if (g.gelesen === false) teile.push('als ungelesen');
    if (g.markiert === true) teile.push('mit Fähnchen');
    return teile.filter(Boolean).join(' · ');
  }
  if (w.startsWith('kalender.')) {
    const b = typeof g.beginnMs === 'number' ? new Date(g.beginnMs) : null;
    return [text(g.titel) || betreff, b ? `${tagMonat(b)}, ${zwei(b.getHours())}:${zwei(b.getMinutes())}` : ''].filter(Boolean).join(' · ');
  }
  if (w.startsWith('kontakte.')) return [text(g.name), text(g.firma)].filter(Boolean).join(' · ');
  return text(g.titel) || text(g.text) || text(g.name) || text(g.summary) || text(a.preview?.subject) || text(a.preview?.summary);
}

export function wartetSatz(n: number): string {
  return n === 0 ? 'Nichts wartet auf dich.' : n === 1 ? 'Eine Sache wartet auf dich.' : `${n} Sachen warten auf dich.`;
}

/** " Heute hat Kel …." for done items (own and approved) and drafts since local midnight, or "". */
export function heuteSatz(g: Gruppen, jetzt: number): string {
  const ab = mitternacht(jetzt);
  const heute = g.done.filter((e) => e.at >= ab);
  const freigegeben = heute.filter((e) => (e.eintrag as { asked?: boolean }).asked).length;
  const eigen = heute.length - freigegeben;
  const entwuerfe = g.waiting.filter((e) => e.kind === 'draft' && e.at >= ab).length;
  const teile: string[] = [];
  if (eigen > 0) teile.push(`${eigen} ${eigen === 1 ? 'Sache' : 'Sachen'} von selbst erledigt`);
  if (freigegeben > 0) teile.push(`${freigegeben} ${freigegeben === 1 ? 'Änderung' : 'Änderungen'} mit deiner Freigabe ausgeführt`);
  if (entwuerfe > 0) teile.push(`${entwuerfe} ${entwuerfe === 1 ? 'Entwurf' : 'Entwürfe'} abgelegt`);
  return teile.length ? ` Heute hat Kel ${teile.join(' und ')}.` : '';
}

export function ausblendeEintrag(e: Eintrag): { kind: string; key: string; until?: number } | null {
  const x = e.eintrag as Record<string, unknown>;
  if (e.kind === 'background') return { kind: 'background', key: String(x.reason), until: zahl(x.lastAt) };
  if (e.kind === 'run') return { kind: 'run', key: String(x.id) };
  if (e.kind === 'job') return { kind: 'job', key: String((x.job as { id: number }).id) };
  if (e.kind === 'action') return { kind: 'action', key: String((x.action as { id: number }).id) };
  return null;
}

export const UNKLAR_FAMILIEN = ['mail', 'kalender', 'kontakte', 'aufgaben', 'notizen', 'files', 'office', 'documents', 'computer', 'desktop', 'anbindung'];
