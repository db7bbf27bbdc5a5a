// The rules of an approval card: how a prepared action is named, labelled
// and coloured, whether it can be confirmed, and the fixed chat answers
// that the core reads as the user's decision. Pure; Freigabekarte.tsx draws.

export const FREIGABE_FENSTER_MS = 900_000;

export interface Mailbezug {
  art?: string;
  kennung: string;
  konto: string;
  titel?: string;
  senderName?: string;
  senderEmail?: string;
  receivedAt?: number;
  folder?: string;
  usage?: string;
}

export interface Vorschau {
  kind?: string;
  resolved?: boolean;
  subject?: string;
  sender?: string;
  senderName?: string;
  account?: string;
  receivedAt?: number;
  sourceFolder?: string;
  targetFolder?: string;
  fileName?: string;
  attachmentName?: string;
  sizeBytes?: number;
  summary?: string;
  rows?: { label: string; value: unknown }[];
}

export interface Aktion {
  id: number;
  werkzeug: string;
  argumente: Record<string, unknown>;
  status: string;
  zeit: number;
  preview?: Vorschau;
  references?: Mailbezug[];
  referenceErrors?: string[];
  ergebnis?: unknown;
  /** What the card was rendered from; its yes brings it back. */
  fingerabdruck?: string | null;
}

export type Ton = 'aktiv' | 'frage' | 'warn' | 'neutral' | 'gut';

const STATUS: Record<string, [string, Ton]> = {
  queued: ['Eingereiht · Bestätigung ausstehend', 'aktiv'],
  waiting_user: ['Deine Auswahl fehlt', 'frage'],
  failed: ['Fehlgeschlagen', 'warn'],
  cancelled: ['Abgebrochen', 'neutral'],
  bestaetigt: ['Freigegeben · Ausführung ausstehend', 'aktiv'],
  erledigt: ['Bestätigt ausgeführt', 'gut'],
  abgelehnt: ['Abgelehnt', 'neutral'],
  abgelaufen: ['Abgelaufen', 'neutral'],
  ausgang_pruefen: ['Ausgang prüfen', 'warn'],
  ausgang_unbekannt: ['Ausgang unbekannt', 'warn'],
  laeuft: ['Wird ausgeführt', 'aktiv'],
};

export function istAbgelaufen(a: Pick<Aktion, 'status' | 'zeit'>, jetzt: number): boolean {
  return a.status === 'freigabe' && jetzt - a.zeit > FREIGABE_FENSTER_MS;
}

/** Whether the answers are offered: waiting and within the window. */
export function wartetAufAntwort(a: Pick<Aktion, 'status' | 'zeit'>, jetzt: number): boolean {
  return a.status === 'freigabe' && !istAbgelaufen(a, jetzt);
}

export function statusAnzeige(a: Pick<Aktion, 'status' | 'zeit' | 'werkzeug'>, jetzt: number): { label: string; ton: Ton } {
  if (a.status === 'freigabe') {
    return istAbgelaufen(a, jetzt) ? { label: 'Abgelaufen', ton: 'neutral' } : { label: 'Deine Antwort fehlt', ton: 'frage' };
  }
  if (a.status === 'erledigt' && a.werkzeug.startsWith('computer.')) {
    return { label: 'Eingabe übergeben · Ergebnisprüfung folgt', ton: 'gut' };
  }
  const s = Object.hasOwn(STATUS, a.status) ? STATUS[a.status] : null;
  return s ? { label: s[0], ton: s[1] } : { label: 'Siehe Gespräch', ton: 'neutral' };
}

const ORDNERWERKZEUGE = ['mail.create_folder', 'mail.delete_folder', 'mail.move_folder', 'mail.rename_folder', 'mail.empty_folder'];

