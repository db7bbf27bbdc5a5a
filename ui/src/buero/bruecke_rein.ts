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

// ---- Paragraphs, pages and styles of text documents

export interface Absatzeigenschaften {
  ausrichtung?: 'left' | 'right' | 'center' | 'both';
  vorTwips?: number;
  nachTwips?: number;
  zeilenabstand?: number; // in 240ths, rule "auto"
}

function endlichZwischen(wert: unknown, von: number, bis: number): wert is number {
  return typeof wert === 'number' && Number.isFinite(wert) && wert >= von && wert <= bis;
}

export function absatzeigenschaften(a: Record<string, unknown>): Absatzeigenschaften {
  const e: Absatzeigenschaften = {};
  if (a.alignment !== undefined) {
    if (!['left', 'right', 'center', 'justify'].includes(a.alignment as string)) {
      throw new Error('Ungültige Absatzausrichtung.');
    }
    e.ausrichtung = a.alignment === 'justify' ? 'both' : (a.alignment as 'left' | 'right' | 'center');
  }
  for (const [feld, ziel] of [['spaceBeforePt', 'vorTwips'], ['spaceAfterPt', 'nachTwips']] as const) {
    if (a[feld] === undefined) continue;
    if (!endlichZwischen(a[feld], 0, 200)) throw new Error('Ungültiger Absatzabstand.');
    e[ziel] = Math.round((a[feld] as number) * 20);
  }
  if (a.lineSpacing !== undefined) {
    if (!endlichZwischen(a.lineSpacing, 0.5, 5)) throw new Error('Ungültiger Zeilenabstand.');
    e.zeilenabstand = Math.round((a.lineSpacing as number) * 240);
  }
  return e;
}

export interface Seitenmass {
  breite: number;
  hoehe: number;
  links: number;
  rechts: number;
  oben: number;
  unten: number;
}

// Millimetres of `page` over a section's twips; orientation follows the result.
export function seiteneinstellung(page: Record<string, unknown>, bisher: Seitenmass): Seitenmass & { hochformat: boolean } {
  const felder: [string, keyof Seitenmass][] = [
    ['widthMm', 'breite'],
    ['heightMm', 'hoehe'],
    ['leftMm', 'links'],
    ['rightMm', 'rechts'],
    ['topMm', 'oben'],
    ['bottomMm', 'unten'],
  ];
  const m = { ...bisher };
  for (const [feld, ziel] of felder) {
    if (page[feld] === undefined) continue;
    if (!endlichZwischen(page[feld], 0, 1000)) throw new Error('Ungültige Seiteneinstellung.');
    m[ziel] = Math.round(((page[feld] as number) * 1440) / 25.4);
  }
  if (m.breite <= 0 || m.hoehe <= 0) throw new Error('Die Seitengröße muss positiv sein.');
  if (m.links + m.rechts >= m.breite || m.oben + m.unten >= m.hoehe) {
    throw new Error('Die Seitenränder lassen keinen Textbereich frei.');
  }
  return { ...m, hochformat: m.hoehe >= m.breite };
}

export interface Stilvorgabe {
  name: string;
  art: 'paragraph' | 'run';
  fontFamily?: string;
  fontSize?: number;
  bold?: boolean;
  italic?: boolean;
  basedOn?: string;
  absatz: Absatzeigenschaften;
}

export function stilvorgaben(styles: unknown): Stilvorgabe[] {
  if (!Array.isArray(styles) || styles.length < 1 || styles.length > 500) {
    throw new Error('Formatvorlagen fehlen oder sind zu umfangreich.');
  }
  return styles.map((s) => {
    const v = (s ?? {}) as Record<string, unknown>;
    if (typeof v.name !== 'string' || v.name.length < 1 || v.name.length > 256 || !['paragraph', 'character', 'run'].includes(v.kind as string)) {
      throw new Error('Ungültige Formatvorlage.');
    }
    if (v.fontSize !== undefined && !endlichZwischen(v.fontSize, 1, 100)) throw new Error('Ungültige Schriftgröße.');
    const art = v.kind === 'paragraph' ? 'paragraph' : 'run';
    return {
      name: v.name,
      art,
      fontFamily: typeof v.fontFamily === 'string' ? v.fontFamily : undefined,
      fontSize: v.fontSize as number | undefined,
      bold: typeof v.bold === 'boolean' ? v.bold : undefined,
      italic: typeof v.italic === 'boolean' ? v.italic : undefined,
      basedOn: typeof v.basedOn === 'string' ? v.basedOn : undefined,
      absatz: art === 'paragraph' ? absatzeigenschaften(v) : {},
    };
  });
}

// One HTML paragraph per line, the text escaped; an empty line keeps its break.
export function ersatzHtml(text: string): string {
  const zeichen: Record<string, string> = { '&': '&amp;', '<': '&lt;', '>': '&gt;' };
  return text
    .split(/\r?\n/)
    .map((z) => (z === '' ? '<p><br></p>' : `<p>${z.replace(/[&<>]/g, (c) => zeichen[c])}</p>`))
    .join('');
}

