import { describe, expect, it } from 'vitest';
import { brotkrumen, eintraegeZeigen, ersteEintraege, eintragSymbol, groessenText, startort, zeitText, type Eintrag } from './ordner';

const datei = (name: string, geaendert?: number, mehr: Partial<Eintrag> = {}): Eintrag => ({ name, pfad: `/a/${name}`, ordner: false, groesse: 1, geaendert, zeigbar: false, ...mehr });

// Names whose German order is hard: umlauts, ß, case, digit runs, ligatures, other scripts.
const SCHWIERIGE_NAMEN = [
  'Zebra', 'zebra', 'Äpfel', 'apfel', 'Apfel', 'Öl', 'oel', 'Ol', 'Übung', 'ubung', 'Straße', 'strasse', 'STRASSE', 'Strassen',
  'file10', 'file9', 'file010', 'file09', 'file1', 'file', 'file 2', 'file-2', 'file_2', 'file.2', 'Datei.txt', 'datei.TXT',
  'Bericht 2024-03-04.pdf', 'Bericht 2024-3-4.pdf', 'bericht 2024-03-05.pdf', '10 Jahre', '9 Leben', '0', '00', '007',
  'é', 'e', 'É', 'ß', 'ss', 'Maße', 'Masse', 'Mass', 'Mäßig', 'mässig', 'x99999999999999999999999', 'x100000000000000000000000',
  '_unten', '-strich', '(Klammer)', 'Ñandú', 'nandu', '日本', 'Ωmega', 'omega', '😀 Bild.png', 'a\u0301', 'á', 'ﬁle', 'ｆｉｌｅ', 'FILE', 'Ⅻ', 'XII', '²', '2',
];
const schwierige = () => SCHWIERIGE_NAMEN.map((n, i) => datei(n, i % 4 === 0 ? undefined : (i * 7) % 5, { ordner: i % 6 === 0 }));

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
    expect(zeitText(new Date(2026, 3, 7, 9, 5).getTime(), jetzt)).toBe('07.04.2026');
    expect(zeitText(new Date(2025, 4, 7, 9, 5).getTime(), jetzt)).toBe('07.05.2025');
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

  // The order is the collation's alone, ties in listing order; the sort's preparation must never
  // show through.
  it.each(['az', 'za', 'neu'] as const)('schwierige Namen in der Ordnung %s wie die deutsche Sortierung selbst', (ordnung) => {
    const eintraege = schwierige();
    const sammlung = new Intl.Collator('de', { sensitivity: 'base', numeric: true });
    const bezug = (liste: Eintrag[]) => [...liste].sort((a, b) => {
      if (a.ordner !== b.ordner) return a.ordner ? -1 : 1;
      if (ordnung === 'neu') {
        const d = (b.geaendert ?? -1) - (a.geaendert ?? -1);
        if (d !== 0) return d;
      }
      return sammlung.compare(a.name, b.name) * (ordnung === 'za' ? -1 : 1);
    }).map((e) => e.pfad);
    // Listed the other way round, equal names come in that other order.
    for (const liste of [eintraege, [...eintraege].reverse()])
      expect(eintraegeZeigen(liste, '', ordnung).map((e) => e.pfad)).toEqual(bezug(liste));
  });

  // Names of plain ASCII take a shorter road than the collation; their order must be its own,
  // for digit runs with leading zeros, case, spaces and every punctuation mark.
  it('reine ASCII-Namen wie die deutsche Sortierung selbst', () => {
    const sammlung = new Intl.Collator('de', { sensitivity: 'base', numeric: true });
    let zustand = 7;
    const zufall = (n: number) => {
      zustand = (zustand * 1103515245 + 12345) % 2147483648;
      return zustand % n;
    };
    const haeufig = 'aAbBzZ0019 -_.,~()#+';
    const namen = Array.from({ length: 3000 }, () =>
      Array.from({ length: 1 + zufall(9) }, () => (zufall(2) ? haeufig[zufall(haeufig.length)] : String.fromCharCode(32 + zufall(95)))).join(''));
    const liste = [...namen, ...namen.slice(0, 300).map((n) => n.toUpperCase().replace(/\d+/, (z) => `00${z}`))].map((n) => datei(n));
    for (const ordnung of ['az', 'za'] as const) {
      const bezug = [...liste].sort((a, b) => sammlung.compare(a.name, b.name) * (ordnung === 'za' ? -1 : 1)).map((e) => e.pfad);
      expect(eintraegeZeigen(liste, '', ordnung).map((e) => e.pfad)).toEqual(bezug);
      expect(ersteEintraege(liste, '', ordnung, 40).erste.map((e) => e.pfad)).toEqual(bezug.slice(0, 40));
    }
  });

  it('5.000 Dateien nach Zahlenwert, in jeder Ordnung der Auflistung', () => {
    const zahlen = Array.from({ length: 5000 }, (_, i) => i);
    const byteweise = zahlen.map((i) => `datei${i}.txt`).sort();
    const erwartet = zahlen.map((i) => `datei${i}.txt`);
    expect(eintraegeZeigen(byteweise.map((n) => datei(n)), '', 'az').map((e) => e.name)).toEqual(erwartet);
    expect(eintraegeZeigen(byteweise.map((n) => datei(n)), '', 'za').map((e) => e.name)).toEqual([...erwartet].reverse());
  });

  // The first rows of a first paint come from one pass; they must be exactly the whole sort's.
  it.each([
    ['az', '', 10], ['za', '', 10], ['neu', '', 10], ['az', 'e', 5], ['neu', 'FILE', 3], ['az', '', 0], ['za', '', 500], ['az', 'keiner', 4],
  ] as const)('die ersten Einträge in der Ordnung %s mit Filter „%s“, n = %s, wie die ganze Sortierung', (ordnung, filter, n) => {
    const zahlen = Array.from({ length: 300 }, (_, i) => datei(`datei${i}.txt`, i % 7));
    for (const liste of [schwierige(), [...schwierige()].reverse(), [...zahlen].sort((a, b) => (a.name < b.name ? -1 : 1))]) {
      const ganz = eintraegeZeigen(liste, filter, ordnung);
      const { erste, anzahl } = ersteEintraege(liste, filter, ordnung, n);
      expect(erste.map((e) => e.pfad)).toEqual(ganz.slice(0, n).map((e) => e.pfad));
      expect(anzahl).toBe(ganz.length);
    }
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
