import { describe, expect, it } from 'vitest';
import {
  aktionsprotokollLesen,
  angeboteneAuswahl,
  antwortTeilen,
  diagrammBerechnen,
  diagrammLabel,
  initialen,
  kartenPruefen,
  kennzahlenPruefen,
  schnellantworten,
  zahlenspalte,
} from './antwortformat';
import { freigabeAntwortErkennen, istFreigabetext } from './freigabetext';
import { inlineLesen, richtextLesen } from './richtext';

const block = (tag: string, inhalt: unknown) => `\`\`\`${tag}\n${JSON.stringify(inhalt)}\n\`\`\``;
const meldung = (title = 'Titel', body = 'Text') => ({ category: 'info', title, body });

describe('Freigabeantworten wie der Kern sie liest', () => {
  it.each([
    ['Ja, bitte!', { erlauben: true, nummer: null }],
    ['  JA.  ', { erlauben: true, nummer: null }],
    ['Freigabe 12: ja', { erlauben: true, nummer: 12n }],
    ['ja freigabe 12', { erlauben: true, nummer: 12n }],
    ['freigabe +7 nein', { erlauben: false, nummer: 7n }],
    ['Nein, bitte nicht.', { erlauben: false, nummer: null }],
    ['freigabe 0 ja', null],
    ['freigabe -3 ja', null],
    ['freigabe zwölf ja', null],
    ['freigabe 92233720368547758070 ja', null],
    ['freigabe 9223372036854775808 ja', null],
    ['ja freigabe', null],
    ['ja bitte ausführen?', null],
    ['ja; bitte', null],
    ['Ja gerne', null],
    ['', null],
    ['freigabe 3 freigabe 4 ja', null],
  ])('%j', (text, erwartet) => {
    expect(freigabeAntwortErkennen(text)).toEqual(erwartet);
  });

  it('nennt eine Freigabe oder lehnt ab, während eine wartet', () => {
    for (const t of ['Freigabe 1: Ja, bitte ausführen.', 'Ja, Freigabe 3', 'Freigabe 3 ja', 'Freigabe +3: ja', 'Freigabe 3! Ja']) {
      expect(istFreigabetext(t, false)).toBe(true);
    }
    expect(istFreigabetext('Nein danke', true)).toBe(true);
    expect(istFreigabetext('Nein danke', false)).toBe(false);
    expect(istFreigabetext('Ja', true)).toBe(false);
    expect(istFreigabetext('Variante A', true)).toBe(false);
  });
});