const FAMILIEN: Record<string, [string, string]> = {
  'mail.senden': ['mail', 'paper-plane-tilt'],
  'mail.entwurf': ['mail', 'paper-plane-tilt'],
  'mail.revise_draft': ['mail', 'paper-plane-tilt'],
  'mail.verschieben': ['mail', 'folder-open'],
  'mail.entfernen': ['loeschen', 'trash'],
  'mail.markieren': ['mail', 'flag'],
  'mail.kategorien': ['mail', 'tag'],
  'mail.anhang_speichern': ['datei', 'download-simple'],
  'kalender.anlegen': ['termin', 'calendar-plus'],
  'kalender.speichern': ['termin', 'calendar-check'],
  'kalender.absagen': ['loeschen', 'calendar-x'],
  'kalender.einladung_beantworten': ['termin', 'envelope-open'],
  'kontakte.speichern': ['kontakt', 'address-book'],
  'kontakte.entfernen': ['loeschen', 'user-minus'],
  'aufgaben.speichern': ['aufgabe', 'check-square'],
  'aufgaben.entfernen': ['loeschen', 'trash'],
  'notizen.speichern': ['notiz', 'note-pencil'],
  'notizen.entfernen': ['loeschen', 'trash'],
  'auftrag.merken': ['merken', 'list-checks'],
  'gedaechtnis.merken': ['merken', 'bookmark-simple'],
};

export function familie(werkzeug: string): { familie: string; icon: string } {
  const w = werkzeug;
  const f: [string, string] = Object.hasOwn(FAMILIEN, w)
    ? FAMILIEN[w]
    : ORDNERWERKZEUGE.includes(w) || /^(mail\.set_|mail\.save_|mail\.delete_category|office\.set_)/.test(w)
      ? ['einstellung', 'sliders']
      : w === 'mail.create_rule' || w === 'mail.delete_rule'
        ? ['einstellung', 'funnel']
        : /^mail\.(flush_|retry_|discard_|cancel_)/.test(w)
          ? ['einstellung', 'tray-arrow-up']
          : w.startsWith('files.')
            ? ['datei', 'files']
            : w.startsWith('office.') || w.startsWith('documents.')
              ? ['datei', 'file-text']
              : w.startsWith('computer.')
                ? ['rechner', 'desktop']
                : w.startsWith('desktop.')
                  ? ['rechner', 'app-window']
                  : ['allgemein', 'lightning'];
  return { familie: f[0], icon: f[1] };
}

// Tools without a label here are titled by their dotted name.
export const WERKZEUGNAMEN: Record<string, string> = {
  'mail.senden': 'E-Mail senden',
  'mail.entwurf': 'Entwurf speichern',
  'mail.revise_draft': 'Entwurf überarbeiten',
  'mail.markieren': 'E-Mail kennzeichnen',
  'mail.verschieben': 'E-Mail verschieben',
  'mail.entfernen': 'E-Mail entfernen',
  'mail.kategorien': 'Kategorien ändern',
  'mail.anhang_speichern': 'Anhang speichern',
  'kalender.anlegen': 'Termin anlegen',
  'kalender.speichern': 'Termin ändern',
  'kalender.einladung_beantworten': 'Einladung beantworten',
  'kalender.absagen': 'Termin absagen',
  'kontakte.speichern': 'Kontakt speichern',
  'kontakte.entfernen': 'Kontakt entfernen',
  'aufgaben.speichern': 'Aufgabe speichern',
  'aufgaben.entfernen': 'Aufgabe entfernen',
  'notizen.speichern': 'Notiz speichern',
  'notizen.entfernen': 'Notiz entfernen',
  'auftrag.merken': 'Routine merken',
  'gedaechtnis.merken': 'Erinnerung merken',
  'gedaechtnis.aendern': 'Erinnerung ändern',
  'gedaechtnis.vergessen': 'Erinnerung vergessen',
  'mitarbeiter.einstellen': 'Kels Einstellungen ändern',
  'briefing.einstellen': 'Tägliches Briefing einstellen',
  'rueckfragen.einstellen': 'Nachfragen einstellen',
  'wiedervorlagen.speichern': 'Wiedervorlage speichern',
  'ablauf.planen': 'Arbeitsplan festhalten',
  'ablauf.schritt': 'Arbeitsplan fortschreiben',
  'agent.create_topic': 'Thema anlegen',
  'mail.set_preferences': 'Postfacheinstellungen ändern',
  'desktop.set_preferences': 'Darstellung ändern',
  'mail.empty_folder': 'Ordner endgültig leeren',
  'mail.cancel_pending_change': 'Offene Änderung zurücknehmen',
  'files.apply_changes': 'Dateiänderungen ausführen',
  'computer.click': 'Mausklick freigeben',
};

