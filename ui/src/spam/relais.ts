// The relay's spam-filter actions: the six actions with their texts, the
// refusal texts, what the mail menus may offer, the preview's lines, when two
// previews are the same and when one is still valid, the idempotency key and
// the texts of an outcome.

export const AKTIONEN = ['report-spam', 'block-sender', 'block-domain', 'report-ham', 'allow-sender', 'allow-domain'] as const;
export type Aktion = (typeof AKTIONEN)[number];

export interface Aktionsangaben {
  menue: string;
  titel: string;
  erwartet: string;
  domain: boolean;
  gefahr: boolean;
  hinweis: string;
}

export const RELAYAKTIONEN: Record<Aktion, Aktionsangaben> = {
  'report-spam': {
    menue: 'Als Spam markieren', titel: 'Als Spam melden', erwartet: 'reported-spam', domain: false, gefahr: false,
    hinweis: 'Meldet diese Nachricht als Spam an Relmora und verschiebt sie danach in den Papierkorb.',
  },
  'block-sender': {
    menue: 'Absender blockieren', titel: 'Absender blockieren', erwartet: 'blocked-sender', domain: false, gefahr: true,
    hinweis: 'Blockiert diesen Absender in Relmora für die Organisation dieses Postfachs. Die E-Mail bleibt im Postfach.',
  },
  'block-domain': {
    menue: 'Domain blockieren', titel: 'Domain blockieren', erwartet: 'blocked-domain', domain: true, gefahr: true,
    hinweis: 'Blockiert alle Absender dieser Domain in Relmora für die Organisation dieses Postfachs. Die E-Mail bleibt im Postfach.',
  },
  'report-ham': {
    menue: 'Als Ham markieren', titel: 'Als Ham melden', erwartet: 'reported-ham', domain: false, gefahr: false,
    hinweis: 'Meldet diese Nachricht als erwünscht an Relmora und nimmt eine eigene Spam-Meldung dazu zurück. Die E-Mail bleibt, wo sie ist.',
  },
  'allow-sender': {
    menue: 'Absender whitelisten', titel: 'Absender whitelisten', erwartet: 'allowed-sender', domain: false, gefahr: false,
    hinweis: 'Erlaubt diesen Absender in Relmora für die Organisation dieses Postfachs.',
  },
  'allow-domain': {
    menue: 'Domain whitelisten', titel: 'Domain whitelisten', erwartet: 'allowed-domain', domain: true, gefahr: false,
    hinweis: 'Erlaubt alle Absender dieser Domain in Relmora für die Organisation dieses Postfachs.',
  },
};

export function aktionVon(name: unknown): Aktion {
  return (AKTIONEN as readonly unknown[]).includes(name) ? (name as Aktion) : 'report-spam';
}

export function domainVon(absender: string): string {
  const i = absender.lastIndexOf('@');
  return (i < 0 ? absender : absender.slice(i + 1)).trim().toLowerCase();
}

