// Spreadsheet ranges: reading with formulas and error cells, writing, formatting, cleaning.

import { alsMatrix, bereinigen, bereichLesen, sichererZellwert, zelladresse } from './bruecke_rein';
import { type Objekt, type Umgebung, verlaufspunkt } from './bruecke_umgebung';

export function blatt(u: Umgebung, a: Record<string, unknown>): Objekt {
  const s = typeof a.sheet === 'string' ? u.api.GetSheet(a.sheet) : u.api.GetActiveSheet();
  if (!s) throw new Error('Das Tabellenblatt existiert nicht.');
  return s;
}

export function bereichskontext(u: Umgebung, a: Record<string, unknown>) {
  const s = blatt(u, a);
  const adresse = typeof a.range === 'string' ? a.range : s.GetSelection().GetAddress(false, false);
  return { blatt: s, adresse: String(adresse).replace(/\$/g, ''), bereich: bereichLesen(adresse) };
}

export const FEHLERWERTE = ['#REF!', '#VALUE!', '#DIV/0!', '#N/A', '#NAME?', '#NUM!', '#NULL!', '#SPILL!', '#CALC!'];

export function bereichsdaten(u: Umgebung, a: Record<string, unknown>) {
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

export function bereichSchreiben(u: Umgebung, a: Record<string, unknown>, begonnen: () => void) {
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

export function bereichFormatieren(u: Umgebung, a: Record<string, unknown>, begonnen: () => void) {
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

export function bereichBereinigen(u: Umgebung, a: Record<string, unknown>, begonnen: () => void) {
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
