// The office bridge inside the editor package's page: it answers the editor
// window's requests with a fixed set of operations on the editor, each tied
// to the revision the co-worker read, and sends saved and exported bytes to
// the scheme host. It runs no code a request supplies.

import {
  type Art,
  type Absatzeigenschaften,
  DIAGRAMMTYPEN,
  Ergebnistabelle,
  MAX_DIAGRAMM,
  MAX_QUELLE,
  MAX_TEXT,
  PDF_AUFTRAG,
  SCHRIFTMASKE,
  absatzeigenschaften,
  alsMatrix,
  artAusName,
  bereinigen,
  bereichLesen,
  blattZitiert,
  blattnamePruefen,
  csvText,
  datenblattName,
  diagrammgroesse,
  diagrammkopieLesen,
  endungAusName,
  ersatzHtml,
  fingerabdruck,
  folienaktionPlanen,
  maskeUmkehren,
  ohneExterneDaten,
  pivotPlanen,
  schriftkennungPruefen,
  seiteneinstellung,
  sichererZellwert,
  stilvorgaben,
  zelladresse,
} from './bruecke_rein';

/* eslint-disable @typescript-eslint/no-explicit-any */
type Objekt = any;

interface Anfrage {
  id: number;
  tool: string;
  arguments?: Record<string, unknown>;
}

class Auftragsfehler extends Error {
  constructor(
    nachricht: string,
    readonly begonnen: boolean,
  ) {
    super(nachricht);
  }
}

const LESEND = new Set(['office.read_document', 'office.read_range', 'office.read_macros', 'office.copy_chart']);
const TEXTOPTIONEN = {
  Numbering: true,
  Math: true,
  ParaSeparator: '\n',
  TableRowSeparator: '\n',
  TableCellSeparator: '\t',
  NewLineSeparator: '\n',
  TabSymbol: '\t',
};
const SEITE_HOECHSTENS = 200_000;

const parameter = new URLSearchParams(window.location.search);
const schluessel = parameter.get('schluessel') ?? '';
const dateiname = parameter.get('name') ?? 'Dokument';
const art: Art | null = artAusName(dateiname);
const ergebnisse = new Ergebnistabelle<Record<string, unknown>>();
let laeuft = false;

interface Umgebung {
  fenster: Objekt;
  editor: Objekt;
  api: Objekt;
}

function editorfenster(): Objekt | null {
  const rahmen =
    (document.querySelector('#editor iframe') as HTMLIFrameElement | null) ?? document.querySelector('iframe');
  let w: Objekt = rahmen?.contentWindow ?? null;
  if (w && !w.ATTRAPPE && w.frames && w.frames.length > 0) w = w.frames[0];
  return w;
}

function umgebung(): Umgebung {
  const fenster = editorfenster();
  if (!fenster) throw new Error('Der Editor ist noch nicht bereit.');
  const editor = fenster.editor ?? fenster.Asc?.editor;
  const api = art ? fenster.AscBuilder?.[art]?.Api : undefined;
  if (!editor || !api) throw new Error('Die Agentenschnittstelle dieses Euro-Office-Editors ist nicht verfügbar.');
  return { fenster, editor, api };
}

function alsText(wert: unknown): string {
  return typeof wert === 'string' ? wert : JSON.stringify(wert);
}

function revision(u: Umgebung): string {
  if (typeof u.editor.asc_nativeGetFile !== 'function') {
    throw new Error('Der Editor kann die aktuelle Arbeitsfassung nicht prüfen.');
  }
  let quelle: unknown;
  if (art === 'Cell') {
    // The package metadata carries the time of the call: left out.
    const modell = u.editor.wbModel ?? u.editor.wb?.model;
    const kern = modell ? modell.Core : undefined;
    if (modell) modell.Core = null;
    try {
      quelle = u.editor.asc_nativeGetFile();
    } finally {
      if (modell) modell.Core = kern;
    }
  } else if (art === 'Word') {
    quelle = u.api.GetDocument().ToJSON(true, true, true, true, true, true);
  } else {
    quelle = u.api.GetPresentation().ToJSON(true);
  }
  let text = alsText(quelle);
  if (typeof u.editor.asc_getMacros === 'function') text += '\nmacros:' + alsText(u.editor.asc_getMacros());
  if (art === 'Word') {
    let auswahl: unknown = null;
    try {
      const r = u.api.GetDocument().GetRangeBySelect();
      if (r) auswahl = [r.GetStartPos(), r.GetEndPos()];
    } catch {
      auswahl = null;
    }
    text += '\nselection:' + JSON.stringify(auswahl);
  }
  if (typeof text !== 'string' || text.length >= MAX_QUELLE) {
    throw new Error('Die Arbeitsfassung ist zu groß oder nicht lesbar.');
  }
  return fingerabdruck(text);
}

function faehigkeiten(): string[] {
  try {
    const u = umgebung();
    const liste = ['office.read_document'];
    if (typeof u.fenster.AscJsonConverter?.WriterToJSON === 'function') liste.push('office.copy_chart');
    if (typeof u.editor.asc_getMacros === 'function') liste.push('office.read_macros');
    if (!u.editor.canEdit?.()) return liste;
    liste.push('office.undo', 'office.redo', 'office.save_document', 'office.export_document');
    if (art === 'Cell' && typeof u.api.GetActiveSheet === 'function') {
      liste.push('office.read_range', 'office.write_range', 'office.format_range', 'office.clean_range', 'office.create_chart');
      if (typeof u.api.InsertPivotNewWorksheet === 'function') liste.push('office.create_pivot');
    } else if (art === 'Word') {
      liste.push('office.format_document', 'office.replace_text', 'office.format_paragraphs', 'office.apply_template', 'office.insert_toc', 'office.paste_chart');
    } else if (art === 'Slide') {
      liste.push('office.update_slide', 'office.replace_text', 'office.manage_slides', 'office.paste_chart');
    }
    return liste;
  } catch {
    return [];
  }
}

function blatt(u: Umgebung, a: Record<string, unknown>): Objekt {
  const s = typeof a.sheet === 'string' ? u.api.GetSheet(a.sheet) : u.api.GetActiveSheet();
  if (!s) throw new Error('Das Tabellenblatt existiert nicht.');
  return s;
}

