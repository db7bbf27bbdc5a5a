// Charts and pivot tables: native ones, and charts copied between documents.

import {
  DIAGRAMMTYPEN,
  MAX_DIAGRAMM,
  blattZitiert,
  blattnamePruefen,
  datenblattName,
  diagrammgroesse,
  diagrammkopieLesen,
  ohneExterneDaten,
  pivotPlanen,
  sichererZellwert,
  zelladresse,
} from './bruecke_rein';
import { folieHolen } from './bruecke_folien';
import { bereichsdaten, bereichskontext, blatt } from './bruecke_tabelle';
import { art, type Objekt, type Umgebung, verlaufspunkt } from './bruecke_umgebung';

export function pivotAnlegen(u: Umgebung, a: Record<string, unknown>, begonnen: () => void) {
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

export function diagrammAnlegen(u: Umgebung, a: Record<string, unknown>, begonnen: () => void) {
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

export function diagrammeDes(u: Umgebung, a: Record<string, unknown>): Objekt[] {
  if (art === 'Cell') return blatt(u, a).GetAllCharts?.() ?? [];
  if (art === 'Slide') {
    return folieHolen(u.api.GetPresentation(), a.slideIndex, 'Eine konkrete Foliennummer ist erforderlich.').GetAllCharts?.() ?? [];
  }
  return u.api.GetDocument().GetAllCharts?.() ?? [];
}

export function diagrammKopieren(u: Umgebung, a: Record<string, unknown>) {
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

export function diagrammEinfuegen(u: Umgebung, a: Record<string, unknown>, begonnen: () => void) {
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
