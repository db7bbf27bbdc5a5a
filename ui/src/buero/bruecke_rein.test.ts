import { describe, expect, it } from 'vitest';

import {
  Ergebnistabelle,
  PDF_AUFTRAG,
  absatzeigenschaften,
  blattZitiert,
  blattnamePruefen,
  datenblattName,
  diagrammgroesse,
  diagrammkopieLesen,
  ersatzHtml,
  folienaktionPlanen,
  maskeUmkehren,
  monatAusZelle,
  ohneExterneDaten,
  pivotPlanen,
  schriftkennungPruefen,
  seiteneinstellung,
  stilvorgaben,
  alsMatrix,
  bereinigen,
  bereichLesen,
  csvText,
  fingerabdruck,
  sichererZellwert,
  spaltenname,
  spaltennummer,
} from './bruecke_rein';

describe('Zellbereiche', () => {
  it('liest A1-Bereiche und prüft Grenzen und Zellzahl', () => {
    expect(bereichLesen('A1:CV50')).toMatchObject({ zeilen: 50, spalten: 100, letzteSpalte: 100 });
    expect(bereichLesen('$b$2')).toMatchObject({ ersteZeile: 2, ersteSpalte: 2, zeilen: 1, spalten: 1 });
    expect(bereichLesen('XFD1048576')).toMatchObject({ letzteSpalte: 16_384, letzteZeile: 1_048_576 });
    const faelle: [unknown, string][] = [
      ['A1:CV51', 'Bitte einen Bereich mit höchstens 5000 Zellen wählen.'],
      ['B2:A1', 'Ungültiger Zellbereich.'],
      ['XFE1', 'Ungültiger Zellbereich.'],
      ['A1048577', 'Ungültiger Zellbereich.'],
      ['A0', 'Ein konkreter Zellbereich wie A1:D20 ist erforderlich.'],
      ['A01', 'Ein konkreter Zellbereich wie A1:D20 ist erforderlich.'],
      ['ABCD1', 'Ein konkreter Zellbereich wie A1:D20 ist erforderlich.'],
      ['A1:B2:C3', 'Ein konkreter Zellbereich wie A1:D20 ist erforderlich.'],
      ['Tabelle1!A1', 'Ein konkreter Zellbereich wie A1:D20 ist erforderlich.'],
      ['', 'Ein konkreter Zellbereich wie A1:D20 ist erforderlich.'],
      [undefined, 'Ein konkreter Zellbereich wie A1:D20 ist erforderlich.'],
    ];
    for (const [adresse, text] of faelle) expect(() => bereichLesen(adresse), String(adresse)).toThrow(text);
  });

  it('zählt Spalten von A bis XFD hin und zurück', () => {
    for (const [name, n] of [['A', 1], ['Z', 26], ['AA', 27], ['AZ', 52], ['CV', 100], ['XFD', 16_384]] as const) {
      expect(spaltennummer(name)).toBe(n);
      expect(spaltenname(n)).toBe(name);
    }
  });
});

describe('Fingerabdruck', () => {
  it('ist FNV-1a und Bernstein mit XOR über UTF-16-Einheiten', () => {
    expect(fingerabdruck('')).toBe('0-811c9dc5-1505');
    // FNV-1a of "a" is e40c292c; (5381 × 33) XOR 97 = 177604.
    expect(fingerabdruck('a')).toBe(`1-e40c292c-${(177573 ^ 97).toString(16)}`);
    // An astral character counts as two code units.
    expect(fingerabdruck('😀').startsWith('2-')).toBe(true);
    expect(fingerabdruck('ab')).not.toBe(fingerabdruck('ba'));
    expect(fingerabdruck('x'.repeat(10_000))).toBe(fingerabdruck('x'.repeat(10_000)));
  });
});