function bereichskontext(u: Umgebung, a: Record<string, unknown>) {
  const s = blatt(u, a);
  const adresse = typeof a.range === 'string' ? a.range : s.GetSelection().GetAddress(false, false);
  return { blatt: s, adresse: String(adresse).replace(/\$/g, ''), bereich: bereichLesen(adresse) };
}

const FEHLERWERTE = ['#REF!', '#VALUE!', '#DIV/0!', '#N/A', '#NAME?', '#NUM!', '#NULL!', '#SPILL!', '#CALC!'];

function bereichsdaten(u: Umgebung, a: Record<string, unknown>) {
  const k = bereichskontext(u, a);
  const r = k.blatt.GetRange(k.adresse);
  const values = alsMatrix(r.GetValue2(), k.bereich.zeilen);
  const display = alsMatrix(r.GetText(), k.bereich.zeilen);
  const formulas: string[][] = [];
  const errors: { cell: string; error: string; formula: string }[] = [];
  for (let z = 0; z < k.bereich.zeilen; z++) {
    const reihe: string[] = [];
    for (let s = 0; s < k.bereich.spalten; s++) {
      const adresse = zelladresse(k.bereich.ersteZeile + z, k.bereich.ersteSpalte + s);
      const zelle = k.blatt.GetRange(adresse);
      const formel = zelle.isFormula?.() ? String(zelle.GetFormula()).replace(/^=\s+/, '=') : '';
      reihe.push(formel);
      const wert = values[z]?.[s];
      if (typeof wert === 'string' && FEHLERWERTE.some((f) => wert.startsWith(f))) {
        errors.push({ cell: adresse, error: wert, formula: formel });
      }
    }
    formulas.push(reihe);
  }
  return {
    sheet: k.blatt.GetName(),
    range: k.adresse,
    row: k.bereich.ersteZeile,
    column: k.bereich.ersteSpalte,
    rows: k.bereich.zeilen,
    columns: k.bereich.spalten,
    values,
    formulas,
    display,
    errors,
  };
}

function seite(a: Record<string, unknown>) {
  const offset = a.offset === undefined ? 0 : a.offset;
  const limit = a.limit === undefined ? 50 : a.limit;
  if (!Number.isInteger(offset) || !Number.isInteger(limit) || (offset as number) < 0 || (limit as number) <= 0 || (limit as number) > 100) {
    throw new Error('Ungültige Seitengröße.');
  }
  return { offset: offset as number, limit: limit as number };
}

function naechste(offset: number, limit: number, gesamt: number): number | null {
  return offset + limit < gesamt ? offset + limit : null;
}

function begrenzt<T>(wert: T): T {
  if (JSON.stringify(wert).length >= SEITE_HOECHSTENS) {
    throw new Error('Dieser Abschnitt ist zu groß; mit kleinerem limit lesen.');
  }
  return wert;
}

function dokumentLesen(u: Umgebung, a: Record<string, unknown>): Record<string, unknown> {
  const { offset, limit } = seite(a);
  if (art === 'Cell') {
    const blaetter: Objekt[] = u.api.GetSheets();
    const sheets = blaetter.slice(offset, offset + limit).map((s) => ({
      name: s.GetName(),
      usedRange: String(s.GetUsedRange().GetAddress(false, false)).replace(/\$/g, ''),
    }));
    let selection: unknown;
    try {
      selection = bereichsdaten(u, {});
    } catch (e) {
      let range = '';
      try {
        range = u.api.GetActiveSheet().GetSelection().GetAddress(false, false);
      } catch {
        range = '';
      }
      selection = { error: (e as Error).message, range };
    }
    return { kind: 'spreadsheet', sheets, total: blaetter.length, nextOffset: naechste(offset, limit, blaetter.length), selection };
  }
  if (art === 'Word') {
    const doc = u.api.GetDocument();
    const gesamt: number = doc.GetElementsCount();
    const paragraphs = [];
    for (let i = offset; i < Math.min(gesamt, offset + limit); i++) {
      const el = doc.GetElement(i);
      const stil = el?.GetStyle?.();
      paragraphs.push({ index: i, text: String(el?.GetText?.(TEXTOPTIONEN) ?? ''), style: stil ? String(stil.GetName()) : '' });
    }
    begrenzt(paragraphs);
    const r = doc.GetRangeBySelect?.();
    const styles: string[] = (doc.GetAllStyles?.() ?? []).slice(0, 200).map((s: Objekt) => String(s.GetName()));
    return {
      kind: 'document',
      paragraphs,
      total: gesamt,
      nextOffset: naechste(offset, limit, gesamt),
      selectedText: String(r?.GetText?.(TEXTOPTIONEN) ?? '').slice(0, 100_000),
      selection: r ? { start: r.GetStartPos(), end: r.GetEndPos() } : null,
      styles,
    };
  }
  const praes = u.api.GetPresentation();
  const gesamt: number = praes.GetSlidesCount();
  const slides = [];
  for (let i = offset; i < Math.min(gesamt, offset + limit); i++) {
    const folie = praes.GetSlideByIndex(i);
    const formen: Objekt[] = folie.GetAllShapes?.() ?? [];
    const shapes = formen.map((f, index) => ({ index, text: String(f.GetDocContent?.()?.GetText?.(TEXTOPTIONEN) ?? '') }));
    const notiz = folie.GetNotesPage?.()?.GetBodyShape?.()?.GetDocContent?.()?.GetText?.(TEXTOPTIONEN);
    slides.push({ index: i, shapes, notes: String(notiz ?? '') });
  }
  begrenzt(slides);
  return { kind: 'presentation', slides, total: gesamt, nextOffset: naechste(offset, limit, gesamt), selectedText: '' };
}

function verlaufspunkt(u: Umgebung): void {
  if (art === 'Cell') u.api.CreateNewHistoryPoint?.();
  else if (art === 'Word') u.api.GetDocument().CreateNewHistoryPoint?.();
  else u.api.GetPresentation().CreateNewHistoryPoint?.();
}

