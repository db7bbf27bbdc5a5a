// The rules of the file browser: crumbs of a path, the texts of sizes and times, the order of
// entries, icons and which files get a thumbnail.

export type Ort = { name: string; pfad: string; laufwerk: boolean };
export type Eintrag = { name: string; pfad: string; ordner: boolean; groesse?: number | null; geaendert?: number | null; zeigbar: boolean };
export type Ordnerinhalt = { pfad: string; name?: string; aufwaerts?: string | null; eintraege: Eintrag[]; gekuerzt: boolean };
export type Ordnung = 'az' | 'za' | 'neu';

export const ORDNUNGEN: [Ordnung, string][] = [['az', 'Name A–Z'], ['za', 'Name Z–A'], ['neu', 'Zuletzt geändert']];
/** No thumbnail is made of a larger file. */
export const VORSCHAU_GRENZE = 8_388_608;

/** The place opened when no folder is stored: the first that is not a drive, else the first. */
export function startort(orte: readonly Ort[]): Ort | undefined {
  return orte.find((o) => !o.laufwerk) ?? orte[0];
}

/**
 * The crumbs of a path, split at "\" and "/" with empty parts dropped, each with the path up to
 * it: an absolute path's first crumb is "/" and opens the root; a drive's first crumb opens it
 * with its trailing "\".
 */
export function brotkrumen(pfad: string): { name: string; pfad: string }[] {
  const teile = pfad.split(/[\\/]/).filter((t) => t !== '');
  const krumen: { name: string; pfad: string }[] = [];
  if (pfad.startsWith('/')) {
    krumen.push({ name: '/', pfad: '/' });
    teile.forEach((t, i) => krumen.push({ name: t, pfad: '/' + teile.slice(0, i + 1).join('/') }));
    return krumen;
  }
  const trenner = pfad.includes('\\') || /^[A-Za-z]:$/.test(teile[0] ?? '') ? '\\' : '/';
  teile.forEach((t, i) => krumen.push({ name: t, pfad: i === 0 && trenner === '\\' ? `${t}\\` : teile.slice(0, i + 1).join(trenner) }));
  return krumen;
}

/** "{n} B", "{n} KB", and MB with one decimal below 10 MB, written with a point ("3.4 MB"). */
export function groessenText(bytes?: number | null): string {
  if (bytes === null || bytes === undefined || !Number.isFinite(bytes)) return '';
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1_048_576) return `${Math.round(bytes / 1024)} KB`;
  if (bytes < 10_485_760) return `${(bytes / 1_048_576).toFixed(1)} MB`;
  return `${Math.round(bytes / 1_048_576)} MB`;
}

const zwei = (n: number) => String(n).padStart(2, '0');
/** Today "HH:MM", else dd.mm.yyyy; nothing without a time. */
export function zeitText(ms?: number | null, jetzt: Date = new Date()): string {
  if (ms === null || ms === undefined || !Number.isFinite(ms)) return '';
  const d = new Date(ms);
  const heute = d.getDate() === jetzt.getDate() && d.getMonth() === jetzt.getMonth() && d.getFullYear() === jetzt.getFullYear();
  if (heute) return `${zwei(d.getHours())}:${zwei(d.getMinutes())}`;
  return `${zwei(d.getDate())}.${zwei(d.getMonth() + 1)}.${d.getFullYear()}`;
}

const sammlung = new Intl.Collator('de', { sensitivity: 'base', numeric: true });

const istZiffer = (c: number) => c >= 48 && c <= 57;

/**
 * For names of printable ASCII alone the collation is a table: each character one weight, case
 * ignored, a run of digits by its value without leading zeros. The table is taken from the
 * collation itself (the digits as one group), and a few probes of its rules must hold, else every
 * name goes to the collation. A list of 5,000 such names then orders without 5,000 calls into it.
 */
