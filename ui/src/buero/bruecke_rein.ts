// The pure parts of the office bridge: cell ranges in A1 form, the revision
// fingerprint, safe cell values, CSV and the table of completed results.
// Nothing here touches the editor or the page.

export const MAX_CELLS = 5000;
export const MAX_TEXT = 100_000;
export const MAX_ERGEBNISSE = 128;
export const MAX_QUELLE = 85 * 1024 * 1024;

export type Art = 'Word' | 'Cell' | 'Slide';

export function artAusName(name: string): Art | null {
  const punkt = name.lastIndexOf('.');
  const endung = punkt < 0 ? '' : name.slice(punkt + 1).toLowerCase();
  if (endung === 'docx') return 'Word';
  if (endung === 'xlsx') return 'Cell';
  if (endung === 'pptx') return 'Slide';
  return null;
}

export function endungAusName(name: string): string {
  const punkt = name.lastIndexOf('.');
  return punkt < 0 ? '' : name.slice(punkt + 1).toLowerCase();
}

export interface Bereich {
  ersteZeile: number;
  ersteSpalte: number;
  letzteZeile: number;
  letzteSpalte: number;
  zeilen: number;
  spalten: number;
}

const ZELLE = /^\$?([A-Za-z]{1,3})\$?([1-9][0-9]{0,6})$/;

export function spaltennummer(buchstaben: string): number {
  let n = 0;
  for (const c of buchstaben.toUpperCase()) n = n * 26 + (c.charCodeAt(0) - 64);
  return n;
}

export function spaltenname(n: number): string {
  let text = '';
  while (n > 0) {
    const rest = (n - 1) % 26;
    text = String.fromCharCode(65 + rest) + text;
    n = Math.floor((n - 1) / 26);
  }
  return text;
}

export function zelladresse(zeile: number, spalte: number): string {
  return spaltenname(spalte) + String(zeile);
}

// A range such as A1:D20 or $B$2, checked against the sheet's bounds and the cell limit.
export function bereichLesen(adresse: unknown): Bereich {
  const teile = typeof adresse === 'string' ? adresse.split(':') : [];
  const zellen = teile.length >= 1 && teile.length <= 2 ? teile.map((t) => ZELLE.exec(t)) : [];
  if (zellen.length === 0 || zellen.some((z) => z === null)) {
    throw new Error('Ein konkreter Zellbereich wie A1:D20 ist erforderlich.');
  }
  const [a, b = a] = zellen as RegExpExecArray[];
  const ersteSpalte = spaltennummer(a[1]);
  const ersteZeile = Number(a[2]);
  const letzteSpalte = spaltennummer(b[1]);
  const letzteZeile = Number(b[2]);
  if (ersteZeile > letzteZeile || ersteSpalte > letzteSpalte || letzteZeile > 1_048_576 || letzteSpalte > 16_384) {
    throw new Error('Ungültiger Zellbereich.');
  }
  const zeilen = letzteZeile - ersteZeile + 1;
  const spalten = letzteSpalte - ersteSpalte + 1;
  if (zeilen * spalten > MAX_CELLS) throw new Error('Bitte einen Bereich mit höchstens 5000 Zellen wählen.');
  return { ersteZeile, ersteSpalte, letzteZeile, letzteSpalte, zeilen, spalten };
}

// length-hash1-hash2 over the UTF-16 code units: FNV-1a and a Bernstein hash with XOR.
export function fingerabdruck(quelle: string): string {
  let h1 = 2166136261;
  let h2 = 5381;
  for (let i = 0; i < quelle.length; i++) {
    const c = quelle.charCodeAt(i);
    h1 = Math.imul(h1 ^ c, 16777619) >>> 0;
    h2 = (Math.imul(h2, 33) ^ c) >>> 0;
  }
  return `${quelle.length}-${h1.toString(16)}-${h2.toString(16)}`;
}

const AUSFUEHREND = /(?:^|[^A-Za-z0-9_])(?:WEBSERVICE|RTD|DDE|CALL|REGISTER\.ID|EXEC)\s*\(/i;
const FREMDE_MAPPE = /\[[^\]]*\]/;