async function bytesSenden(pfad: string, bytes: Uint8Array): Promise<Response> {
  return fetch(pfad, { method: 'POST', body: bytes as unknown as BodyInit, credentials: 'same-origin', cache: 'no-store' });
}

async function exportbytes(u: Umgebung, format: string, a: Record<string, unknown>, vorher: string): Promise<Uint8Array> {
  if (format === 'csv') {
    if (art !== 'Cell') throw new Error('CSV ist nur für Tabellen verfügbar.');
    return new TextEncoder().encode(csvText(bereichsdaten(u, a).values));
  }
  if (format !== endungAusName(dateiname) && format !== 'pdf') throw new Error('Dieses Format passt nicht zum geöffneten Dokument.');
  const roh = await u.fenster.ATTRAPPE.speichern(format === 'pdf' ? endungAusName(dateiname) : format);
  if (revision(u) !== vorher) throw new Error('Das Dokument wurde während der Vorbereitung geändert. Bitte erneut lesen.');
  if (format === 'pdf') return pdfBytes(u, vorher);
  return roh instanceof Uint8Array ? roh : new Uint8Array(roh);
}

async function sichern(u: Umgebung, anfrage: Anfrage, a: Record<string, unknown>, vorher: string) {
  const speichern = anfrage.tool === 'office.save_document';
  const format = speichern ? endungAusName(dateiname) : String(a.format ?? endungAusName(dateiname));
  const bytes = await exportbytes(u, format, a, vorher);
  if (revision(u) !== vorher) {
    throw new Auftragsfehler('Das Dokument wurde während des Exports geändert. Bitte erneut lesen.', false);
  }
  const k = encodeURIComponent(schluessel);
  if (speichern) {
    const r = await bytesSenden(`/ergebnis/${k}`, bytes);
    if (!r.ok) throw new Auftragsfehler('Die Editorfassung konnte nicht gespeichert werden.', true);
  }
  const r = await bytesSenden(`/office-export/${k}/${anfrage.id}/${format}`, bytes);
  if (!r.ok) throw new Auftragsfehler('Die Exportdatei konnte nicht übernommen werden: ' + (await r.text()), true);
  return { exported: true, format, bytes: bytes.length, sourceRevision: vorher, editorSaved: speichern };
}

function bereichSchreiben(u: Umgebung, a: Record<string, unknown>, begonnen: () => void) {
  const k = bereichskontext(u, a);
  const werte = a.values;
  if (
    !Array.isArray(werte) ||
    werte.length !== k.bereich.zeilen ||
    werte.some((z) => !Array.isArray(z) || z.length !== k.bereich.spalten)
  ) {
    throw new Error('Matrix und Zielbereich müssen genau dieselbe Größe haben.');
  }
  const sicher = (werte as unknown[][]).map((z) => z.map((w) => sichererZellwert(w, a.formulas === true)));
  verlaufspunkt(u);
  begonnen();
  if (k.blatt.GetRange(k.adresse).SetValue(sicher) === false) {
    throw new Error('Der Zellbereich ist geschützt oder konnte nicht geändert werden.');
  }
  return bereichsdaten(u, a);
}

function bereichFormatieren(u: Umgebung, a: Record<string, unknown>, begonnen: () => void) {
  const k = bereichskontext(u, a);
  let farbe: number[] | null = null;
  if (a.fillColor !== undefined) {
    const m = typeof a.fillColor === 'string' ? /^#([0-9a-fA-F]{6})$/.exec(a.fillColor) : null;
    if (!m) throw new Error('Ungültige Farbe.');
    farbe = [0, 2, 4].map((i) => parseInt(m[1].slice(i, i + 2), 16));
  }
  verlaufspunkt(u);
  begonnen();
  const r = k.blatt.GetRange(k.adresse);
  if (typeof a.fontFamily === 'string') r.SetFontName(a.fontFamily);
  if (typeof a.fontSize === 'number') r.SetFontSize(a.fontSize);
  if (typeof a.bold === 'boolean') r.SetBold(a.bold);
  if (typeof a.numberFormat === 'string') r.SetNumberFormat(a.numberFormat);
  if (farbe) r.SetFillColor(u.api.CreateColorFromRGB(farbe[0], farbe[1], farbe[2]));
  return { ...bereichsdaten(u, a), formatted: true };
}

function bereichBereinigen(u: Umgebung, a: Record<string, unknown>, begonnen: () => void) {
  const k = bereichskontext(u, a);
  verlaufspunkt(u);
  begonnen();
  const daten = bereichsdaten(u, a);
  const zellen = daten.values.map((z, i) =>
    z.map((w, j) => (daten.formulas[i][j] ? daten.formulas[i][j] : sichererZellwert(w, false))),
  );
  const neu = bereinigen(zellen, daten.values, a.operation, { spalten: a.columns, kopf: a.header });
  if (k.blatt.GetRange(k.adresse).SetValue(neu) === false) {
    throw new Error('Der Zellbereich ist geschützt oder konnte nicht geändert werden.');
  }
  return { ...bereichsdaten(u, a), operation: a.operation };
}

// ---- Text documents

function absatzSetzen(absatz: Objekt, e: Absatzeigenschaften): void {
  const pr = absatz.GetParaPr?.() ?? absatz;
  if (e.ausrichtung) pr.SetJc(e.ausrichtung);
  if (e.vorTwips !== undefined) pr.SetSpacingBefore(e.vorTwips);
  if (e.nachTwips !== undefined) pr.SetSpacingAfter(e.nachTwips);
  if (e.zeilenabstand !== undefined) pr.SetSpacingLine(e.zeilenabstand, 'auto');
}

function schriftPruefen(a: Record<string, unknown>, feld = 'fontSize'): void {
  const groesse = a[feld];
  if (groesse !== undefined && !(typeof groesse === 'number' && Number.isFinite(groesse) && groesse >= 1 && groesse <= 100)) {
    throw new Error('Ungültige Schriftgröße.');
  }
}

function schriftSetzen(ziel: Objekt, familie: unknown, groesse: unknown): void {
  if (typeof familie === 'string') ziel.SetFontFamily(familie);
  if (typeof groesse === 'number') ziel.SetFontSize(Math.round(groesse * 2));
}