const ASCII_RANG: Int32Array | null = (() => {
  const zeichen = Array.from({ length: 95 }, (_, i) => String.fromCharCode(32 + i)).filter((z) => z < '1' || z > '9');
  const geordnet = zeichen.sort(sammlung.compare);
  const rang = new Int32Array(95);
  let r = 0;
  geordnet.forEach((z, k) => {
    if (k > 0 && sammlung.compare(geordnet[k - 1], z) !== 0) r++;
    rang[z.charCodeAt(0) - 32] = r;
  });
  for (let c = 49; c <= 57; c++) rang[c - 32] = rang[48 - 32];
  const proben: [string, string, number][] = [
    ['a01', 'a1', 0], ['x2', 'x10', -1], ['a 1', 'a1', -1], ['a-1', 'a1', -1], ['a0', 'a', 1], ['B', 'b', 0], ['a_', 'a.', -1], ['007', '7', 0], ['z', '9', 1],
  ];
  return proben.every(([a, b, v]) => Math.sign(sammlung.compare(a, b)) === v) ? rang : null;
})();

function ascii(name: string): boolean {
  if (!ASCII_RANG || name.length > 200) return false;
  for (let i = 0; i < name.length; i++) {
    const c = name.charCodeAt(i);
    if (c < 32 || c > 126) return false;
  }
  return true;
}

/** The collation's order of two names that `ascii` admits. */
function asciiVergleich(rang: Int32Array, a: string, b: string): number {
  let i = 0;
  let j = 0;
  while (i < a.length && j < b.length) {
    const x = a.charCodeAt(i);
    const y = b.charCodeAt(j);
    if (istZiffer(x) && istZiffer(y)) {
      let p = i;
      let q = j;
      while (i < a.length && istZiffer(a.charCodeAt(i))) i++;
      while (j < b.length && istZiffer(b.charCodeAt(j))) j++;
      while (p < i - 1 && a.charCodeAt(p) === 48) p++;
      while (q < j - 1 && b.charCodeAt(q) === 48) q++;
      if (i - p !== j - q) return i - p < j - q ? -1 : 1;
      for (; p < i; p++, q++) if (a.charCodeAt(p) !== b.charCodeAt(q)) return a.charCodeAt(p) < b.charCodeAt(q) ? -1 : 1;
      continue;
    }
    if (rang[x - 32] !== rang[y - 32]) return rang[x - 32] < rang[y - 32] ? -1 : 1;
    i++;
    j++;
  }
  const restA = a.length - i;
  const restB = b.length - j;
  return restA === restB ? 0 : restA < restB ? -1 : 1;
}

/** The collation's order of two entries' names. */
function namensvergleich(a: Sortierposten, b: Sortierposten): number {
  return ASCII_RANG && a.ascii && b.ascii ? asciiVergleich(ASCII_RANG, a.e.name, b.e.name) : sammlung.compare(a.e.name, b.e.name);
}

/**
 * A key whose plain string order is close to the collation's: lower case, without accents, "ß"
 * as "ss", each run of digits by its value (length first). It only arranges the list so that the
 * collating sort after it has little left to do; it never decides the order.
 */
function naeherung(name: string): string {
  let k = name.toLowerCase();
  if (/[^\x00-\x7f]/.test(k)) k = k.normalize('NFD').replace(/\p{M}/gu, '').replace(/ß/g, 'ss');
  let aus = '';
  let i = 0;
  while (i < k.length) {
    const anfang = i;
    if (!istZiffer(k.charCodeAt(i))) {
      while (i < k.length && !istZiffer(k.charCodeAt(i))) i++;
      aus += k.slice(anfang, i);
      continue;
    }
    while (i < k.length && istZiffer(k.charCodeAt(i))) i++;
    let wert = anfang;
    while (wert < i - 1 && k.charCodeAt(wert) === 48) wert++;
    aus += String.fromCharCode(48 + Math.min(i - wert, 60)) + k.slice(wert, i);
  }
  return aus;
}

type Sortierposten = { e: Eintrag; i: number; k: string; ascii: boolean };
type Vergleich = (a: Sortierposten, b: Sortierposten) => number;

/** Whether an entry's name holds the filter, case ignored. */
function filterPruefer(filter: string): (e: Eintrag) => boolean {
  const f = filter.trim().toLowerCase();
  return f ? (e) => e.name.toLowerCase().includes(f) : () => true;
}

function gefiltert(eintraege: readonly Eintrag[], filter: string): Sortierposten[] {
  const passt = filterPruefer(filter);
  const posten: Sortierposten[] = [];
  for (const e of eintraege) if (passt(e)) posten.push({ e, i: posten.length, k: naeherung(e.name), ascii: ascii(e.name) });
  return posten;
}