export function werkzeugName(werkzeug: string): string {
  return Object.hasOwn(WERKZEUGNAMEN, werkzeug) ? WERKZEUGNAMEN[werkzeug] : werkzeug;
}

export function kartentitel(werkzeug: string, verbindungName?: string): string {
  if (verbindungName) return `${verbindungName} · ${werkzeug.split('.').pop()}`;
  return werkzeugName(werkzeug);
}

export const FELDNAMEN: Record<string, string> = {
  enabled: 'Aktiv',
  internalText: 'Interne Abwesenheitsantwort',
  externalText: 'Externe Abwesenheitsantwort',
  audience: 'Externer Empfängerkreis',
  startMs: 'Beginn',
  endMs: 'Ende',
  signatures: 'Signaturen',
  notifications: 'Postfachbenachrichtigungen',
  globalNotifications: 'Alle Benachrichtigungen',
  aiScope: 'KI-Umfang',
  status: 'Kennzeichen',
  name: 'Name',
  color: 'Farbe',
  favorite: 'Favorit',
  ids: 'Reihenfolge',
  kind: 'Bereich',
  konto: 'Postfach',
  an: 'An',
  kopie: 'Kopie',
  betreff: 'Betreff',
  text: 'Inhalt',
  titel: 'Titel',
  teilnehmer: 'Teilnehmende',
  beginnMs: 'Beginn',
  endeMs: 'Ende',
  faelligMs: 'Fällig',
  kennung: 'Bezug',
  quelle: 'Quellnachricht',
  erledigt: 'Erledigt',
  ordner: 'Ordner',
  ort: 'Ort',
  ganztaegig: 'Ganztägig',
  serie: 'Wiederholung',
  gelesen: 'Gelesen',
  markiert: 'Markiert',
  kategorien: 'Kategorien',
  eltern: 'Übergeordneter Ordner',
  antwort: 'Antwort',
  kommentar: 'Kommentar',
  senden: 'Antwort senden',
  firma: 'Firma',
  adressen: 'E-Mail',
  telefone: 'Telefon',
  anschrift: 'Anschrift',
  art: 'Art',
  anhang: 'Anhang',
  pfad: 'Speicherort',
  dateiname: 'Dateiname',
};

export function feldName(schluessel: string): string {
  return Object.hasOwn(FELDNAMEN, schluessel) ? FELDNAMEN[schluessel] : schluessel;
}

export const TECHNISCHE_SCHLUESSEL = [
  'kennung', 'id', 'ids', 'ordner', 'quelle', 'antwortAuf', 'weiterleitungVon', 'anhang', 'anhaenge',
  'dokumentAnhaenge', 'removeAttachments', 'token', 'calendarId', 'folder', 'folderId', 'parent',
];

export function istAnmerkung(schluessel: string): boolean {
  return schluessel.startsWith('_kelvo');
}

/** The arguments listed as fields: no annotations, no technical keys. */
export function sichtbareFelder(argumente: Record<string, unknown>, ohne: string[] = []): [string, unknown][] {
  return Object.entries(argumente).filter(
    ([k]) => !istAnmerkung(k) && !TECHNISCHE_SCHLUESSEL.includes(k) && !ohne.includes(k),
  );
}

/** Technical details: the chosen keys that hold a text or a list, lists as JSON. */
export function technischeDetails(argumente: Record<string, unknown>, schluessel: [string, string][]): [string, string][] {
  const aus: [string, string][] = [];
  for (const [k, label] of schluessel) {
    const v = argumente[k];
    if (typeof v === 'string') aus.push([label, v]);
    else if (Array.isArray(v)) aus.push([label, JSON.stringify(v)]);
  }
  return aus;
}

const DATUM_ZEIT = new Intl.DateTimeFormat('de-DE', { day: '2-digit', month: '2-digit', year: 'numeric', hour: '2-digit', minute: '2-digit' });
const KOPFZEIT = new Intl.DateTimeFormat('de-DE', { day: '2-digit', month: '2-digit', hour: '2-digit', minute: '2-digit' });

export function kopfzeit(ms: number): string {
  return KOPFZEIT.format(new Date(ms));
}