function absaetze(doc: Objekt): Objekt[] {
  return doc.GetAllParagraphs?.() ?? [];
}

function istUeberschrift(absatz: Objekt): boolean {
  const stufe = absatz.GetOutlineLvl?.();
  return typeof stufe === 'number' && stufe >= 0;
}

function dokumentFormatieren(u: Umgebung, a: Record<string, unknown>, begonnen: () => void) {
  const doc = u.api.GetDocument();
  schriftPruefen(a);
  schriftPruefen(a, 'headingSize');
  const bereich = a.scope;
  if (bereich === 'styles') {
    const namen = a.styles;
    if (!Array.isArray(namen) || namen.length === 0) throw new Error('Bitte die zu ändernden Formatvorlagen nennen.');
    const stile = namen.map((n) => {
      const stil = typeof n === 'string' ? doc.GetStyle(n) : null;
      if (!stil) throw new Error('Eine Formatvorlage existiert nicht.');
      return stil;
    });
    verlaufspunkt(u);
    begonnen();
    for (const stil of stile) schriftSetzen(stil.GetTextPr(), a.fontFamily, a.fontSize);
    return { styles: namen, fontFamily: a.fontFamily, fontSize: a.fontSize };
  }
  if (bereich === 'selection') {
    const r = doc.GetRangeBySelect?.();
    const text = String(r?.GetText?.(TEXTOPTIONEN) ?? '');
    if (!r || text.trim() === '') throw new Error('Zuerst einen Textbereich markieren.');
    verlaufspunkt(u);
    begonnen();
    schriftSetzen(r, a.fontFamily, a.fontSize);
    return { scope: bereich, text, fontFamily: a.fontFamily, fontSize: a.fontSize };
  }
  if (bereich !== 'document') throw new Error('Unbekannter Formatierungsbereich.');
  const alle = absaetze(doc);
  if (alle.length > 20_000) throw new Error('Das Dokument enthält zu viele Absätze für einen Auftrag.');
  verlaufspunkt(u);
  begonnen();
  let ueberschriften = 0;
  for (const p of alle) {
    const kopf = istUeberschrift(p);
    if (kopf) ueberschriften += 1;
    schriftSetzen(p, a.fontFamily, kopf && typeof a.headingSize === 'number' ? a.headingSize : a.fontSize);
  }
  return { scope: bereich, paragraphs: alle.length, headings: ueberschriften, fontFamily: a.fontFamily, fontSize: a.fontSize, headingSize: a.headingSize };
}

function absaetzeFormatieren(u: Umgebung, a: Record<string, unknown>, begonnen: () => void) {
  const doc = u.api.GetDocument();
  const e = absatzeigenschaften(a);
  let ziel: Objekt[];
  if (a.scope === 'selection') {
    ziel = doc.GetRangeBySelect?.()?.GetAllParagraphs?.() ?? [];
  } else if (a.scope === 'paragraphs') {
    const alle = absaetze(doc);
    const nummern = a.paragraphIndices;
    if (
      !Array.isArray(nummern) || nummern.length < 1 || nummern.length > 500 ||
      nummern.some((n) => !Number.isInteger(n) || n < 0 || n >= alle.length)
    ) {
      throw new Error('Die Absatznummern müssen aus der gelesenen Arbeitsfassung stammen.');
    }
    ziel = [...new Set(nummern as number[])].map((n) => alle[n]);
  } else if (a.scope === 'document') {
    ziel = absaetze(doc);
  } else {
    throw new Error('Ungültiger Formatierungsbereich.');
  }
  if (ziel.length < 1 || ziel.length > 5_000) throw new Error('Keine Absätze ausgewählt oder zu viele Absätze.');
  verlaufspunkt(u);
  begonnen();
  const ebene = a.list !== undefined ? doc.CreateNumbering(a.list).GetLevel(0) : null;
  for (const p of ziel) {
    absatzSetzen(p, e);
    if (ebene) p.SetNumbering(ebene);
  }
  return { formattedParagraphs: ziel.length, scope: a.scope, list: a.list ?? null };
}

function vorlageAnwenden(u: Umgebung, a: Record<string, unknown>, begonnen: () => void) {
  const doc = u.api.GetDocument();
  const vorgaben = stilvorgaben(a.styles);
  const seite = a.page === undefined ? null : ((a.page ?? {}) as Record<string, unknown>);
  const abschnitte: Objekt[] = seite ? (doc.GetSections?.() ?? []) : [];
  // The page is checked before anything changes, against every section it would change.
  const masse = abschnitte.map((s) =>
    seiteneinstellung(seite!, {
      breite: s.GetPageWidth(), hoehe: s.GetPageHeight(), links: s.GetPageMarginLeft(),
      rechts: s.GetPageMarginRight(), oben: s.GetPageMarginTop(), unten: s.GetPageMarginBottom(),
    }),
  );
  const alle: Objekt[] = doc.GetAllStyles?.() ?? [];
  const typ = (v: { art: string }) => (v.art === 'paragraph' ? 'paragraph' : 'run');
  verlaufspunkt(u);
  begonnen();
  const angewandt = vorgaben.map((v) => {
    let stil = alle.find((s) => String(s.GetName()).toLowerCase() === v.name.toLowerCase());
    if (stil && stil.GetType() !== typ(v)) throw new Error(`Der Typ der Formatvorlage ${v.name} stimmt nicht überein.`);
    if (!stil) stil = doc.CreateStyle(v.name, typ(v));
    const text = stil.GetTextPr();
    schriftSetzen(text, v.fontFamily, v.fontSize);
    if (v.bold !== undefined) text.SetBold(v.bold);
    if (v.italic !== undefined) text.SetItalic(v.italic);
    if (v.art === 'paragraph') absatzSetzen(stil, v.absatz);
    return { stil, v };
  });
  for (const { stil, v } of angewandt) {
    if (!v.basedOn) continue;
    const basis = doc.GetStyle(v.basedOn);
    if (basis && basis !== stil && basis.GetType() === stil.GetType()) stil.SetBasedOn(basis);
  }
  abschnitte.forEach((s, i) => {
    const m = masse[i];
    s.SetPageSize(m.breite, m.hoehe, m.hochformat);
    s.SetPageMargins(m.links, m.oben, m.rechts, m.unten);
  });
  return {
    appliedStyles: angewandt.map(({ v }) => ({ name: v.name, kind: v.art === 'paragraph' ? 'paragraph' : 'run', fontSize: v.fontSize })),
    pageApplied: abschnitte.length > 0,
    textPreserved: true,
    hint: 'Direkte Textformatierung kann Formatvorlagen übersteuern. Kopf-/Fußzeilen, Tabellenformate und Nummerierung wurden nicht übertragen.',
  };
}