export const GRUENDE: Record<string, string> = {
  unauthorized: 'Die Relmora-Anmeldung ist ungültig oder abgelaufen. Bitte unter Einstellungen → Spamfilter neu verbinden.',
  'mailbox-forbidden': 'Für dieses Postfach fehlt die Freigabe in Relmora.',
  'organization-forbidden': 'Organisationsweite Listenänderungen sind für dich nicht freigegeben.',
  'route-not-found': 'Relmora kennt diese Aktion noch nicht. Bitte den Relay-Server aktualisieren.',
  'contract-required': 'Relmora verlangt eine andere Vertragsfassung. Bitte Kelvo und Relay auf denselben Stand bringen.',
  'preview-stale': 'Die Vorschau ist nicht mehr gültig.',
  'idempotency-conflict': 'Der Wiederholungsschlüssel wurde schon für eine andere Anfrage benutzt. Bitte neu prüfen.',
  'operation-superseded': 'Inzwischen gilt eine neuere Entscheidung. Bitte neu prüfen.',
  'validation-error': 'Relmora konnte die Nachrichtendaten nicht verarbeiten.',
  'message-not-found': 'Relmora findet zu dieser Mail keine Zustellung. Es wurde nichts geändert.',
  'message-ambiguous': 'Relmora findet mehrere Zustellungen zu dieser Mail und ändert deshalb nichts.',
  'no-org': 'Für diese Nachricht ist keine Organisations-Sperrliste verfügbar.',
  'no-sender': 'Der Absender lässt sich nicht eindeutig bestimmen.',
  'own-domain': 'Die eigene Domain kann nicht blockiert oder erlaubt werden.',
  'protected-domain': 'Diese Domain ist geschützt (Freemail oder Provider) und kann nicht als Ganzes erlaubt oder gesperrt werden.',
  'scope-unsupported': 'Diese Aktion gibt es in diesem Modus nicht.',
  'personal-paused': 'Persönliche Spamfilter-Aktionen sind in Relmora derzeit pausiert.',
  'personal-proof': 'Für diesen Absender fehlt der Prüfnachweis. Eine dauerhafte Regel ist noch nicht möglich.',
  'sender-proof': 'Für diesen Absender fehlt der Nachweis der Zustellung. Eine dauerhafte Regel ist noch nicht möglich.',
  'personal-security': 'Eine Sicherheitsregel verhindert diese Änderung.',
  'policy-conflict': 'Eine geschützte Verwaltungsregel verhindert diese Änderung.',
  'legacy-feedback-unresolved': 'Eine frühere Spam-Meldung lässt sich nicht eindeutig zurücknehmen. Bitte die Verwaltung des Relays fragen.',
  'rate-limited': 'Relmora bremst gerade. Bitte gleich noch einmal versuchen.',
  'temporarily-unavailable': 'Relmora kann die Prüfung gerade nicht ausführen. Es wurde nichts geändert.',
};

/** A refusal as the core hands it on (`state` of a result, `reason` of an offer). */
export interface Absage {
  state?: string | null;
  reason?: string | null;
  message?: string | null;
  http?: number | null;
  retry_after?: number | null;
}

export interface Angebot {
  enabled?: boolean;
  reason?: string | null;
  message?: string | null;
}

export interface Faehigkeiten extends Absage {
  ok: boolean;
  vertrag?: number;
  actions?: Partial<Record<string, Angebot>>;
}

export function absageText(a: Absage): string {
  const code = a.state ?? a.reason ?? '';
  const grund = code === 'rate-limited' && a.retry_after != null
    ? `Relmora bremst gerade. Bitte in ${a.retry_after} Sekunden erneut versuchen.`
    : (GRUENDE[code] ?? '');
  const nachricht = (a.message ?? '').trim();
  if (grund && nachricht && nachricht !== grund) return `${grund} ${nachricht}`;
  if (grund || nachricht) return grund || nachricht;
  const teile = [code, a.http != null ? `HTTP ${a.http}` : ''].filter(Boolean).join(', ');
  return teile ? `Relmora hat die Aktion abgelehnt (${teile}).` : 'Relmora hat die Aktion abgelehnt.';
}

/** The capabilities as a menu has them loaded. */
export interface Faehigkeitenstand {
  laedt: boolean;
  wert: Faehigkeiten | null;
  fehler: string;
}

export const KENNT_NICHT = 'Der Relay kennt diese Aktion noch nicht.';

export function verfuegbarkeit(stand: Faehigkeitenstand, aktion: Aktion): { verfuegbar: boolean; grund: string } {
  const w = stand.wert;
  if (stand.laedt || !w || !w.ok) return { verfuegbar: false, grund: '' };
  if (w.vertrag !== 2) {
    const geht = aktion === 'report-spam' || aktion === 'block-sender';
    return { verfuegbar: geht, grund: geht ? '' : KENNT_NICHT };
  }
  const a = w.actions?.[aktion];
  if (a?.enabled) return { verfuegbar: true, grund: '' };
  return { verfuegbar: false, grund: angebotsGrund(a) || 'Für dieses Postfach nicht freigegeben.' };
}

