// Building blocks the mail views share: the disclosure block inside composed
// HTML, search words with their highlighting, and the short date.

// Quoted text is any blockquote or element marked as quote; nothing inside
// it is found, replaced or removed.
const ZITAT = 'blockquote, [data-kp-zitat]';
const HINWEIS = '[data-kel-mail-disclosure]';

export function ausserhalbZitat(e: Element): boolean {
  return !e.matches(ZITAT) && !e.parentElement?.closest(ZITAT);
}

/** The body of an HTML fragment, parsed in a document that loads nothing. */
export function htmlKoerper(html: string): HTMLElement {
  return new DOMParser().parseFromString(`<body>${html}</body>`, 'text/html').body;
}

function hinweisbloecke(k: HTMLElement): Element[] {
  return [...k.querySelectorAll(HINWEIS)].filter(ausserhalbZitat);
}

export function hasDisclosureBlock(html: string): boolean {
  return hinweisbloecke(htmlKoerper(html)).length > 0;
}

/** The new block in place of the first disclosure block outside quotes, the others removed. */
export function replaceDisclosureBlock(html: string, block: string): string {
  const k = htmlKoerper(html);
  const bloecke = hinweisbloecke(k);
  if (!bloecke.length) return html;
  const t = k.ownerDocument.createElement('template');
  t.innerHTML = block;
  bloecke[0].before(...t.content.childNodes);
  bloecke.forEach((b) => b.remove());
  return k.innerHTML;
}

/** The words of a query: lower-cased, split at everything but letters and digits, at least two characters. */
export function suchwoerter(frage: string): string[] {
  return frage.toLocaleLowerCase('de-DE').split(/[^\p{L}\p{N}]+/u).filter((w) => w.length >= 2);
}

export interface Textteil {
  text: string;
  treffer: boolean;
}

/** The text cut into marked and unmarked parts: longest first at equal start, no overlaps. */
export function hervorheben(text: string, woerter: readonly string[]): Textteil[] {
  const klein = text.toLocaleLowerCase('de-DE');
  const funde: [number, number][] = [];
  // Lower-casing can change the length (rare); then nothing is marked rather than the wrong letters.
  if (klein.length === text.length) {
    for (const w of woerter) {
      for (let i = klein.indexOf(w); i >= 0 && w; i = klein.indexOf(w, i + 1)) funde.push([i, i + w.length]);
    }
  }
  funde.sort((a, b) => a[0] - b[0] || b[1] - a[1]);
  const teile: Textteil[] = [];
  let pos = 0;
  for (const [von, bis] of funde) {
    if (von < pos) continue;
    if (von > pos) teile.push({ text: text.slice(pos, von), treffer: false });
    teile.push({ text: text.slice(von, bis), treffer: true });
    pos = bis;
  }
  if (pos < text.length) teile.push({ text: text.slice(pos), treffer: false });
  return teile;
}

const ZEIT = new Intl.DateTimeFormat('de-DE', { hour: '2-digit', minute: '2-digit' });
const TAG = new Intl.DateTimeFormat('de-DE', { day: '2-digit', month: '2-digit', year: '2-digit' });

/** HH:MM for today, else DD.MM.YY. */
export function kurzdatum(ms: number, jetzt = Date.now()): string {
  const d = new Date(ms);
  const h = new Date(jetzt);
  const heute = d.getFullYear() === h.getFullYear() && d.getMonth() === h.getMonth() && d.getDate() === h.getDate();
  return heute ? ZEIT.format(d) : TAG.format(d);
}

export interface Suchantwort {
  treffer: Suchtreffer[];
  gesamt?: number;
  bedeutung?: string;
  klage?: string;
  aufbauOffen?: number;
  bereich?: string;
}

export interface Suchtreffer {
  id: string;
  konto: string | null;
  ordner: string;
  ordnerName: string;
  subject: string;
  fromLabel: string;
  receivedAt: number;
  hatAnhang: boolean;
  gelesen: boolean;
  ausschnitt: string;
  quelle: 'volltext' | 'bedeutung';
}

/** The notes under search results, in order, with their kind. */
export function suchhinweise(a: Pick<Suchantwort, 'aufbauOffen' | 'klage' | 'bedeutung'>): { text: string; art: 'warn' | 'ai' }[] {
  const aus: { text: string; art: 'warn' | 'ai' }[] = [];
  const offen = Number(a.aufbauOffen ?? 0);
  if (offen > 0) {
    aus.push({
      text: `${offen.toLocaleString('de-DE')} ältere Nachrichten stehen noch nicht im Volltext — sie sind dort nicht auffindbar. Ob der Aufbau noch läuft, meldet der Kern hier nicht.`,
      art: 'warn',
    });
  }
  if (a.klage) aus.push({ text: a.klage, art: 'warn' });
  else if (a.bedeutung === 'unverfuegbar') aus.push({ text: 'Vektorsuche nicht verfügbar — gesucht wurde im Volltext.', art: 'warn' });
  else if (a.bedeutung === 'besetzt') aus.push({ text: 'Es läuft ein Abgleich; die Vektorsuche war so lange nicht zu fragen. Der Volltext steht.', art: 'warn' });
  else if (a.bedeutung === 'beigetragen') {
    aus.push({
      text: 'Unten stehen Treffer, die nur die Vektorsuche gefunden hat. Ob ein Einbettungsmodell dahintersteht, meldet der Kern nicht — bis er es tut, ist das keine Bedeutungssuche.',
      art: 'ai',
    });
  }
  return aus;
}