describe('Zellwerte', () => {
  it('schreibt Formeln ohne Erlaubnis als Text und weist fremde oder ausführende ab', () => {
    expect(sichererZellwert('=SUM(A1:A3)', false)).toBe("'=SUM(A1:A3)");
    expect(sichererZellwert('=SUM(A1:A3)', true)).toBe('=SUM(A1:A3)');
    expect(sichererZellwert(null, true)).toBe('');
    expect(sichererZellwert(3.5, false)).toBe(3.5);
    expect(sichererZellwert(false, false)).toBe(false);
    expect(sichererZellwert('=MYEXEC2(1)', true)).toBe('=MYEXEC2(1)');
    for (const formel of ['=WEBSERVICE("http://x")', '=webservice ("x")', '=1+rtd(1)', '=REGISTER.ID("a")', "=[Mappe.xlsx]Blatt!A1", '=_xlfn.WEBSERVICE(1)']) {
      expect(() => sichererZellwert(formel, true), formel).toThrow('Externe oder ausführende Formelverweise werden nicht übernommen.');
    }
    expect(() => sichererZellwert({}, false)).toThrow('Zellwerte müssen Text, Zahlen oder Wahrheitswerte sein.');
    expect(() => sichererZellwert('x'.repeat(32_768), false)).toThrow('Ein Zellwert ist zu lang.');
    expect(sichererZellwert('x'.repeat(32_767), false)).toHaveLength(32_767);
  });

  it('formt Werte zur Matrix des Bereichs', () => {
    expect(alsMatrix(5, 1)).toEqual([[5]]);
    expect(alsMatrix([1, 2], 1)).toEqual([[1, 2]]);
    expect(alsMatrix([1, 2], 2)).toEqual([[1], [2]]);
    expect(alsMatrix([[1], [2]], 2)).toEqual([[1], [2]]);
  });
});

describe('CSV', () => {
  it('setzt jeden Wert in Anführungszeichen und verdoppelt innere', () => {
    expect(csvText([['Sag "Hallo"', 1], [null, true]])).toBe('\uFEFF"Sag ""Hallo""";"1"\r\n"";"true"');
  });
});

describe('Ergebnistabelle', () => {
  it('behält die letzten 128 Ergebnisse', () => {
    const t = new Ergebnistabelle<string>();
    for (let i = 0; i < 129; i++) t.ablegen(i, `r${i}`);
    expect(t.groesse).toBe(128);
    expect(t.hat(0)).toBe(false);
    expect(t.holen(1)).toBe('r1');
    expect(t.holen(128)).toBe('r128');
  });
});

describe('Bereinigen', () => {
  const werte = [['Name', 'Ort'], [' Anna ', 'Bonn'], ['', ''], ['Anna', 'Köln'], [' Anna ', 'Bonn']];
  it('kürzt, entfernt leere Zeilen und doppelte nach den Vergleichsspalten', () => {
    expect(bereinigen([['=A1', ' x ']], [['1', ' x ']], 'trim', {})).toEqual([['=A1', 'x']]);
    expect(bereinigen(werte, werte, 'remove_empty_rows', {})).toEqual([werte[0], werte[1], werte[3], werte[4], ['', '']]);
    expect(bereinigen(werte, werte, 'deduplicate', {})).toEqual([werte[0], werte[1], werte[2], werte[3], ['', '']]);
    // Compared on the first column only; without a header the first row counts too.
    expect(bereinigen(werte, werte, 'deduplicate', { spalten: [0], kopf: false }))
      .toEqual([werte[0], werte[1], werte[2], werte[3], ['', '']]);
    expect(() => bereinigen(werte, werte, 'deduplicate', { spalten: [2] })).toThrow('Eine Vergleichsspalte liegt außerhalb des Bereichs.');
    // An unknown operation fails at the first row it examines, not on the header alone.
    expect(bereinigen([['Kopf']], [['Kopf']], 'sortieren', {})).toEqual([['Kopf']]);
    expect(() => bereinigen(werte, werte, 'sortieren', {})).toThrow('Unbekannte Bereinigung.');
  });
});

