// Reading a document in pages: sheets, paragraphs or slides from an offset.

import { bereichsdaten } from './bruecke_tabelle';
import { art, type Objekt, TEXTOPTIONEN, type Umgebung } from './bruecke_umgebung';

export const SEITE_HOECHSTENS = 200_000;

export function seite(a: Record<string, unknown>) {
  const offset = a.offset === undefined ? 0 : a.offset;
  const limit = a.limit === undefined ? 50 : a.limit;
  if (!Number.isInteger(offset) || !Number.isInteger(limit) || (offset as number) < 0 || (limit as number) <= 0 || (limit as number) > 100) {
    throw new Error('Ungültige Seitengröße.');
  }
  return { offset: offset as number, limit: limit as number };
}

export function naechste(offset: number, limit: number, gesamt: number): number | null {
  return offset + limit < gesamt ? offset + limit : null;
}

export function begrenzt<T>(wert: T): T {
  if (JSON.stringify(wert).length >= SEITE_HOECHSTENS) {
    throw new Error('Dieser Abschnitt ist zu groß; mit kleinerem limit lesen.');
  }
  return wert;
}

export function dokumentLesen(u: Umgebung, a: Record<string, unknown>): Record<string, unknown> {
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