export function feldwertText(schluessel: string, wert: unknown): string {
  if (schluessel.endsWith('Ms') && typeof wert === 'number' && Number.isFinite(wert)) return DATUM_ZEIT.format(new Date(wert));
  if (typeof wert === 'boolean') return wert ? 'Ja' : 'Nein';
  if (typeof wert === 'string') return wert;
  if (Array.isArray(wert) && wert.every((w) => typeof w === 'string')) return wert.join(', ');
  return JSON.stringify(wert) ?? '';
}

/** A text or a list of texts as a list, empty entries dropped. */
export function empfaenger(wert: unknown): string[] {
  const liste = Array.isArray(wert) ? wert : [wert];
  return liste.filter((w): w is string => typeof w === 'string').map((w) => w.trim()).filter(Boolean);
}

export function teilnehmerListe(wert: unknown): string[] {
  if (typeof wert === 'string') return wert.split(/[,;]/).map((t) => t.trim()).filter(Boolean);
  return empfaenger(wert);
}

// ---------------------------------------------------------- confirming

const MAILPOSTEN = ['mail.verschieben', 'mail.entfernen', 'mail.markieren', 'mail.kategorien'];

export function nichtLeer(v: unknown): boolean {
  return typeof v === 'string' ? v.trim() !== '' : v !== undefined && v !== null;
}

/** Whether the yes answer may be given: the affected item resolved, no reference error. */
export function bestaetigbar(a: Aktion, verbindung = false): boolean {
  if ((a.referenceErrors ?? []).length > 0) return false;
  const w = a.werkzeug;
  const braucht =
    (!verbindung && MAILPOSTEN.includes(w)) ||
    (!verbindung && /^(kalender|kontakte|aufgaben|notizen)\./.test(w) && nichtLeer(a.argumente.kennung)) ||
    w === 'mail.anhang_speichern';
  return !braucht || a.preview?.resolved === true;
}

/** The fingerprint of the card the panel shows for the approval a text names ("Freigabe 7: …"). */
export function kartenFingerabdruck(text: string, aktionen: readonly Aktion[]): string | undefined {
  const nummer = /(?:^|\s)freigabe\s+(\d+)\b/i.exec(text)?.[1];
  if (!nummer) return undefined;
  const a = aktionen.find((x) => x.id === Number(nummer) && x.status === 'freigabe');
  return typeof a?.fingerabdruck === 'string' ? a.fingerabdruck : undefined;
}

export interface Antworten {
  ja: string;
  jaKnopf: string;
  aendern: string;
  nein: string;
}

export function antworten(a: Pick<Aktion, 'id' | 'werkzeug'>): Antworten {
  const senden = a.werkzeug === 'mail.senden';
  return {
    ja: `Freigabe ${a.id}: Ja, bitte ${senden ? 'senden' : 'ausführen'}.`,
    jaKnopf: senden ? 'Ja, senden' : a.werkzeug === 'mail.verschieben' ? 'Ja, verschieben' : 'Ja, ausführen',
    aendern: `Freigabe ${a.id}: Bitte ändern – `,
    nein: `Freigabe ${a.id}: Nein, bitte nicht.`,
  };
}

function anzahl(v: unknown): number {
  return typeof v === 'number' && Number.isSafeInteger(v) && v >= 0 ? v : 0;
}

