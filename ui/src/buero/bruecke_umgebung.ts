// What every operation of the office bridge shares: the page's session, file name and
// document kind, the editor it reaches, the revision fingerprint and the offered operations.

import { type Art, MAX_QUELLE, artAusName, fingerabdruck } from './bruecke_rein';

/* eslint-disable @typescript-eslint/no-explicit-any */
export type Objekt = any;

export interface Anfrage {
  id: number;
  tool: string;
  arguments?: Record<string, unknown>;
}

export class Auftragsfehler extends Error {
  constructor(
    nachricht: string,
    readonly begonnen: boolean,
  ) {
    super(nachricht);
  }
}

export const TEXTOPTIONEN = {
  Numbering: true,
  Math: true,
  ParaSeparator: '\n',
  TableRowSeparator: '\n',
  TableCellSeparator: '\t',
  NewLineSeparator: '\n',
  TabSymbol: '\t',
};

export const parameter = new URLSearchParams(window.location.search);
export const schluessel = parameter.get('schluessel') ?? '';
export const dateiname = parameter.get('name') ?? 'Dokument';
export const art: Art | null = artAusName(dateiname);

export interface Umgebung {
  fenster: Objekt;
  editor: Objekt;
  api: Objekt;
}

export function editorfenster(): Objekt | null {
  const rahmen =
    (document.querySelector('#editor iframe') as HTMLIFrameElement | null) ?? document.querySelector('iframe');
  let w: Objekt = rahmen?.contentWindow ?? null;
  if (w && !w.ATTRAPPE && w.frames && w.frames.length > 0) w = w.frames[0];
  return w;
}

export function umgebung(): Umgebung {
  const fenster = editorfenster();
  if (!fenster) throw new Error('Der Editor ist noch nicht bereit.');
  const editor = fenster.editor ?? fenster.Asc?.editor;
  const api = art ? fenster.AscBuilder?.[art]?.Api : undefined;
  if (!editor || !api) throw new Error('Die Agentenschnittstelle dieses Euro-Office-Editors ist nicht verfügbar.');
  return { fenster, editor, api };
}

export function alsText(wert: unknown): string {
  return typeof wert === 'string' ? wert : JSON.stringify(wert);
}

export function revision(u: Umgebung): string {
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

export function faehigkeiten(): string[] {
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

export function verlaufspunkt(u: Umgebung): void {
  if (art === 'Cell') u.api.CreateNewHistoryPoint?.();
  else if (art === 'Word') u.api.GetDocument().CreateNewHistoryPoint?.();
  else u.api.GetPresentation().CreateNewHistoryPoint?.();
}