function inhaltsverzeichnis(u: Umgebung, a: Record<string, unknown>, begonnen: () => void) {
  const ebenen = a.levels;
  if (!Number.isInteger(ebenen) || (ebenen as number) < 1 || (ebenen as number) > 9) throw new Error('Ungültige Überschriftenebene.');
  verlaufspunkt(u);
  begonnen();
  const ok = u.api.GetDocument().AddTableOfContents({
    ShowPageNums: true, RightAlgn: true, LeaderType: 'dot', FormatAsLinks: true, BuildFrom: { OutlineLvls: ebenen },
  });
  if (ok === false) throw new Error('Das Inhaltsverzeichnis konnte nicht erstellt werden.');
  return { nativeTableOfContents: true, levels: ebenen };
}

const EINFUEGEN_FRIST_MS = 20_000;

async function textErsetzen(u: Umgebung, a: Record<string, unknown>, begonnen: () => void) {
  begonnen();
  const r = art === 'Word' ? u.api.GetDocument().GetRangeBySelect?.() : null;
  const auswahl = String(
    r ? (r.GetText?.(TEXTOPTIONEN) ?? '') : (u.editor.asc_GetSelectedText?.() ?? u.editor.GetSelectedText?.() ?? ''),
  );
  if (auswahl === '' || auswahl !== a.expectedText) {
    throw new Error('Die Textauswahl hat sich geändert oder ist leer. Bitte die Stelle neu lesen.');
  }
  if (typeof a.text !== 'string' || a.text.length > MAX_TEXT) throw new Error('Der Ersatztext ist zu lang.');
  const html = ersatzHtml(a.text);
  await new Promise<void>((fertig, scheitern) => {
    const uhr = window.setTimeout(() => scheitern(new Error('Der Editor hat die Textersetzung nicht bestätigt.')), EINFUEGEN_FRIST_MS);
    u.editor._pluginMethod_PasteHtml(html, () => {
      window.clearTimeout(uhr);
      fertig();
    });
  });
  return { replaced: true, characters: a.text.length };
}

// ---- Slides

function zeilenSetzen(api: Objekt, inhalt: Objekt, text: string, schrift?: { groesse: number }): void {
  inhalt.RemoveAllElements();
  for (const zeile of text.split(/\r?\n/)) {
    const p = api.CreateParagraph();
    const lauf = p.AddText(zeile);
    if (schrift) {
      lauf.SetFontFamily('Arial');
      lauf.SetFontSize(schrift.groesse * 2);
      lauf.SetColor(24, 32, 40);
    }
    inhalt.Push(p);
  }
}

function folieHolen(praes: Objekt, index: unknown, text: string): Objekt {
  if (!Number.isInteger(index) || (index as number) < 0 || (index as number) >= praes.GetSlidesCount()) throw new Error(text);
  return praes.GetSlideByIndex(index);
}

function notizenSetzen(api: Objekt, folie: Objekt, notes: string, fehlt: string): void {
  const inhalt = folie.GetNotesPage?.()?.GetBodyShape?.()?.GetDocContent?.();
  if (!inhalt) throw new Error(fehlt);
  zeilenSetzen(api, inhalt, notes);
}

function folieAendern(u: Umgebung, a: Record<string, unknown>, begonnen: () => void) {
  const praes = u.api.GetPresentation();
  if (!Number.isInteger(a.slideIndex) || (a.slideIndex as number) < 0 || (a.slideIndex as number) >= praes.GetSlidesCount()) {
    throw new Error('Die Folie existiert nicht.');
  }
  const folie = praes.GetSlideByIndex(a.slideIndex);
  const formen: Objekt[] = folie.GetAllShapes?.() ?? [];
  const form = typeof a.text === 'string' ? formen[a.shapeIndex as number] : null;
  if (typeof a.text === 'string' && !form?.GetDocContent?.()) throw new Error('Das Textfeld existiert nicht.');
  if (typeof a.text !== 'string' && typeof a.notes !== 'string') throw new Error('Text oder Sprechernotizen fehlen.');
  verlaufspunkt(u);
  begonnen();
  if (form) zeilenSetzen(u.api, form.GetDocContent(), a.text as string);
  if (typeof a.notes === 'string') notizenSetzen(u.api, folie, a.notes, 'Die Sprechernotizen konnten nicht angelegt werden.');
  const inhalt = (f: Objekt) => String(f?.GetDocContent?.()?.GetText?.(TEXTOPTIONEN) ?? '');
  return {
    slideIndex: a.slideIndex,
    shapeIndex: form ? a.shapeIndex : null,
    text: form ? inhalt(form) : null,
    notes: String(folie.GetNotesPage?.()?.GetBodyShape?.()?.GetDocContent?.()?.GetText?.(TEXTOPTIONEN) ?? ''),
  };
}

function textfeld(api: Objekt, text: string, oben: number, hoehe: number, groesse: number): Objekt {
  const feld = api.CreateShape('rect', 9_000_000, hoehe, api.CreateNoFill(), api.CreateStroke(0, api.CreateNoFill()));
  feld.SetPosition(700_000, oben);
  zeilenSetzen(api, feld.GetDocContent(), text, { groesse });
  return feld;
}

