// Small shared pieces of the client: combined keys, search-hit markers and
// the mail records of the mail views.

export const KONTO_TRENNER = '\u0001';
export const POSTAUSGANG_WAHL = '\u0002postausgang';
export const TREFFER_AUF = '\u000e';
export const TREFFER_ZU = '\u000f';
export const NUR_AUF_KLICK = 'Für dieses Postfach rechnet der Assistent nur auf Klick';

export const ANSCHRIFT_LEER = { art: 'geschaeftlich', strasse: '', plz: '', ort: '', region: '', land: '' };
export function anschriftLeer(a: Partial<typeof ANSCHRIFT_LEER> | null | undefined): boolean {
  if (!a) return true;
  return (['strasse', 'plz', 'ort', 'region', 'land'] as const).every((k) => String(a[k] ?? '').trim() === '');
}

export function kombinierterSchluessel(konto: string, id: string): string {
  return `${konto}${KONTO_TRENNER}${id}`;
}

export function zerlegeOrdner(schluessel: string): { konto?: string; id: string } {
  const i = schluessel.indexOf(KONTO_TRENNER);
  if (i < 0) return { id: schluessel };
  return { konto: schluessel.slice(0, i), id: schluessel.slice(i + 1) };
}

export interface Ausschnittteil {
  text: string;
  treffer: boolean;
}

export function ausschnittTeile(text: string): Ausschnittteil[] {
  const teile: Ausschnittteil[] = [];
  let rest = text;
  for (;;) {
    const auf = rest.indexOf(TREFFER_AUF);
    if (auf < 0) {
      if (rest) teile.push({ text: rest, treffer: false });
      return teile;
    }
    if (auf > 0) teile.push({ text: rest.slice(0, auf), treffer: false });
    const nach = rest.slice(auf + 1);
    const zu = nach.indexOf(TREFFER_ZU);
    if (zu < 0) {
      if (nach) teile.push({ text: nach, treffer: false });
      return teile;
    }
    teile.push({ text: nach.slice(0, zu), treffer: true });
    rest = nach.slice(zu + 1);
  }
}

export function ohneMarken(text: string): string {
  return text.split(TREFFER_AUF).join('').split(TREFFER_ZU).join('');
}

/** Size of a file for lists: B, KB rounded, MB with one decimal place. */
export function groesseText(bytes: number | null | undefined): string {
  if (!bytes) return '';
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1048576) return `${Math.round(bytes / 1024)} KB`;
  return `${(bytes / 1048576).toFixed(1).replace('.', ',')} MB`;
}

export interface Anlass {
  art?: unknown;
  start?: unknown;
  ende?: unknown;
  ort?: unknown;
  einladung?: unknown;
  zusage?: unknown;
  beantwortbar: boolean;
}

export function anlassAus(a: Record<string, unknown> | null | undefined): Anlass | undefined {
  if (!a) return undefined;
  const aus: Anlass = { beantwortbar: a.beantwortbar === true };
  for (const k of ['art', 'start', 'ende', 'ort', 'einladung', 'zusage'] as const) {
    if (a[k] !== undefined && a[k] !== null) aus[k] = a[k];
  }
  return aus;
}

export function initialen(name: string): string {
  const woerter = name.trim().split(/\s+/).filter(Boolean);
  if (woerter.length === 0) return '?';
  if (woerter.length === 1) return woerter[0].slice(0, 2).toUpperCase();
  return (woerter[0][0] + woerter[woerter.length - 1][0]).toUpperCase();
}

const ZEIT = new Intl.DateTimeFormat('de-DE', { hour: '2-digit', minute: '2-digit' });
const DATUM = new Intl.DateTimeFormat('de-DE', { dateStyle: 'long', timeStyle: 'short' });
const AKZENTE = ['var(--ac)', 'var(--ai)', 'var(--good)', 'var(--warn)', 'var(--bad)'];
const ANTWORTEN = new Set(['geantwortet', 'allen', 'weitergeleitet']);

function akzent(text: string): string {
  let h = 0;
  for (const c of text) h = (h * 31 + c.charCodeAt(0)) >>> 0;
  return AKZENTE[h % AKZENTE.length];
}

const LEERER_ASSISTENT = {
  prio: '—',
  bullets: ['Der Assistent ist noch nicht angebunden.'],
  drafts: [], tasks: [], meetTitle: '', meetNote: '', slots: [], ctxStats: [], threads: [], ctxNote: '', trans: '',
};

export interface Mail {
  id: string;
  html?: string;
  initials: string;
  name: string;
  email: string;
  an?: string;
  to: 'dir';
  subject: string;
  preview: string;
  time: string;
  date: string;
  ts: number;
  unread: boolean;
  starred: boolean;
  herkunft: string;
  accent: string;
  body: string[];
  attach: { id: string; name: string; size: string }[];
  anhang: boolean;
  antwort?: string;
  anlass?: Anlass;
  kategorien: string[];
  anListe?: unknown[];
  ccListe?: unknown[];
  ai: typeof LEERER_ASSISTENT;
}

type Datensatz = Record<string, any>;

export function toMail(m: Datensatz, absaetze?: string[], html?: string): Mail {
  const name = String(m.fromLabel || m.fromEmail || '');
  const ts = Number(m.receivedAt ?? 0);
  const mail: Mail = {
    id: String(m.id),
    initials: initialen(name),
    name,
    email: String(m.fromEmail ?? ''),
    to: 'dir',
    subject: String(m.subject ?? ''),
    preview: String(m.preview ?? ''),
    time: ZEIT.format(ts),
    date: DATUM.format(ts),
    ts,
    unread: !m.isRead,
    starred: !!m.isFlagged,
    herkunft: String(m.folder ?? ''),
    accent: akzent(name),
    body: absaetze && absaetze.length ? absaetze : [String(m.preview ?? '')],
    attach: Array.isArray(m.attachments)
      ? m.attachments.map((a: Datensatz) => ({ id: String(a.id), name: String(a.name), size: groesseText(a.size ?? a.groesse) }))
      : [],
    anhang: !!m.hasAttachments,
    anlass: anlassAus(m.anlass),
    kategorien: Array.isArray(m.kategorien) ? m.kategorien : [],
    ai: LEERER_ASSISTENT,
  };
  if (html !== undefined) mail.html = html;
  if (m.an) mail.an = String(m.an);
  if (ANTWORTEN.has(m.antwort)) mail.antwort = m.antwort;
  if (Array.isArray(m.anListe)) mail.anListe = m.anListe;
  if (Array.isArray(m.ccListe)) mail.ccListe = m.ccListe;
  return mail;
}

export function trefferZuMail(t: Datensatz): Mail {
  const id = t.konto ? kombinierterSchluessel(String(t.konto), String(t.id)) : String(t.id);
  // Hits name read state, attachments and folder in their own words.
  const mail = toMail({
    ...t, id, fromEmail: '', isFlagged: false, preview: ohneMarken(String(t.excerpt ?? t.ausschnitt ?? '')),
    isRead: t.isRead ?? t.gelesen, hasAttachments: t.hasAttachments ?? t.hatAnhang, folder: t.folder ?? t.ordner,
  });
  mail.email = '';
  mail.body = [];
  mail.attach = [];
  return mail;
}