describe('Textdokumente', () => {
  it('Absatzeigenschaften in Twips und 240steln, Grenzen mit ihren Texten', () => {
    expect(absatzeigenschaften({ alignment: 'justify', spaceBeforePt: 6, spaceAfterPt: 0, lineSpacing: 1.5 })).toEqual({
      ausrichtung: 'both',
      vorTwips: 120,
      nachTwips: 0,
      zeilenabstand: 360,
    });
    expect(absatzeigenschaften({})).toEqual({});
    const faelle: [Record<string, unknown>, string][] = [
      [{ alignment: 'mitte' }, 'Ungültige Absatzausrichtung.'],
      [{ spaceBeforePt: 200.5 }, 'Ungültiger Absatzabstand.'],
      [{ spaceAfterPt: -1 }, 'Ungültiger Absatzabstand.'],
      [{ spaceAfterPt: Number.NaN }, 'Ungültiger Absatzabstand.'],
      [{ lineSpacing: 0.4 }, 'Ungültiger Zeilenabstand.'],
      [{ lineSpacing: '2' }, 'Ungültiger Zeilenabstand.'],
    ];
    for (const [a, text] of faelle) expect(() => absatzeigenschaften(a), JSON.stringify(a)).toThrow(text);
  });

  it('Seiteneinstellung: Millimeter zu Twips, fehlende Werte bleiben, Ränder brauchen Platz', () => {
    const a4 = { breite: 11906, hoehe: 16838, links: 1134, rechts: 1134, oben: 1134, unten: 1134 };
    expect(seiteneinstellung({ widthMm: 297, heightMm: 210 }, a4)).toEqual({ ...a4, breite: 16838, hoehe: 11906, hochformat: false });
    expect(seiteneinstellung({ leftMm: 25.4 }, a4)).toMatchObject({ links: 1440, breite: 11906, hochformat: true });
    const faelle: [Record<string, unknown>, string][] = [
      [{ topMm: 1000.1 }, 'Ungültige Seiteneinstellung.'],
      [{ widthMm: 'A4' }, 'Ungültige Seiteneinstellung.'],
      [{ widthMm: 0 }, 'Die Seitengröße muss positiv sein.'],
      [{ leftMm: 105, rightMm: 105 }, 'Die Seitenränder lassen keinen Textbereich frei.'],
    ];
    for (const [p, text] of faelle) expect(() => seiteneinstellung(p, a4), JSON.stringify(p)).toThrow(text);
  });

  it('Formatvorlagen: character heißt run, Absatzwerte nur für Absatzvorlagen, Grenzen', () => {
    const [absatz, zeichen] = stilvorgaben([
      { name: 'Überschrift 1', kind: 'paragraph', fontSize: 16, bold: true, alignment: 'center', basedOn: 'Standard' },
      { name: 'Betont', kind: 'character', italic: true, alignment: 'center' },
    ]);
    expect(absatz).toMatchObject({ art: 'paragraph', fontSize: 16, bold: true, basedOn: 'Standard', absatz: { ausrichtung: 'center' } });
    expect(zeichen).toMatchObject({ art: 'run', italic: true, absatz: {} });
    const faelle: [unknown, string][] = [
      [[], 'Formatvorlagen fehlen oder sind zu umfangreich.'],
      [Array(501).fill({ name: 'a', kind: 'run' }), 'Formatvorlagen fehlen oder sind zu umfangreich.'],
      [[{ name: '', kind: 'run' }], 'Ungültige Formatvorlage.'],
      [[{ name: 'x'.repeat(257), kind: 'run' }], 'Ungültige Formatvorlage.'],
      [[{ name: 'a', kind: 'table' }], 'Ungültige Formatvorlage.'],
      [[{ name: 'a', kind: 'run', fontSize: 101 }], 'Ungültige Schriftgröße.'],
      [[{ name: 'a', kind: 'paragraph', lineSpacing: 9 }], 'Ungültiger Zeilenabstand.'],
    ];
    for (const [s, text] of faelle) expect(() => stilvorgaben(s)).toThrow(text);
  });

  it('Ersatztext wird je Zeile ein Absatz, maskiert, leere Zeilen behalten ihren Umbruch', () => {
    expect(ersatzHtml('A & B\r\n\n<i>x</i>')).toBe('<p>A &amp; B</p><p><br></p><p>&lt;i&gt;x&lt;/i&gt;</p>');
  });
});

