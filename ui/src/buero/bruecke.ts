// The office bridge inside the editor package's page: it answers the editor
// window's requests with a fixed set of operations on the editor, each tied
// to the revision the co-worker read, and sends saved and exported bytes to
// the scheme host. It runs no code a request supplies.

import {
  type Art,
  Ergebnistabelle,
  MAX_QUELLE,
  alsMatrix,
  artAusName,
  bereinigen,
  bereichLesen,
  csvText,
  endungAusName,
  fingerabdruck,
  sichererZellwert,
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
    if (typeof u.editor.asc_getMacros === 'function') liste.push('office.read_macros');
    if (!u.editor.canEdit?.()) return liste;
    liste.push('office.undo', 'office.redo', 'office.save_document', 'office.export_document');
    if (art === 'Cell' && typeof u.api.GetActiveSheet === 'function') {
      liste.push('office.read_range', 'office.write_range', 'office.format_range', 'office.clean_range');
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
  // The PDF converter of the editor is not driven yet.
  if (format === 'pdf') throw new Error('Diese Funktion ist im geöffneten Editor nicht verfügbar.');
  if (format !== endungAusName(dateiname)) throw new Error('Dieses Format passt nicht zum geöffneten Dokument.');
  const roh = await u.fenster.ATTRAPPE.speichern(format);
  if (revision(u) !== vorher) throw new Error('Das Dokument wurde während der Vorbereitung geändert. Bitte erneut lesen.');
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

window.addEventListener('message', (ereignis: MessageEvent) => {
  if (window.parent === window || ereignis.source !== window.parent) return;
  const daten = ereignis.data as Objekt;
  if (!daten || typeof daten !== 'object') return;
  const ziel = ereignis.origin;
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
