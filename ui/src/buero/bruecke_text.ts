// Text documents: fonts, paragraphs, templates, the table of contents, replacing the selection.

import {
  type Absatzeigenschaften,
  MAX_TEXT,
  absatzeigenschaften,
  ersatzHtml,
  seiteneinstellung,
  stilvorgaben,
} from './bruecke_rein';
import { art, type Objekt, TEXTOPTIONEN, type Umgebung, verlaufspunkt } from './bruecke_umgebung';

export function absatzSetzen(absatz: Objekt, e: Absatzeigenschaften): void {
  const pr = absatz.GetParaPr?.() ?? absatz;
  if (e.ausrichtung) pr.SetJc(e.ausrichtung);
  if (e.vorTwips !== undefined) pr.SetSpacingBefore(e.vorTwips);
  if (e.nachTwips !== undefined) pr.SetSpacingAfter(e.nachTwips);
  if (e.zeilenabstand !== undefined) pr.SetSpacingLine(e.zeilenabstand, 'auto');
}

export function schriftPruefen(a: Record<string, unknown>, feld = 'fontSize'): void {
  const groesse = a[feld];
  if (groesse !== undefined && !(typeof groesse === 'number' && Number.isFinite(groesse) && groesse >= 1 && groesse <= 100)) {
    throw new Error('Ungültige Schriftgröße.');
  }
}

export function schriftSetzen(ziel: Objekt, familie: unknown, groesse: unknown): void {
  if (typeof familie === 'string') ziel.SetFontFamily(familie);
  if (typeof groesse === 'number') ziel.SetFontSize(Math.round(groesse * 2));
}

export function absaetze(doc: Objekt): Objekt[] {
  return doc.GetAllParagraphs?.() ?? [];
}

export function istUeberschrift(absatz: Objekt): boolean {
  const stufe = absatz.GetOutlineLvl?.();
  return typeof stufe === 'number' && stufe >= 0;
}

export function dokumentFormatieren(u: Umgebung, a: Record<string, unknown>, begonnen: () => void) {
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

export function absaetzeFormatieren(u: Umgebung, a: Record<string, unknown>, begonnen: () => void) {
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

export function vorlageAnwenden(u: Umgebung, a: Record<string, unknown>, begonnen: () => void) {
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

export function inhaltsverzeichnis(u: Umgebung, a: Record<string, unknown>, begonnen: () => void) {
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

export const EINFUEGEN_FRIST_MS = 20_000;

export async function textErsetzen(u: Umgebung, a: Record<string, unknown>, begonnen: () => void) {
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