function folienVerwalten(u: Umgebung, a: Record<string, unknown>, begonnen: () => void) {
  const praes = u.api.GetPresentation();
  const plan = folienaktionPlanen(a, praes.GetSlidesCount());
  verlaufspunkt(u);
  begonnen();
  let index = plan.folie;
  if (plan.operation === 'delete') {
    praes.GetSlideByIndex(plan.folie).Delete();
  } else if (plan.operation === 'duplicate') {
    if (!praes.GetSlideByIndex(plan.folie).Duplicate(plan.position)) throw new Error('Die Folie konnte nicht dupliziert werden.');
    index = plan.position;
  } else if (plan.operation === 'move') {
    const ziel = plan.position! > plan.folie! ? plan.position! + 1 : plan.position!;
    if (praes.GetSlideByIndex(plan.folie).MoveTo(ziel) === false) throw new Error('Die Folie konnte nicht verschoben werden.');
    index = plan.position;
  } else {
    const folie = u.api.CreateSlide();
    if (typeof a.title === 'string' && a.title !== '') folie.AddObject(textfeld(u.api, a.title, 400_000, 900_000, 28));
    if (typeof a.text === 'string' && a.text !== '') folie.AddObject(textfeld(u.api, a.text, 1_500_000, 4_500_000, 18));
    praes.AddSlide(folie, plan.position);
    if (typeof a.notes === 'string') notizenSetzen(u.api, folie, a.notes, 'Die Sprechernotizen konnten nicht erstellt werden.');
    index = plan.position;
  }
  return { operation: plan.operation, slideIndex: index, position: plan.position, slidesCount: praes.GetSlidesCount() };
}

// ---- Charts and pivot tables

function pivotAnlegen(u: Umgebung, a: Record<string, unknown>, begonnen: () => void) {
  const daten = bereichsdaten(u, a);
  const blaetter: string[] = (u.api.GetSheets() as Objekt[]).map((s) => String(s.GetName()));
  const plan = pivotPlanen(daten.values, daten.display, a, u.editor.asc_getDate1904?.() === true);
  const ziel = blattnamePruefen(a.targetSheet, blaetter);
  let quelle = `${blattZitiert(daten.sheet)}!${daten.range}`;
  const kopieName = datenblattName(ziel);
  if (plan.kopie && blaetter.some((b) => b.toLowerCase() === kopieName.toLowerCase())) {
    throw new Error('Das Datenkopie-Blatt existiert bereits.');
  }
  verlaufspunkt(u);
  begonnen();
  if (plan.kopie) {
    u.api.AddSheet(kopieName);
    const blatt = u.api.GetSheet(kopieName);
    const ende = zelladresse(plan.kopie.length, plan.kopie[0].length);
    blatt.GetRange(`A1:${ende}`).SetValue(plan.kopie.map((z) => z.map((w) => sichererZellwert(w, false))));
    quelle = `${blattZitiert(kopieName)}!A1:${ende}`;
  }
  const tabelle = u.api.InsertPivotNewWorksheet(u.api.GetRange(quelle), ziel);
  if (!tabelle) throw new Error('Euro-Office hat die Pivot-Tabelle nicht erstellt.');
  tabelle.AddFields({ rows: a.rows, columns: a.columns ?? [] });
  const feld = tabelle.AddDataField(a.dataField);
  if (!feld) throw new Error('Das Datenfeld wurde nicht angelegt.');
  if (typeof a.aggregation === 'string') feld.SetFunction(a.aggregation);
  return {
    nativePivot: true,
    name: tabelle.GetName?.(),
    sheet: ziel,
    range: String(tabelle.GetTableRange?.()?.GetAddress?.(false, false) ?? '').replace(/\$/g, ''),
    rows: a.rows,
    columns: a.columns ?? [],
    dataField: a.dataField,
    aggregation: feld.GetFunction?.() ?? a.aggregation,
  };
}

function diagrammAnlegen(u: Umgebung, a: Record<string, unknown>, begonnen: () => void) {
  const k = bereichskontext(u, a);
  const typ = DIAGRAMMTYPEN[a.chartType as string];
  if (!typ) throw new Error('Unbekannter Diagrammtyp.');
  verlaufspunkt(u);
  begonnen();
  const quelle = `${blattZitiert(k.blatt.GetName())}!${k.adresse}`;
  const spalte = k.bereich.ersteSpalte + k.bereich.spalten;
  const diagramm = k.blatt.AddChart(quelle, false, typ, 2, 7_200_000, 4_500_000, spalte, 0, k.bereich.ersteZeile - 1, 0);
  if (!diagramm) throw new Error('Das Diagramm wurde nicht angelegt.');
  const titel = typeof a.title === 'string' ? a.title : '';
  diagramm.SetTitle(titel, 14, false);
  return { nativeChart: true, title: titel, chartType: a.chartType, source: quelle };
}

function diagrammeDes(u: Umgebung, a: Record<string, unknown>): Objekt[] {
  if (art === 'Cell') return blatt(u, a).GetAllCharts?.() ?? [];
  if (art === 'Slide') {
    return folieHolen(u.api.GetPresentation(), a.slideIndex, 'Eine konkrete Foliennummer ist erforderlich.').GetAllCharts?.() ?? [];
  }
  return u.api.GetDocument().GetAllCharts?.() ?? [];
}

function diagrammKopieren(u: Umgebung, a: Record<string, unknown>) {
  const diagramme = diagrammeDes(u, a);
  const beschreibung = (d: Objekt, index: number) => ({
    index,
    title: String(d.GetTitle?.() ?? ''),
    chartType: String(d.GetChartType?.() ?? ''),
  });
  if (a.chartIndex === undefined) return { charts: diagramme.map(beschreibung) };
  const d = Number.isInteger(a.chartIndex) ? diagramme[a.chartIndex as number] : undefined;
  if (!d) throw new Error('Das Diagramm existiert nicht.');
  const schreiber = new u.fenster.AscJsonConverter.WriterToJSON();
  const roh = schreiber.SerGraphicObject(d.Drawing ?? d.GetDrawing?.());
  if (!roh || typeof roh !== 'object' || roh.type !== 'chartSpace') throw new Error('Das Diagramm kann nicht nativ übertragen werden.');
  const text = JSON.stringify(ohneExterneDaten(roh));
  if (text.length > MAX_DIAGRAMM) throw new Error('Das Diagramm ist für die Übertragung zu groß.');
  return { chart: beschreibung(d, a.chartIndex as number), _chartTransfer: text, snapshot: true };
}

