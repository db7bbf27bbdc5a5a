import { describe, expect, it } from 'vitest';
import { brotkrumen, eintraegeZeigen, eintragSymbol, groessenText, startort, zeitText, type Eintrag } from './ordner';

const datei = (name: string, geaendert?: number, mehr: Partial<Eintrag> = {}): Eintrag => ({ name, pfad: `/a/${name}`, ordner: false, groesse: 1, geaendert, zeigbar: false, ...mehr });

describe('Dateiansicht, Regeln', () => {
  it.each([
    ['/home/max/Projekte', [['/', '/'], ['home', '/home'], ['max', '/home/max'], ['Projekte', '/home/max/Projekte']]],
    ['/', [['/', '/']]],
    ['C:\\Daten\\Projekte', [['C:', 'C:\\'], ['Daten', 'C:\\Daten'], ['Projekte', 'C:\\Daten\\Projekte']]],
    ['C:\\', [['C:', 'C:\\']]],
    ['//srv//teil/', [['/', '/'], ['srv', '/srv'], ['teil', '/srv/teil']]],
  ])('die Krumen von %s', (pfad, erwartet) => {
    expect(brotkrumen(pfad).map((k) => [k.name, k.pfad])).toEqual(erwartet);
  });

  it.each([
    [null, ''], [0, '0 B'], [1023, '1023 B'], [1024, '1 KB'], [1_048_575, '1024 KB'], [1_048_576, '1.0 MB'],
    [3_565_158, '3.4 MB'], [10_485_759, '10.0 MB'], [10_485_760, '10 MB'], [13_631_488, '13 MB'],
  ])('die Grösse %s', (bytes, text) => {
    expect(groessenText(bytes)).toBe(text);
  });

  it('Zeiten: heute die Uhrzeit, sonst das Datum, ohne Zeit nichts', () => {
    const jetzt = new Date(2026, 4, 7, 18, 0);
    expect(zeitText(new Date(2026, 4, 7, 9, 5).getTime(), jetzt)).toBe('09:05');
    expect(zeitText(new Date(2026, 4, 6, 23, 59).getTime(), jetzt)).toBe('06.05.2026');
    expect(zeitText(undefined, jetzt)).toBe('');
  });

  it('Ordner oben, deutsche Sortierung mit Zahlen nach Wert, Zeiten absteigend, ohne Zeit zuletzt', () => {
    const eintraege = [datei('file10', 5), datei('file9', 7), datei('Äpfel', undefined), datei('apfel2', 9), { ...datei('zett', 1), ordner: true }, { ...datei('alpha'), ordner: true }];
    const namen = (o: 'az' | 'za' | 'neu', f = '') => eintraegeZeigen(eintraege, f, o).map((e) => e.name);
    expect(namen('az')).toEqual(['alpha', 'zett', 'Äpfel', 'apfel2', 'file9', 'file10']);
    expect(namen('za')).toEqual(['zett', 'alpha', 'file10', 'file9', 'apfel2', 'Äpfel']);
    expect(namen('neu')).toEqual(['zett', 'alpha', 'apfel2', 'file9', 'file10', 'Äpfel']);
    expect(namen('az', '  FILE ')).toEqual(['file9', 'file10']);
  });

  it('der Startort ist der erste Ordner vor einem Laufwerk, sonst der erste', () => {
    expect(startort([{ name: 'C:', pfad: 'C:\\', laufwerk: true }, { name: 'Dokumente', pfad: '/d', laufwerk: false }])?.pfad).toBe('/d');
    expect(startort([{ name: '/', pfad: '/', laufwerk: true }])?.pfad).toBe('/');
    expect(startort([])).toBeUndefined();
  });

  it.each([['a.EML', 'envelope-simple'], ['b.docm', 'file-doc'], ['c.csv', 'file-xls'], ['d.pdf', 'file-pdf'], ['e.webp', 'file-image'], ['f.7z', 'file-zip'], ['g', 'file']])(
    'das Symbol von %s', (name, symbol) => {
      expect(eintragSymbol({ name, ordner: false })).toBe(symbol);
    });
});