// A value as it may be written into a cell; formulas only with permission
// and never ones that reach outside the workbook.
export function sichererZellwert(wert: unknown, formeln: boolean): string | number | boolean {
  if (wert === null || wert === undefined) return '';
  if (typeof wert === 'number' || typeof wert === 'boolean') return wert;
  if (typeof wert !== 'string') throw new Error('Zellwerte müssen Text, Zahlen oder Wahrheitswerte sein.');
  if (wert.length > 32_767) throw new Error('Ein Zellwert ist zu lang.');
  if (!wert.startsWith('=')) return wert;
  if (!formeln) return `'${wert}`;
  if (AUSFUEHREND.test(wert) || FREMDE_MAPPE.test(wert)) {
    throw new Error('Externe oder ausführende Formelverweise werden nicht übernommen.');
  }
  return wert;
}

// Every value quoted, ";" between fields, CR LF between rows, a byte-order mark in front.
export function csvText(werte: unknown[][]): string {
  const zeilen = werte.map((zeile) =>
    zeile.map((w) => `"${(w === null || w === undefined ? '' : String(w)).replace(/"/g, '""')}"`).join(';'),
  );
  return '\uFEFF' + zeilen.join('\r\n');
}

// A single value, a flat list or a matrix as rows of the range's shape.
export function alsMatrix(wert: unknown, zeilen: number): unknown[][] {
  if (!Array.isArray(wert)) return [[wert]];
  if (wert.every((z) => Array.isArray(z))) return wert as unknown[][];
  return zeilen === 1 ? [wert] : wert.map((w) => [w]);
}

// The completed results by request id, the oldest dropped after 128.
export class Ergebnistabelle<T> {
  private readonly eintraege = new Map<number, T>();

  hat(id: number): boolean {
    return this.eintraege.has(id);
  }
  holen(id: number): T | undefined {
    return this.eintraege.get(id);
  }
  ablegen(id: number, ergebnis: T): void {
    this.eintraege.delete(id);
    this.eintraege.set(id, ergebnis);
    while (this.eintraege.size > MAX_ERGEBNISSE) {
      const aeltester = this.eintraege.keys().next().value as number;
      this.eintraege.delete(aeltester);
    }
  }
  get groesse(): number {
    return this.eintraege.size;
  }
}

export type Bereinigung = 'trim' | 'remove_empty_rows' | 'deduplicate';

// The rows a cleaning keeps, written back from the top; the rest of the range
// becomes empty rows. `zellen` holds what each cell keeps (its formula, else
// its safe value), `werte` the values read, for the comparisons.
export function bereinigen(
  zellen: unknown[][],
  werte: unknown[][],
  operation: unknown,
  optionen: { spalten?: unknown; kopf?: unknown },
): unknown[][] {
  const breite = zellen[0]?.length ?? 0;
  const leer = () => Array.from({ length: breite }, () => '');
  if (operation === 'trim') {
    return zellen.map((z) => z.map((w) => (typeof w === 'string' && !w.startsWith('=') ? w.trim() : w)));
  }
  const kopf = optionen.kopf !== false;
  let vergleich: number[] = Array.from({ length: breite }, (_, i) => i);
  if (optionen.spalten !== undefined) {
    const liste = Array.isArray(optionen.spalten) ? optionen.spalten : [optionen.spalten];
    if (liste.some((i) => !Number.isInteger(i) || (i as number) < 0 || (i as number) >= breite)) {
      throw new Error('Eine Vergleichsspalte liegt außerhalb des Bereichs.');
    }
    vergleich = liste as number[];
  }
  const behalten: unknown[][] = [];
  const gesehen = new Set<string>();
  zellen.forEach((zeile, i) => {
    if (kopf && i === 0) {
      behalten.push(zeile);
      return;
    }
    if (operation === 'remove_empty_rows') {
      if (werte[i].some((w) => w !== null && w !== undefined && String(w).trim() !== '')) behalten.push(zeile);
    } else if (operation === 'deduplicate') {
      const merkmal = JSON.stringify(vergleich.map((s) => werte[i][s] ?? ''));
      if (!gesehen.has(merkmal)) {
        gesehen.add(merkmal);
        behalten.push(zeile);
      }
    } else {
      throw new Error('Unbekannte Bereinigung.');
    }
  });
  while (behalten.length < zellen.length) behalten.push(leer());
  return behalten;
}