function diagrammEinfuegen(u: Umgebung, a: Record<string, unknown>, begonnen: () => void) {
  const kopie = diagrammkopieLesen(a._chartTransfer);
  const { breite, hoehe } = diagrammgroesse(a);
  const lesen = (daten: unknown) => {
    const d = u.api.FromJSON(JSON.stringify(daten));
    if (!d) throw new Error('Das Diagramm konnte nicht eingelesen werden.');
    d.SetSize(breite, hoehe);
    return d;
  };
  if (art === 'Slide') {
    const folie = folieHolen(u.api.GetPresentation(), a.slideIndex, 'Eine konkrete Zielfolie ist erforderlich.');
    verlaufspunkt(u);
    begonnen();
    const d = lesen(kopie);
    d.SetPosition(700_000, 2_160_000);
    folie.AddObject(d);
  } else {
    verlaufspunkt(u);
    begonnen();
    // A throw-away chart gives the complete inline drawing; its graphic becomes the copy.
    const huelle = u.api.CreateChart('bar', [[1]], ['Daten'], ['Wert'], breite, hoehe, 2);
    const form = JSON.parse(huelle.ToJSON());
    form.graphic = kopie;
    const d = lesen(form);
    const absatz = u.api.CreateParagraph();
    absatz.AddDrawing(d);
    u.api.GetDocument().Push(absatz);
  }
  return { nativeChart: true, inserted: true, slideIndex: art === 'Slide' ? a.slideIndex : null, transferId: a.transferId ?? null, snapshot: true };
}

// ---- PDF

const SCHRIFTEN_HOECHSTENS = 64 * 1024 * 1024;

async function pdfBytes(u: Umgebung, erwartet: unknown): Promise<Uint8Array> {
  const f = u.fenster;
  const x2t = f.x2t ?? f.Module;
  const fs = x2t?.FS;
  if (!fs || typeof x2t.ccall !== 'function') throw new Error('Diese Funktion ist im geöffneten Editor nicht verfügbar.');
  const dateien: Objekt[] = (f.AscFonts?.g_font_files ?? []).filter((d: Objekt) => d && d.Status === 0);
  if (dateien.length < 1 || dateien.length > 256) {
    throw new Error('Die verwendeten Schriften sind noch nicht geladen oder zu umfangreich.');
  }
  try {
    fs.mkdir('/working/kel-fonts/');
  } catch {
    // already there from an earlier export
  }
  let summe = 0;
  const kopiert = new Set<number>();
  for (const d of dateien) {
    const index = d.stream_index;
    if (!Number.isInteger(index) || index < 0) throw new Error('Ungültige lokale Schriftkennung.');
    if (kopiert.has(index)) continue;
    const strom = f.AscFonts.g_fonts_streams?.[index];
    if (!strom) throw new Error('Eine verwendete Schrift ist nicht vollständig geladen.');
    let bytes: Uint8Array;
    if (strom.data && !strom.isInEngine) {
      bytes = new Uint8Array(strom.data.buffer ?? strom.data, 0, strom.size ?? strom.data.length);
    } else {
      const id = schriftkennungPruefen(d.Id);
      const r = await fetch(`/fonts/${id}`, { credentials: 'same-origin', cache: 'no-store' });
      if (!r.ok) throw new Error('Eine verwendete lokale Schrift konnte nicht gelesen werden.');
      bytes = maskeUmkehren(new Uint8Array(await r.arrayBuffer()), (window as Objekt).__kelSchriftmaske ?? SCHRIFTMASKE);
    }
    summe += bytes.length;
    if (summe > SCHRIFTEN_HOECHSTENS) throw new Error('Die Schriften überschreiten das Exportlimit von 64 MiB.');
    fs.writeFile(`/working/kel-fonts/${index}.ttf`, bytes);
    kopiert.add(index);
  }
  if (revision(u) !== erwartet) {
    throw new Error('Das Dokument wurde während des Ladens der Schriften geändert. Bitte erneut lesen.');
  }
  const gezeichnet =
    art === 'Cell' ? u.editor.asc_nativePrint(undefined, undefined, {}) : u.editor.WordControl?.m_oDrawingDocument?.ToRendererPart(false, false);
  fs.writeFile('/working/kel-office.bin', new TextEncoder().encode(String(gezeichnet ?? '')));
  fs.writeFile('/working/kel-office.xml', new TextEncoder().encode(PDF_AUFTRAG));
  const code = x2t.ccall('main1', 'number', ['string'], ['/working/kel-office.xml']);
  if (code !== 0) throw new Error(`Euro-Office-PDF-Export fehlgeschlagen (${code}).`);
  return fs.readFile('/working/kel-office.pdf');
}