// Folders first, by time for "neu"; ties keep the listing's order: with the position as the last
// key every order is total, so the result does not depend on the order the sort receives.
function vorn(ordnung: Ordnung): Vergleich {
  return (a, b) => {
    if (a.e.ordner !== b.e.ordner) return a.e.ordner ? -1 : 1;
    return ordnung === 'neu' ? (b.e.geaendert ?? -1) - (a.e.geaendert ?? -1) : 0;
  };
}

function ordnungsvergleich(ordnung: Ordnung): Vergleich {
  const richtung = ordnung === 'za' ? -1 : 1;
  const v = vorn(ordnung);
  return (a, b) => v(a, b) || richtung * namensvergleich(a, b) || a.i - b.i;
}

/** The entries whose name holds the filter, folders first, then in the chosen order. */
export function eintraegeZeigen(eintraege: readonly Eintrag[], filter: string, ordnung: Ordnung): Eintrag[] {
  const richtung = ordnung === 'za' ? -1 : 1;
  const posten = gefiltert(eintraege, filter);
  const v = vorn(ordnung);
  // Collating 5,000 names takes tens of milliseconds at n·log n comparisons; sorted first by the
  // cheap key, the collating sort finds long runs and compares about once per entry.
  posten.sort((a, b) => v(a, b) || (a.k < b.k ? -richtung : a.k > b.k ? richtung : a.i - b.i));
  posten.sort(ordnungsvergleich(ordnung));
  return posten.map((p) => p.e);
}

/**
 * The first `n` entries of `eintraegeZeigen`'s order and how many pass the filter: one pass that
 * keeps the best `n`, for the rows of a first paint before the whole list is sorted.
 */
export function ersteEintraege(eintraege: readonly Eintrag[], filter: string, ordnung: Ordnung, n: number): { erste: Eintrag[]; anzahl: number } {
  const passt = filterPruefer(filter);
  const vergleich = ordnungsvergleich(ordnung);
  const beste: Sortierposten[] = [];
  // One entry at a time in a reused record: only those that make the first `n` are kept.
  const kandidat: Sortierposten = { e: eintraege[0], i: 0, k: '', ascii: false };
  let anzahl = 0;
  for (const e of eintraege) {
    if (!passt(e)) continue;
    kandidat.e = e;
    kandidat.i = anzahl++;
    kandidat.ascii = ascii(e.name);
    if (beste.length === n && (n === 0 || vergleich(kandidat, beste[n - 1]) > 0)) continue;
    const p = { ...kandidat };
    let unten = 0;
    let oben = beste.length;
    while (unten < oben) {
      const mitte = (unten + oben) >> 1;
      if (vergleich(beste[mitte], p) < 0) unten = mitte + 1;
      else oben = mitte;
    }
    beste.splice(unten, 0, p);
    if (beste.length > n) beste.pop();
  }
  return { erste: beste.map((p) => p.e), anzahl };
}

function endung(name: string): string {
  const n = name.toLowerCase();
  const p = n.lastIndexOf('.');
  return p < 0 ? '' : n.slice(p);
}

const SYMBOLE: [string[], string][] = [
  [['.eml'], 'envelope-simple'], [['.docx', '.docm'], 'file-doc'], [['.xlsx', '.xlsm', '.csv'], 'file-xls'], [['.pdf'], 'file-pdf'],
  [['.png', '.jpg', '.jpeg', '.gif', '.bmp', '.webp'], 'file-image'], [['.zip', '.7z', '.rar'], 'file-zip'],
];
export function eintragSymbol(e: Pick<Eintrag, 'name' | 'ordner'>): string {
  if (e.ordner) return 'folder-simple';
  const x = endung(e.name);
  return SYMBOLE.find(([liste]) => liste.includes(x))?.[1] ?? 'file';
}

/** The thumbnail a file may get by its name. */
export function vorschauArt(name: string): 'bild' | 'pdf' | null {
  const x = endung(name);
  if (['.png', '.jpg', '.jpeg', '.gif', '.webp', '.bmp'].includes(x)) return 'bild';
  return x === '.pdf' ? 'pdf' : null;
}

export function anzahlText(n: number): string {
  return n === 1 ? '1 Eintrag' : `${n} Einträge`;
}

/** The folder's last path part, for the empty state. */
export function letzterTeil(pfad: string): string {
  const k = brotkrumen(pfad);
  return k.length ? k[k.length - 1].name : '';
}