function angebotsGrund(a: Angebot | undefined): string {
  return (a?.message ?? '').trim() || (a?.reason ? (GRUENDE[a.reason] ?? '') : '');
}

/** Why a contract-2 relay refuses an action before any preview. */
export function angebotAbsage(w: Faehigkeiten, aktion: Aktion): string {
  return angebotsGrund(w.actions?.[aktion]) || 'Relmora bietet diese Aktion für dieses Postfach nicht an.';
}

export function faehigkeitenStatus(stand: Faehigkeitenstand): string {
  if (stand.laedt) return 'Relmora wird gefragt …';
  if (stand.fehler) return stand.fehler;
  if (stand.wert && !stand.wert.ok) return absageText(stand.wert);
  return '';
}

export interface Vorschau {
  action?: string;
  scope?: string | null;
  aggregation?: string | null;
  exceptions_present?: boolean;
  auth_requirement?: string | null;
  skip_checks?: string[];
  target?: { type?: string | null; identity?: string | null; value?: string | null } | null;
  action_token?: string;
  expires_at?: string | null;
  message?: string | null;
}

const ZIELARTEN: Record<string, string> = { address: 'Adresse', domain: 'Domain', message: 'Diese Nachricht' };
const IDENTITAETEN: Record<string, string> = { 'smtp-envelope': 'technischer Absender', 'mime-from': 'sichtbarer Absender', delivery: 'Zustellung' };
const REICHWEITEN: Record<string, string> = { mailbox: 'Nur dieses Postfach', organization: 'Ganze Organisation' };
const BUENDELUNG: Record<string, string> = {
  organization: 'Kann zusammen mit anderen Postfächern organisationsweit wirken.',
  'organization-and-relay': 'Kann zusammen mit anderen Postfächern organisationsweit und am Relay wirken.',
};
const PRUEFUNGEN: Record<string, string> = { spam: 'Spam-Bewertung', content: 'Inhaltsfilter', ai: 'KI-Prüfung' };
const ANMELDUNG: Record<string, string> = {
  'spf-mailfrom-pass': 'Gilt nur für Nachrichten mit bestandener SPF-Prüfung.',
  'dkim-exact-from-pass': 'Gilt nur für Nachrichten mit passender DKIM-Signatur.',
};

/** The preview's lines, without its own message (the dialog shows that below). */
export function vorschauZeilen(v: Vorschau): string[] {
  const z: string[] = [];
  const ziel = v.target ?? {};
  const identitaet = ziel.identity && IDENTITAETEN[ziel.identity] ? ` (${IDENTITAETEN[ziel.identity]})` : '';
  z.push(ziel.type === 'message' ? `Diese Nachricht${identitaet}` : `${ZIELARTEN[ziel.type ?? ''] ?? 'Ziel'}: ${ziel.value || '?'}${identitaet}`);
  if (v.scope && REICHWEITEN[v.scope]) z.push(`Reichweite: ${REICHWEITEN[v.scope]}`);
  if (v.aggregation && BUENDELUNG[v.aggregation]) z.push(BUENDELUNG[v.aggregation]);
  const aus = (v.skip_checks ?? []).map((p) => PRUEFUNGEN[p] ?? p);
  if (aus.length) z.push(`Setzt aus: ${aus.join(', ')}.`);
  if (v.auth_requirement && ANMELDUNG[v.auth_requirement]) z.push(ANMELDUNG[v.auth_requirement]);
  if (v.exceptions_present) z.push('Speziellere Regeln bleiben bestehen.');
  return z;
}

export function vorschauGleich(a: Vorschau, b: Vorschau): boolean {
  const pa = a.skip_checks ?? [];
  const pb = b.skip_checks ?? [];
  const za = a.target ?? {};
  const zb = b.target ?? {};
  return (a.action ?? null) === (b.action ?? null) && (a.scope ?? null) === (b.scope ?? null)
    && (a.aggregation ?? null) === (b.aggregation ?? null) && !!a.exceptions_present === !!b.exceptions_present
    && (a.auth_requirement ?? null) === (b.auth_requirement ?? null)
    && pa.length === pb.length && pa.every((p, i) => p === pb[i])
    && (za.type ?? null) === (zb.type ?? null) && (za.identity ?? null) === (zb.identity ?? null) && (za.value ?? null) === (zb.value ?? null);
}