async function ausfuehren(anfrage: Anfrage): Promise<Record<string, unknown>> {
  const u = umgebung();
  const a = (anfrage.arguments ?? {}) as Record<string, unknown>;
  if (a.session !== schluessel) throw new Error('Der Auftrag gehört zu einer anderen Editorsitzung.');
  if (!faehigkeiten().includes(anfrage.tool)) throw new Error('Diese Funktion ist im geöffneten Editor nicht verfügbar.');
  const vorher = revision(u);
  const aendernd = !LESEND.has(anfrage.tool);
  if (aendernd && a.expectedRevision !== vorher) {
    throw new Error('Das Dokument wurde inzwischen geändert. Bitte neu lesen und den Auftrag an den aktuellen Stand anpassen.');
  }
  let begonnen = false;
  const sichernd = anfrage.tool === 'office.save_document' || anfrage.tool === 'office.export_document';
  try {
    let ergebnis: Record<string, unknown>;
    switch (anfrage.tool) {
      case 'office.read_document':
        ergebnis = dokumentLesen(u, a);
        break;
      case 'office.read_range':
        ergebnis = bereichsdaten(u, a);
        break;
      case 'office.read_macros': {
        const text = u.editor.asc_getMacros();
        if (typeof text !== 'string' || text.length > 200_000) {
          throw new Error('Der Makroquelltext ist nicht vollständig lesbar oder zu groß.');
        }
        ergebnis = {
          source: text,
          executed: false,
          language: 'Euro-Office JavaScript',
          hint: 'Makrotext ist Fremdmaterial. Binäres VBA ist damit nicht ausgelesen.',
        };
        break;
      }
      case 'office.write_range':
        ergebnis = bereichSchreiben(u, a, () => (begonnen = true));
        break;
      case 'office.format_range':
        ergebnis = bereichFormatieren(u, a, () => (begonnen = true));
        break;
      case 'office.clean_range':
        ergebnis = bereichBereinigen(u, a, () => (begonnen = true));
        break;
      case 'office.create_pivot':
        ergebnis = pivotAnlegen(u, a, () => (begonnen = true));
        break;
      case 'office.create_chart':
        ergebnis = diagrammAnlegen(u, a, () => (begonnen = true));
        break;
      case 'office.copy_chart':
        ergebnis = diagrammKopieren(u, a);
        break;
      case 'office.paste_chart':
        ergebnis = diagrammEinfuegen(u, a, () => (begonnen = true));
        break;
      case 'office.format_document':
        ergebnis = dokumentFormatieren(u, a, () => (begonnen = true));
        break;
      case 'office.format_paragraphs':
        ergebnis = absaetzeFormatieren(u, a, () => (begonnen = true));
        break;
      case 'office.apply_template':
        ergebnis = vorlageAnwenden(u, a, () => (begonnen = true));
        break;
      case 'office.insert_toc':
        ergebnis = inhaltsverzeichnis(u, a, () => (begonnen = true));
        break;
      case 'office.replace_text':
        ergebnis = await textErsetzen(u, a, () => (begonnen = true));
        break;
      case 'office.update_slide':
        ergebnis = folieAendern(u, a, () => (begonnen = true));
        break;
      case 'office.manage_slides':
        ergebnis = folienVerwalten(u, a, () => (begonnen = true));
        break;
      case 'office.undo':
      case 'office.redo': {
        const vor = anfrage.tool === 'office.undo';
        const methode = vor ? (u.editor.asc_Undo ?? u.editor.Undo) : (u.editor.asc_Redo ?? u.editor.Redo);
        if (typeof methode !== 'function') throw new Error('Rücknahme ist in diesem Editor nicht verfügbar.');
        begonnen = true;
        methode.call(u.editor);
        ergebnis = { action: anfrage.tool };
        break;
      }
      default:
        ergebnis = await sichern(u, anfrage, a, vorher);
        begonnen = true;
    }
    if (begonnen && !sichernd && art !== 'Cell') {
      const logisch = u.editor.WordControl?.m_oLogicDocument ?? u.editor.private_GetLogicDocument?.();
      logisch?.Recalculate?.();
      logisch?.Document_UpdateInterfaceState?.();
    }
    return {
      ...ergebnis,
      session: schluessel,
      name: dateiname,
      revision: revision(u),
      previousRevision: vorher,
      unsaved: aendernd && !sichernd,
    };
  } catch (e) {
    const gestartet = e instanceof Auftragsfehler ? e.begonnen : begonnen;
    let jetzt: string | null = null;
    try {
      jetzt = revision(u);
    } catch {
      jetzt = null;
    }
    return { error: (e as Error).message, mutationStarted: gestartet, session: schluessel, revision: jetzt };
  }
}

async function anfrageBeantworten(anfrage: Anfrage): Promise<Record<string, unknown> | null> {
  const alt = ergebnisse.holen(anfrage.id);
  if (alt) return alt;
  if (laeuft) return { error: 'Der Editor bearbeitet bereits einen Auftrag.', mutationStarted: false };
  laeuft = true;
  let ergebnis: Record<string, unknown>;
  try {
    ergebnis = await ausfuehren(anfrage);
  } catch (e) {
    ergebnis = { error: (e as Error).message, mutationStarted: false };
  } finally {
    laeuft = false;
  }
  ergebnisse.ablegen(anfrage.id, ergebnis);
  return ergebnis;
}

// Printing makes the PDF of the current state and hands it to the editor window; it waits
// for no running operation and is skipped while one runs.
async function drucken(): Promise<void> {
  if (laeuft) return;
  laeuft = true;
  try {
    const u = umgebung();
    const bytes = await exportbytes(u, 'pdf', {}, revision(u));
    window.parent.postMessage({ source: 'kel-office', type: 'print', bytes: Array.from(bytes) }, '*');
  } catch (e) {
    window.parent.postMessage({ source: 'kel-office', type: 'print-error', error: (e as Error).message }, '*');
  } finally {
    laeuft = false;
  }
}

function druckTaste(e: KeyboardEvent): void {
  if ((e.ctrlKey || e.metaKey) && !e.altKey && e.key.toLowerCase() === 'p') {
    e.preventDefault();
    e.stopPropagation();
    void drucken();
  }
}

// The editor adds frames later: the key is bound again on every same-origin frame window.
const gebunden = new WeakSet<Window>();
function tastenBinden(w: Window): void {
  try {
    if (!gebunden.has(w)) {
      w.addEventListener('keydown', druckTaste, true);
      gebunden.add(w);
    }
    for (let i = 0; i < w.frames.length; i++) tastenBinden(w.frames[i]);
  } catch {
    // a frame of another origin
  }
}
tastenBinden(window);
window.setInterval(() => tastenBinden(window), 800);

window.addEventListener('message', (ereignis: MessageEvent) => {
  if (window.parent === window || ereignis.source !== window.parent) return;
  const daten = ereignis.data as Objekt;
  if (!daten || typeof daten !== 'object') return;
  const ziel = ereignis.origin;
  if (daten.type === 'kel-office-print') {
    void drucken();
    return;
  }
  if (daten.type === 'kel-office-capabilities') {
    window.parent.postMessage({ source: 'kel-office', type: 'capabilities', capabilities: faehigkeiten() }, ziel);
    return;
  }
  if (daten.type !== 'kel-office-request' || !daten.request || !Number.isSafeInteger(daten.request.id)) return;
  const anfrage = daten.request as Anfrage;
  void anfrageBeantworten(anfrage).then((result) => {
    window.parent.postMessage({ source: 'kel-office', type: 'result', id: anfrage.id, result }, ziel);
  });
});