describe('Blöcke und ihre Grenzen', () => {
  it('Meldungen: höchstens 12, Titel bis 180, Text bis 4.000 Zeichen, sonst roh', () => {
    const zwoelf = Array.from({ length: 12 }, () => meldung());
    expect(antwortTeilen(block('notices', zwoelf))[0].art).toBe('notices');
    expect(antwortTeilen(block('notices', [...zwoelf, meldung()]))[0].art).toBe('roh');
    expect(antwortTeilen(block('notices', [meldung('x'.repeat(180))]))[0].art).toBe('notices');
    expect(antwortTeilen(block('notices', [meldung('x'.repeat(181))]))[0].art).toBe('roh');
    expect(antwortTeilen(block('notices', [meldung('T', 'x'.repeat(4000))]))[0].art).toBe('notices');
    expect(antwortTeilen(block('notices', [meldung('T', 'x'.repeat(4001))]))[0].art).toBe('roh');
    expect(antwortTeilen(block('notices', [{ ...meldung(), category: 'spam' }]))[0].art).toBe('roh');
    expect(antwortTeilen(block('notices', [meldung('  ')]))[0].art).toBe('roh');
    expect(antwortTeilen('```notices\n{kaputt\n```')[0]).toEqual({ art: 'roh', text: '{kaputt' });
    const [t] = antwortTeilen(block('notices', [{ ...meldung(' T '), tone: 'laut', date: ` ${'d'.repeat(150)}`, account: 'a'.repeat(300) }]));
    expect(t).toMatchObject({ meldungen: [{ title: 'T', date: 'd'.repeat(100), account: 'a'.repeat(254) }] });
    expect((t as { meldungen: { tone?: string }[] }).meldungen[0].tone).toBeUndefined();
  });

  it('Vorschläge: vier, je 120 Zeichen; nichts übrig ist roh', () => {
    const [t] = antwortTeilen(block('vorschlaege', ['a', 'b', ' c ', 'd', 'e', 'x'.repeat(200)]));
    expect(t).toEqual({ art: 'vorschlaege', texte: ['a', 'b', 'c', 'd'] });
    const [lang] = antwortTeilen(block('vorschlaege', ['x'.repeat(200)]));
    expect(lang).toEqual({ art: 'vorschlaege', texte: ['x'.repeat(120)] });
    expect(antwortTeilen(block('vorschlaege', [' ', 3]))[0].art).toBe('roh');
  });

  it('Karten, Kennzahlen und Diagramm werden bereinigt', () => {
    const karten = kartenPruefen([
      { art: 'mail', betreff: 'x'.repeat(700), anhang: true, groesse: 12, leer: null, tief: {} },
      { art: 'fax' },
      ...Array.from({ length: 14 }, () => ({ art: 'notiz' })),
    ])!;
    expect(karten).toHaveLength(12);
    expect(karten[0]).toEqual({ art: 'mail', betreff: 'x'.repeat(600), anhang: true, groesse: '12' });
    expect(kartenPruefen([{ art: 'fax' }])).toBeNull();
    const kz = kennzahlenPruefen([{ titel: 'Offen', wert: 3 }, { titel: 'ohne Wert' }, ...Array.from({ length: 9 }, () => ({ titel: 'a', wert: 'b', hinweis: 'c' }))])!;
    expect(kz).toHaveLength(8);
    expect(kz[0]).toEqual({ titel: 'Offen', wert: '3' });
    const [d] = antwortTeilen(block('diagramm', { art: 'linie', werte: [{ name: 'a', wert: 1 }, { name: '', wert: 2 }, { name: 'b', wert: 'x' }, ...Array.from({ length: 30 }, (_, i) => ({ name: `n${i}`, wert: i }))] }));
    expect(d.art === 'diagramm' && d.diagramm.werte.length).toBe(24);
    expect(antwortTeilen(block('diagramm', [1]))[0].art).toBe('roh');
  });

  it('Zäune: Tags in Kleinschrift mit Umlauten, unbekannte roh, ein offener Zaun ist Text', () => {
    const teile = antwortTeilen('Vorher\n```REGELN\n```\n```Größe\n  x  \n```\nMitte\n```kennzahlen\n[]\n```\nnachher ``` offen');
    expect(teile.map((t) => t.art)).toEqual(['text', 'regeln', 'roh', 'text', 'kennzahlen', 'text']);
    expect(teile[2]).toEqual({ art: 'roh', text: '  x' });
    expect(teile[5]).toEqual({ art: 'text', text: 'nachher ``` offen' });
  });

  it('Tabellen mit und ohne äußere Striche, rechtsbündige Zahlenspalten', () => {
    const teile = antwortTeilen('Intro\n| A | Betrag | C |\n|---|:---:|---\n| x | 1.200,50 € | 3 |\n| y | -4 % |  |\nDanach');
    expect(teile.map((t) => t.art)).toEqual(['text', 'tabelle', 'text']);
    const t = teile[1] as { kopf: string[]; zeilen: string[][] };
    expect(t.kopf).toEqual(['A', 'Betrag', 'C']);
    expect([0, 1, 2].map((s) => zahlenspalte(t.zeilen, s))).toEqual([false, true, true]);
    expect(zahlenspalte([], 0)).toBe(false);
    expect(zahlenspalte([['3 Std.'], ['2h'], ['12 Std']], 0)).toBe(true);
    expect(zahlenspalte([['3 Tage']], 0)).toBe(false);
    // Separator cells need three hyphens.
    expect(antwortTeilen('| a |\n| -- |').map((x) => x.art)).toEqual(['text']);
  });
});