// ---- Sheets, pivot data and charts

export function blattnamePruefen(name: unknown, vorhanden: string[]): string {
  if (typeof name !== 'string' || name.length < 1 || name.length > 31 || /[\\/*?:[\]]/.test(name)) {
    throw new Error('Ungültiger Name für das neue Tabellenblatt.');
  }
  const klein = name.toLowerCase();
  if (vorhanden.some((v) => v.toLowerCase() === klein)) {
    throw new Error('Das Zielblatt existiert bereits. Bitte einen neuen Namen wählen.');
  }
  return name;
}

// A sheet name as a reference takes it: in apostrophes, inner ones doubled.
export function blattZitiert(name: string): string {
  return `'${name.replace(/'/g, "''")}'`;
}

function zweistellig(n: number): string {
  return String(n).padStart(2, '0');
}

// The month of a date cell as YYYY-MM: a serial day number (1900 or 1904 system) or a
// written date in ISO or German form.
export function monatAusZelle(wert: unknown, text: string, datum1904: boolean): string {
  const zahl = typeof wert === 'number' ? wert : typeof wert === 'string' && /^\d+(\.\d+)?$/.test(wert.trim()) ? Number(wert) : null;
  if (zahl !== null) {
    if (!(zahl >= 1 && zahl < 2_958_466)) throw new Error('Ungültiges Datum in der Monatsspalte.');
    const anfang = datum1904 ? Date.UTC(1904, 0, 1) : Date.UTC(1899, 11, 30);
    const tag = new Date(anfang + Math.floor(zahl) * 86_400_000);
    return `${String(tag.getUTCFullYear()).padStart(4, '0')}-${zweistellig(tag.getUTCMonth() + 1)}`;
  }
  const quelle = typeof wert === 'string' && wert !== '' ? wert : text;
  const iso = /^(\d{4})-(\d{2})-(\d{2})(T.*)?$/.exec(quelle);
  const deutsch = /^(\d{1,2})\.(\d{1,2})\.(\d{4})$/.exec(quelle);
  const [jahr, monat, tag] = iso
    ? [Number(iso[1]), Number(iso[2]), Number(iso[3])]
    : deutsch
      ? [Number(deutsch[3]), Number(deutsch[2]), Number(deutsch[1])]
      : [0, 0, 0];
  if (monat < 1 || monat > 12 || tag < 1 || tag > 31) {
    throw new Error('Datum nicht eindeutig lesbar; die Monatsspalte zuerst bereinigen.');
  }
  return `${String(jahr).padStart(4, '0')}-${zweistellig(monat)}`;
}

export interface Pivotplan {
  ueberschriften: string[];
  kopie: unknown[][] | null; // the data with the month column, when one is asked for
}

export function pivotPlanen(
  werte: unknown[][],
  texte: unknown[][],
  a: Record<string, unknown>,
  datum1904: boolean,
): Pivotplan {
  const ueberschriften = (werte[0] ?? []).map((w) => String(w ?? '').trim());
  if (werte.length < 2 || ueberschriften.some((u) => u === '') || new Set(ueberschriften).size !== ueberschriften.length) {
    throw new Error('Pivot-Daten brauchen eindeutige Überschriften und mindestens eine Datenzeile.');
  }
  let kopie: unknown[][] | null = null;
  let felder = ueberschriften;
  if (a.monthField !== undefined) {
    const titel = typeof a.monthLabel === 'string' ? a.monthLabel : 'Monat';
    const spalte = ueberschriften.indexOf(String(a.monthField));
    if (spalte < 0 || ueberschriften.includes(titel)) {
      throw new Error('Die Datumsspalte fehlt oder die Monatsspalte existiert bereits.');
    }
    kopie = [[...ueberschriften, titel]];
    for (let z = 1; z < werte.length; z++) {
      kopie.push([...werte[z], monatAusZelle(werte[z][spalte], String(texte[z]?.[spalte] ?? ''), datum1904)]);
    }
    if (kopie.length * kopie[0].length > MAX_CELLS) throw new Error('Die Pivot-Datenkopie überschreitet 5000 Zellen.');
    felder = kopie[0] as string[];
  }
  const genannt = [...((a.rows as unknown[]) ?? []), ...((a.columns as unknown[]) ?? []), a.dataField];
  if (!Array.isArray(a.rows) || (a.columns !== undefined && !Array.isArray(a.columns)) || genannt.some((f) => typeof f !== 'string' || !felder.includes(f))) {
    throw new Error('Ein Pivot-Feld fehlt in den gelesenen Überschriften.');
  }
  return { ueberschriften: felder, kopie };
}

// The data-copy sheet of a pivot: the target cut to 23 characters, "_Daten", at most 31.
export function datenblattName(ziel: string): string {
  return (ziel.slice(0, 23) + '_Daten').slice(0, 31);
}

export const DIAGRAMMTYPEN: Record<string, string> = { bar: 'bar', line: 'lineNormal', pie: 'pie' };

// Every member "externalData", at any depth, goes: the copy keeps its cached values only.
export function ohneExterneDaten(wert: unknown): unknown {
  if (Array.isArray(wert)) return wert.map(ohneExterneDaten);
  if (wert && typeof wert === 'object') {
    const aus: Record<string, unknown> = {};
    for (const [k, v] of Object.entries(wert)) if (k !== 'externalData') aus[k] = ohneExterneDaten(v);
    return aus;
  }
  return wert;
}

export const MAX_DIAGRAMM = 1_000_000;

// A confirmed chart copy: text of at most 1,000,000 characters of type chartSpace.
export function diagrammkopieLesen(transfer: unknown): Record<string, unknown> {
  if (typeof transfer !== 'string' || transfer.length > MAX_DIAGRAMM) throw new Error('Die bestätigte Diagrammkopie fehlt.');
  let daten: unknown;
  try {
    daten = JSON.parse(transfer);
  } catch {
    daten = null;
  }
  if (!daten || typeof daten !== 'object' || (daten as Record<string, unknown>).type !== 'chartSpace') {
    throw new Error('Ungültige Diagrammkopie.');
  }
  return daten as Record<string, unknown>;
}

// Millimetres to EMU in steps of 36,000, within the bounds a page takes.
export function diagrammgroesse(a: Record<string, unknown>): { breite: number; hoehe: number } {
  const breite = (a.widthMm === undefined ? 160 : a.widthMm) as number;
  const hoehe = (a.heightMm === undefined ? 100 : a.heightMm) as number;
  const b = typeof breite === 'number' ? Math.round(breite * 36_000) : NaN;
  const h = typeof hoehe === 'number' ? Math.round(hoehe * 36_000) : NaN;
  if (!(b >= 720_000 && b <= 14_400_000 && h >= 720_000 && h <= 10_800_000)) throw new Error('Ungültige Diagrammgröße.');
  return { breite: b, hoehe: h };
}

// ---- Slides

export interface Folienplan {
  operation: 'add' | 'duplicate' | 'move' | 'delete';
  folie: number | null;
  position: number | null;
}

export function folienaktionPlanen(a: Record<string, unknown>, anzahl: number): Folienplan {
  const operation = a.operation as Folienplan['operation'];
  if (!['add', 'duplicate', 'move', 'delete'].includes(operation)) throw new Error('Unbekannte Folienaktion.');
  const position = a.position === undefined ? anzahl : a.position;
  let folie: number | null = null;
  if (operation !== 'add') {
    if (!Number.isInteger(a.slideIndex) || (a.slideIndex as number) < 0 || (a.slideIndex as number) >= anzahl) {
      throw new Error('Die Foliennummer muss aus der gelesenen Präsentation stammen.');
    }
    folie = a.slideIndex as number;
  }
  if (operation === 'delete') {
    if (anzahl <= 1) throw new Error('Die letzte Folie kann nicht entfernt werden.');
    return { operation, folie, position: null };
  }
  const grenze = operation === 'move' ? anzahl - 1 : anzahl;
  if (!Number.isInteger(position) || (position as number) < 0 || (position as number) > grenze) {
    throw new Error('Ungültige Zielposition.');
  }
  return { operation, folie, position: position as number };
}

// ---- PDF export

export const SCHRIFTMASKE = [0xa0, 0x66, 0xd6, 0x20, 0x14, 0x96, 0x4d, 0x0a, 0x88, 0x8c, 0x52, 0xa2, 0xf7, 0x4b, 0x2c, 0x3f];

export function schriftkennungPruefen(id: unknown): string {
  if (typeof id !== 'string' || id === '' || !/^[A-Za-z0-9/_-]+$/.test(id) || id.includes('..')) {
    throw new Error('Ungültige lokale Schriftkennung.');
  }
  return id;
}

// The first 32 bytes XORed with the mask; twice gives the bytes back.
export function maskeUmkehren(bytes: Uint8Array, maske: number[] = SCHRIFTMASKE): Uint8Array {
  const aus = new Uint8Array(bytes);
  for (let i = 0; i < Math.min(32, aus.length); i++) aus[i] ^= maske[i % 16];
  return aus;
}

export const PDF_AUFTRAG =
  '<?xml version="1.0" encoding="UTF-8"?>' +
  '<TaskQueueDataConvert xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xmlns:xsd="http://www.w3.org/2001/XMLSchema">' +
  '<m_sFontDir>/working/kel-fonts/</m_sFontDir>' +
  '<m_sThemeDir>/working/themes</m_sThemeDir>' +
  '<m_sFileFrom>/working/kel-office.bin</m_sFileFrom>' +
  '<m_sFileTo>/working/kel-office.pdf</m_sFileTo>' +
  '<m_nFormatFrom>8196</m_nFormatFrom>' +
  '<m_nFormatTo>513</m_nFormatTo>' +
  '<m_bIsNoBase64>false</m_bIsNoBase64>' +
  '</TaskQueueDataConvert>';