/** The note under the body that says how far the execution got. */
export function ausfuehrungsnotiz(a: Aktion): string[] {
  const e = a.ergebnis && typeof a.ergebnis === 'object' ? (a.ergebnis as Record<string, unknown>) : {};
  const beleg = e.receipt && typeof e.receipt === 'object' ? (e.receipt as Record<string, unknown>) : {};
  const art = beleg.kind;
  const aus: string[] = [];
  if (a.status === 'queued' || a.status === 'waiting_user') {
    aus.push(
      art === 'desktop'
        ? 'An die Oberfläche übergeben. Deine Auswahl beziehungsweise der tatsächliche Abschluss steht noch aus.'
        : art === 'office'
          ? 'An Euro-Office übergeben. Die Bestätigung aus dem geöffneten Dokument steht noch aus.'
          : art === 'mail'
            ? 'Im Postausgang eingereiht. Die Bestätigung des Anbieters steht noch aus.'
            : 'Die Ausführung ist eingereiht. Der tatsächliche Abschluss steht noch aus.',
    );
  }
  if (art === 'files' && e.counts && typeof e.counts === 'object') {
    const c = e.counts as Record<string, unknown>;
    aus.push(
      a.werkzeug === 'files.undo'
        ? `${anzahl(c.undone)} Dateiänderung(en) zurückgenommen; ${anzahl(c.completed)} noch nicht zurückgenommen.`
        : `${anzahl(c.completed)} von ${anzahl(c.total)} Dateien bestätigt bearbeitet; ${anzahl(c.pending)} noch offen.`,
    );
  }
  if (a.status === 'failed') aus.push('Der Arbeitsschritt wurde nicht erfolgreich bestätigt. Bitte prüfe den Fehler im Protokoll.');
  if (a.status === 'ausgang_pruefen' || a.status === 'ausgang_unbekannt') {
    aus.push('Das Ergebnis ist unklar. Kel meldet keinen Erfolg und führt die Aktion nicht automatisch erneut aus.');
  }
  if (a.status === 'cancelled') aus.push('Der Vorgang wurde abgebrochen.');
  return aus;
}

// ---------------------------------------------------------- formats

const EINE_STELLE = new Intl.NumberFormat('de-DE', { maximumFractionDigits: 1 });

export function groesseText(bytes: number, byteWort = 'Bytes'): string {
  if (bytes >= 1_048_576) return `${EINE_STELLE.format(bytes / 1_048_576)} MB`;
  if (bytes >= 1024) return `${Math.round(bytes / 1024)} KB`;
  return `${bytes} ${byteWort}`;
}

export function dauerText(ms: number): string {
  const minuten = Math.round(ms / 60_000);
  if (minuten < 60) return `${minuten} Min.`;
  if (minuten < 1440) return `${EINE_STELLE.format(minuten / 60)} Std.`;
  const tage = Math.round((minuten / 1440) * 10) / 10;
  return `${EINE_STELLE.format(tage)} ${tage === 1 ? 'Tag' : 'Tage'}`;
}

/** Initials of a name or address: first and last part, else the first two characters. */
export function kuerzel(text: string): string {
  const vorne = text.split('@')[0];
  const teile = vorne.split(/[\s._-]+/u).filter(Boolean);
  if (teile.length >= 2) return ([...teile[0]][0] + [...teile[teile.length - 1]][0]).toUpperCase();
  return [...(teile[0] ?? '')].slice(0, 2).join('').toUpperCase();
}

const LANG = new Intl.DateTimeFormat('de-DE', { weekday: 'long', day: 'numeric', month: 'long', year: 'numeric' });
const KURZ = new Intl.DateTimeFormat('de-DE', { day: '2-digit', month: '2-digit', year: 'numeric' });
const UHR = new Intl.DateTimeFormat('de-DE', { hour: '2-digit', minute: '2-digit' });

function gleicherTag(a: Date, b: Date): boolean {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}

function zahl(v: unknown): number | null {
  return typeof v === 'number' && Number.isFinite(v) ? v : null;
}

/** The time line of an event body. */
export function terminzeile(arg: Record<string, unknown>, aendern: boolean): string {
  const b = zahl(arg.beginnMs);
  const e = zahl(arg.endeMs);
  if (b === null) return aendern ? 'Zeitpunkt bleibt unverändert' : 'Zeitpunkt fehlt';
  const beginn = new Date(b);
  const ende = e !== null ? new Date(e) : null;
  if (arg.ganztaegig === true) {
    const zeile = `Ganztägig · ${LANG.format(beginn)}`;
    return ende && !gleicherTag(beginn, ende) && e! > b ? `${zeile} bis ${KURZ.format(ende)}` : zeile;
  }
  const dauer = ende && e! >= b ? ` · ${dauerText(e! - b)}` : '';
  if (ende && gleicherTag(beginn, ende)) return `${LANG.format(beginn)} · ${UHR.format(beginn)} – ${UHR.format(ende)} Uhr${dauer}`;
  const bis = ende ? `${KURZ.format(ende)}, ${UHR.format(ende)} Uhr` : 'offen';
  return `${KURZ.format(beginn)}, ${UHR.format(beginn)} – ${bis}${dauer}`;
}