describe('Tabellenblätter, Pivot und Diagramme', () => {
  it('Blattnamen: verbotene Zeichen, Länge, vorhandene ohne Groß- und Kleinschreibung; Zitat', () => {
    expect(blattnamePruefen('Auswertung 2026', ['Tabelle1'])).toBe('Auswertung 2026');
    for (const n of ['', 'x'.repeat(32), 'a/b', 'a[1]', 'a:b', 'a?', 'a*', 'a\\b', 7]) {
      expect(() => blattnamePruefen(n, []), String(n)).toThrow('Ungültiger Name für das neue Tabellenblatt.');
    }
    expect(() => blattnamePruefen('TABELLE1', ['Tabelle1'])).toThrow('Das Zielblatt existiert bereits. Bitte einen neuen Namen wählen.');
    expect(blattZitiert("Max' Blatt")).toBe("'Max'' Blatt'");
    expect(datenblattName('x'.repeat(30))).toBe('x'.repeat(23) + '_Daten');
  });

  it('Monate aus Seriennummern beider Datumssysteme und aus geschriebenen Daten', () => {
    const faelle: [unknown, string, boolean, string][] = [
      [1, '', false, '1899-12'],
      [45_658, '', false, '2025-01'],
      ['45658.75', '', false, '2025-01'],
      [45_658, '', true, '2029-01'],
      ['2026-03-31T10:00', '', false, '2026-03'],
      ['', '7.3.2026', false, '2026-03'],
      ['24.12.2026', '', false, '2026-12'],
      ['31.02', '', false, '1900-01'],
    ];
    for (const [w, t, s1904, monat] of faelle) expect(monatAusZelle(w, t, s1904), String(w)).toBe(monat);
    expect(() => monatAusZelle(0, '', false)).toThrow('Ungültiges Datum in der Monatsspalte.');
    expect(() => monatAusZelle(2_958_466, '', false)).toThrow('Ungültiges Datum in der Monatsspalte.');
    for (const t of ['2026-13-01', '1.2.26', 'März 2026', '2026/03/01', '32.1.2026']) {
      expect(() => monatAusZelle(t, '', false), t).toThrow('Datum nicht eindeutig lesbar; die Monatsspalte zuerst bereinigen.');
    }
  });

  it('Pivotplan: eindeutige Überschriften, Monatskopie, Felder, Zellgrenze der Kopie', () => {
    const werte = [['Datum', 'Region', 'Umsatz'], [45_658, 'Nord', 5], ['2025-02-03', 'Süd', 7]];
    const plan = pivotPlanen(werte, werte, { monthField: 'Datum', rows: ['Monat'], dataField: 'Umsatz' }, false);
    expect(plan.kopie).toEqual([['Datum', 'Region', 'Umsatz', 'Monat'], [45_658, 'Nord', 5, '2025-01'], ['2025-02-03', 'Süd', 7, '2025-02']]);
    expect(pivotPlanen(werte, werte, { rows: ['Region'], columns: [], dataField: 'Umsatz' }, false).kopie).toBeNull();
    const faelle: [unknown[][], Record<string, unknown>, string][] = [
      [[['A', 'B']], { rows: ['A'], dataField: 'B' }, 'Pivot-Daten brauchen eindeutige Überschriften und mindestens eine Datenzeile.'],
      [[['A', 'A'], [1, 2]], { rows: ['A'], dataField: 'A' }, 'Pivot-Daten brauchen eindeutige Überschriften und mindestens eine Datenzeile.'],
      [[['A', ' '], [1, 2]], { rows: ['A'], dataField: 'A' }, 'Pivot-Daten brauchen eindeutige Überschriften und mindestens eine Datenzeile.'],
      [werte, { monthField: 'Tag', rows: ['Region'], dataField: 'Umsatz' }, 'Die Datumsspalte fehlt oder die Monatsspalte existiert bereits.'],
      [werte, { monthField: 'Datum', monthLabel: 'Region', rows: ['Region'], dataField: 'Umsatz' }, 'Die Datumsspalte fehlt oder die Monatsspalte existiert bereits.'],
      [werte, { rows: ['Monat'], dataField: 'Umsatz' }, 'Ein Pivot-Feld fehlt in den gelesenen Überschriften.'],
      [werte, { rows: 'Region', dataField: 'Umsatz' }, 'Ein Pivot-Feld fehlt in den gelesenen Überschriften.'],
      [[['D', 'W'], ...Array.from({ length: 1667 }, () => [1, 2])], { monthField: 'D', rows: ['Monat'], dataField: 'W' }, 'Die Pivot-Datenkopie überschreitet 5000 Zellen.'],
    ];
    for (const [w, a, text] of faelle) expect(() => pivotPlanen(w, w, a, false), JSON.stringify(a)).toThrow(text);
  });

  it('Diagrammkopie ohne externe Daten in jeder Tiefe, Größe in EMU und ihre Grenzen', () => {
    expect(ohneExterneDaten({ type: 'chartSpace', externalData: { id: 'x' }, chart: { plot: [{ externalData: 1, v: 2 }] } })).toEqual({
      type: 'chartSpace',
      chart: { plot: [{ v: 2 }] },
    });
    expect(diagrammkopieLesen('{"type":"chartSpace","a":1}')).toEqual({ type: 'chartSpace', a: 1 });
    expect(() => diagrammkopieLesen(undefined)).toThrow('Die bestätigte Diagrammkopie fehlt.');
    expect(() => diagrammkopieLesen('x'.repeat(1_000_001))).toThrow('Die bestätigte Diagrammkopie fehlt.');
    for (const t of ['{', '{"type":"chart"}', '[]']) expect(() => diagrammkopieLesen(t)).toThrow('Ungültige Diagrammkopie.');
    expect(diagrammgroesse({})).toEqual({ breite: 5_760_000, hoehe: 3_600_000 });
    expect(diagrammgroesse({ widthMm: 400, heightMm: 20 })).toEqual({ breite: 14_400_000, hoehe: 720_000 });
    for (const a of [{ widthMm: 19 }, { widthMm: 401 }, { heightMm: 301 }, { heightMm: '100' }]) {
      expect(() => diagrammgroesse(a), JSON.stringify(a)).toThrow('Ungültige Diagrammgröße.');
    }
  });
});