export const GUELTIG_VORLAUF_MS = 5000;

/** Valid without an expiry, with one that does not parse, or one more than 5 s ahead. */
export function vorschauGueltig(v: Vorschau, jetzt: number): boolean {
  if (!v.expires_at) return true;
  const ende = Date.parse(v.expires_at);
  return Number.isNaN(ende) || ende - jetzt > GUELTIG_VORLAUF_MS;
}

/** A random UUID; without a random source a fixed prefix and the time in hex. */
export function idempotenzSchluessel(zufall: (() => string) | undefined, jetzt: number): string {
  if (zufall) {
    try {
      return zufall();
    } catch {
      // falls through to the time-based key
    }
  }
  return `00000000-0000-4000-8000-${Math.max(0, Math.floor(jetzt)).toString(16).padStart(12, '0').slice(-12)}`;
}

export function standardZufall(): (() => string) | undefined {
  const c = globalThis.crypto as Crypto | undefined;
  return c && typeof c.randomUUID === 'function' ? () => c.randomUUID() : undefined;
}

export interface Ergebnis {
  message?: string | null;
  state?: string | null;
  replayed?: boolean;
  activation?: string | null;
  action?: string | null;
  spam_report_retracted?: boolean | null;
}

export function erfolgsText(aktion: Aktion, e: Ergebnis): string {
  const nachricht = (e.message ?? '').trim();
  const teile = [nachricht || (e.state === 'already-done' ? 'Der gewünschte Zustand besteht bereits.' : 'Relmora hat die Aktion gespeichert.')];
  if (e.replayed) teile.push('(Antwort einer bereits gespeicherten Ausführung.)');
  if (e.activation === 'propagating' && !/verzögert|dauern/i.test(nachricht)) teile.push('Die Übernahme in den Mailfilter kann etwas dauern.');
  if (aktion === 'report-ham' && e.spam_report_retracted) teile.push('Die frühere Spam-Meldung wurde zurückgenommen.');
  return teile.join(' ');
}

/** The outcome of the road without preview: success text or error text. */
export function direktAusgang(aktion: Aktion, antwort: { state?: string | null; message?: string | null }): { ok: boolean; text: string } {
  const nachricht = (antwort.message ?? '').trim();
  if (antwort.state === 'demo') return { ok: true, text: 'Demo: Aktion simuliert. Keine echte Nachricht wurde verändert.' };
  if (antwort.state === 'already-done') return { ok: true, text: 'Diese Aktion wurde bereits ausgeführt.' };
  if (antwort.state === RELAYAKTIONEN[aktion].erwartet) return { ok: true, text: nachricht || 'Relmora hat die Aktion bestätigt.' };
  return { ok: false, text: nachricht || 'Relmora hat die Aktion nicht bestätigt. Bitte erneut prüfen.' };
}

/** Contract 1: the report, then the mail into the trash once the relay took it. */
export async function spamMeldenUndAufraeumen(
  aktion: Aktion,
  ausfuehren: () => Promise<{ state?: string | null; message?: string | null }>,
  aufraeumen: (() => Promise<unknown>) | undefined,
  fehlerText: (g: unknown) => string,
): Promise<{ state?: string | null; message?: string | null }> {
  const a = await ausfuehren();
  if (aktion !== 'report-spam' || !aufraeumen || (a.state !== 'reported-spam' && a.state !== 'already-done')) return a;
  const text = (a.message ?? '').trim() || 'Relmora hat die Meldung bestätigt.';
  try {
    await aufraeumen();
    return { ...a, message: `${text} Die Nachricht liegt jetzt im Papierkorb.` };
  } catch (g) {
    return { ...a, message: `${text} Löschen ging nicht: ${fehlerText(g)} Die Nachricht liegt noch im Postfach.` };
  }
}
