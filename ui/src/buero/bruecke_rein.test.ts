import { describe, expect, it } from 'vitest';

import {
  Ergebnistabelle,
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