describe('Folien und PDF', () => {
  it('Folienaktionen: Nummern, Zielpositionen, die letzte Folie bleibt', () => {
    expect(folienaktionPlanen({ operation: 'add' }, 3)).toEqual({ operation: 'add', folie: null, position: 3 });
    expect(folienaktionPlanen({ operation: 'move', slideIndex: 0, position: 2 }, 3)).toEqual({ operation: 'move', folie: 0, position: 2 });
    expect(folienaktionPlanen({ operation: 'delete', slideIndex: 1, position: 99 }, 3)).toEqual({ operation: 'delete', folie: 1, position: null });
    const faelle: [Record<string, unknown>, number, string][] = [
      [{ operation: 'rename' }, 3, 'Unbekannte Folienaktion.'],
      [{ operation: 'duplicate', slideIndex: 3 }, 3, 'Die Foliennummer muss aus der gelesenen Präsentation stammen.'],
      [{ operation: 'delete', slideIndex: 0.5 }, 3, 'Die Foliennummer muss aus der gelesenen Präsentation stammen.'],
      [{ operation: 'delete', slideIndex: 0 }, 1, 'Die letzte Folie kann nicht entfernt werden.'],
      [{ operation: 'move', slideIndex: 0 }, 3, 'Ungültige Zielposition.'],
      [{ operation: 'add', position: 4 }, 3, 'Ungültige Zielposition.'],
      [{ operation: 'duplicate', slideIndex: 0, position: -1 }, 3, 'Ungültige Zielposition.'],
    ];
    for (const [a, n, text] of faelle) expect(() => folienaktionPlanen(a, n), JSON.stringify(a)).toThrow(text);
  });

  it('Schriftkennungen, die Maske in beide Richtungen und der Wandlungsauftrag', () => {
    expect(schriftkennungPruefen('k7/002')).toBe('k7/002');
    for (const id of ['', '../x', 'a..b', 'a b', 'a%2F', 7]) {
      expect(() => schriftkennungPruefen(id), String(id)).toThrow('Ungültige lokale Schriftkennung.');
    }
    const roh = Uint8Array.from({ length: 40 }, (_, i) => i);
    const verkleidet = maskeUmkehren(roh);
    expect(verkleidet[0]).toBe(0xa0);
    expect(verkleidet[16]).toBe(16 ^ 0xa0);
    expect(verkleidet[35]).toBe(35);
    expect(maskeUmkehren(verkleidet)).toEqual(roh);
    expect(PDF_AUFTRAG.indexOf('<m_sFontDir>')).toBeLessThan(PDF_AUFTRAG.indexOf('<m_bIsNoBase64>false'));
    expect(PDF_AUFTRAG).toContain('<m_nFormatFrom>8196</m_nFormatFrom><m_nFormatTo>513</m_nFormatTo>');
  });
});