describe('Angebotene Auswahl ohne Auszeichnung', () => {
  const liste = (punkte: string[]) => punkte.map((p) => `- ${p}`).join('\n');

  it.each([
    ['Welche Variante passt dir?\n' + liste(['A', 'B', 'C']), ['A', 'B', 'C']],
    ['Welche Variante passt dir?\n' + liste(['A', 'B', 'C', 'Freigabe 1: Ja, bitte ausführen.']), ['A', 'B', 'C']],
    ['## **Deine Optionen:**\n1. **Eins**\n2) [Zwei](https://x.de) ?', ['Eins', 'Zwei']],
    [liste(['Morgen', 'Übermorgen']) + '\n\nWas davon passt?', ['Morgen', 'Übermorgen']],
    ['Nimm eine (1, 2 oder 3)?\n* a\n* b\n  weiter\n\n* c', ['a', 'b weiter', 'c']],
    ['Zur Auswahl\n• x;\n• y,', ['x', 'y']],
  ])('%j', (text, punkte) => {
    expect(angeboteneAuswahl(text)?.punkte).toEqual(punkte);
  });

  it.each([
    ['Hier die Schritte:\n' + liste(['A', 'B', 'C'])],
    ['Welche passt?\n' + liste(['A', 'B', 'C', 'D', 'E', 'F', 'G'])],
    ['Welche passt?\n' + liste(['A', 'x'.repeat(241)])],
    ['Welche passt?\n' + liste(['A', 'Freigabe 3 ja'])],
    ['Welche passt?\n```\n- A\n- B\n```'],
    [liste(['A', 'B']) + '\nWelche davon?\n- C'],
  ])('keine Auswahl: %j', (text) => {
    expect(angeboteneAuswahl(text)).toBeNull();
  });

  it('teilt den Text um die Liste und nimmt die erste, die zählt', () => {
    const a = angeboteneAuswahl('Erst:\n- a\n- b\n\nWelche nimmst du?\n- x\n- y\n\nDanke.')!;
    expect(a.punkte).toEqual(['x', 'y']);
    expect(a.vorher).toContain('Welche nimmst du?');
    expect(a.nachher.trim()).toBe('Danke.');
  });

  it('lehnt bei wartender Aktion auch ein blankes Nein ab', () => {
    const text = 'Welche Antwort?\n- Nein danke\n- Später';
    expect(angeboteneAuswahl(text, false)?.punkte).toEqual(['Nein danke', 'Später']);
    expect(angeboteneAuswahl(text, true)).toBeNull();
  });
});

describe('Schnellantworten einer Frage', () => {
  it.each([
    ['Soll ich einen Termin anlegen und eine Antwort vorbereiten?', ['Termin anlegen', 'Antwort vorbereiten']],
    ['Soll ich eine Notiz anlegen oder eine Aufgabe anlegen?', ['Notiz anlegen', 'Aufgabe anlegen']],
    ['Soll ich nur einen Termin anlegen?', []],
    ['Soll ich keinen Termin anlegen?', []],
    ['Soll ich einen Termin anlegen, wenn er zusagt?', []],
    ['Soll ich einen Termin anlegen.', []],
    ['Sollich einen Termin anlegen?', []],
  ])('%j', (text, knoepfe) => {
    expect(schnellantworten(text)).toEqual(knoepfe);
  });
});

describe('Aktionsprotokoll', () => {
  const kopf = '| Zeitpunkt (UTC) | Arbeitsschritt | Bezug | Status |\n|---|---|---|---|';
  it.each([
    [`Aktionsprotokoll · Stand heute\n${kopf}\n| 1 | a | b | ok |\n| 2 | c | d | ok |`, 2, 'heute'],
    ['Aktionsprotokoll\n### Eins\n### Zwei\n#### nicht', 2, null],
    [`Aktionsprotokoll\n${kopf}\n### zählt nicht, die Tabelle hat keine Zeilen`, 0, null],
    ['Aktionsprotokoll', 0, null],
  ])('%j', (text, eintraege, stand) => {
    expect(aktionsprotokollLesen(text)).toMatchObject({ eintraege, stand });
  });
  it('nur in der ersten Zeile', () => {
    expect(aktionsprotokollLesen('Hier das Aktionsprotokoll')).toBeNull();
  });
});

describe('Diagramm', () => {
  it('Balken negativer Werte hängen von der Nulllinie oben nach unten', () => {
    const b = diagrammBerechnen({ art: 'balken', werte: [{ name: 'a', wert: -2 }, { name: 'b', wert: -4 }] });
    // Top 1 (the largest value is 0), bottom -4.
    expect(b.nulllinie).toBeCloseTo(34.8);
    expect(b.werte[1].y).toBeCloseTo(110);
    expect(b.werte[0].y).toBeCloseTo(72.4);
    expect(b.werte[0]).toMatchObject({ breite: 26, mitte: 80, x: 67 });
    expect(b.werte[0].hoehe).toBeCloseTo(37.6);
  });
  it('Breite, Beschriftung und Namen je nach Anzahl', () => {
    const werte = Array.from({ length: 13 }, (_, i) => ({ name: `Monat_${i}`, wert: i === 4 ? 100 : i }));
    const b = diagrammBerechnen({ art: 'balken', werte });
    expect(b.werte[0].breite).toBeCloseTo(320 / 13 - 6);
    expect(b.werte.filter((w) => w.wertzeigen).map((w) => w.name)).toEqual(['Monat_4']);
    expect(b.werte.filter((w) => w.namezeigen)).toHaveLength(7);
    expect(b.werte[0].kurzname).toBe('Monat…');
    const l = diagrammBerechnen({ art: 'linie', werte: werte.slice(0, 8) });
    expect(l.werte.filter((w) => w.wertzeigen).map((w) => w.name)).toEqual(['Monat_4', 'Monat_7']);
    const schmal = diagrammBerechnen({ art: 'balken', werte: Array.from({ length: 24 }, (_, i) => ({ name: 'x', wert: i })) });
    expect(schmal.werte[0].breite).toBeCloseTo(Math.max(4, 320 / 24 - 6));
    expect(diagrammBerechnen({ art: 'balken', werte: [{ name: 'a', wert: 0 }] }).werte[0]).toMatchObject({ y: 110, hoehe: 0, radius: 0 });
  });
  it('Beschriftung in deutscher Form', () => {
    expect(diagrammLabel({ art: 'balken', werte: [{ name: 'a', wert: 1234.567 }, { name: 'b', wert: 0.5 }] })).toBe('Diagramm: a: 1.234,57, b: 0,5');
  });
});

describe('Richtext', () => {
  it('Überschriften zwei Stufen kleiner, Listen mit Start und Verschachtelung, Zitate', () => {
    const b = richtextLesen('# Eins #\n###### Sechs\n3. a\n4. b\n   - tief\n\n5. c\n> zitat\n> > innen\nAbsatz\nzweite Zeile');
    expect(b.map((x) => x.art)).toEqual(['ueberschrift', 'ueberschrift', 'liste', 'zitat', 'absatz']);
    expect(b[0]).toMatchObject({ stufe: 3, inhalt: [{ art: 'text', text: 'Eins' }] });
    expect(b[1]).toMatchObject({ stufe: 6 });
    const liste = b[2] as { start: number; punkte: { art: string }[][] };
    expect(liste.start).toBe(3);
    expect(liste.punkte).toHaveLength(3);
    expect(liste.punkte[1].map((x) => x.art)).toEqual(['absatz', 'liste']);
    expect(b[4]).toMatchObject({ inhalt: [{ art: 'text', text: 'Absatz\nzweite Zeile' }] });
  });

  it('Listen über fünf Ebenen werden Absatztext', () => {
    const text = `${'- '.repeat(10_000)}x`;
    let b = richtextLesen(text);
    let tiefe = 0;
    while (b[0]?.art === 'liste') {
      tiefe += 1;
      const p = (b[0] as { punkte: ReturnType<typeof richtextLesen>[] }).punkte[0];
      b = p.find((x) => x.art === 'liste') ? [p.find((x) => x.art === 'liste')!] : p;
    }
    expect(tiefe).toBe(5);
  });

  it('Inline: Code, fett, kursiv, sichere Links; alles andere bleibt Text', () => {
    expect(inlineLesen('`a*b*` **f *k* g** [x](https://www.ex.de/p) [y](ftp://a) [z](https://u:p@h.de) [j](javascript:alert(1))')).toEqual([
      { art: 'code', text: 'a*b*' },
      { art: 'text', text: ' ' },
      { art: 'fett', inhalt: [{ art: 'text', text: 'f ' }, { art: 'kursiv', inhalt: [{ art: 'text', text: 'k' }] }, { art: 'text', text: ' g' }] },
      { art: 'text', text: ' ' },
      { art: 'link', text: 'x', ziel: 'https://www.ex.de/p', host: 'ex.de' },
      { art: 'text', text: ' ' },
      { art: 'text', text: '[y](ftp://a)' },
      { art: 'text', text: ' ' },
      { art: 'text', text: '[z](https://u:p@h.de)' },
      { art: 'text', text: ' ' },
      { art: 'text', text: '[j](javascript:alert(1)' },
      { art: 'text', text: ')' },
    ]);
    expect(inlineLesen('[x](https://a.de)', false)).toEqual([{ art: 'text', text: 'x' }]);
    expect(inlineLesen('**über\nzwei**')).toEqual([{ art: 'text', text: '**über\nzwei**' }]);
  });

  it('liest Tausende offener Marken in einem Durchgang', () => {
    const feindlich = '['.repeat(200_000) + '*'.repeat(200_000) + '`'.repeat(3);
    const t = inlineLesen(feindlich);
    expect(t.map((x) => ('text' in x ? x.text : '')).join('').length).toBeGreaterThan(399_000);
  });

  it('Initialen', () => {
    expect(initialen('anna maria berg')).toBe('AM');
    expect(initialen('  ')).toBe('?');
    expect(initialen('élodie')).toBe('É');
  });
});
