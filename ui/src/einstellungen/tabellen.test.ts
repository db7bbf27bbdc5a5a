import { describe, expect, it } from 'vitest';
import { navigationsgruppen, seitenkopf, updateEintrag } from './abschnitte';
import { blockadeText } from './Ansicht';
import { abgleichSumme, gruppieren, type Hintergrundaenderung } from './hintergrund';
import { KATEGORIEPALETTE, naechsteFarbe, neueFarbe, regelzeile } from './postfachregeln';

describe('navigation', () => {
  it('lists the four groups in order, and the plugin pages under "Pakete"', () => {
    const titel = (g: ReturnType<typeof navigationsgruppen>) => g.map((x) => [x.titel, x.eintraege.map((e) => e.id)]);
    expect(titel(navigationsgruppen([]))).toEqual([
      ['Postfach', ['konten', 'signaturen', 'kategorien', 'regeln', 'abwesenheit']],
      ['Schutz und Abgleich', ['spamfilter', 'linkschutz', 'synchronisierung']],
      ['Assistent', ['ki', 'anbindungen', 'mcp']],
      ['Programm', ['ansicht', 'tasten', 'erweiterungen', 'ueber']],
    ]);
    const mitRelais = navigationsgruppen([{ plugin: 'relmora', id: 'filter', titel: 'Relmora', icon: 'shield' }]);
    expect(titel(mitRelais)[1]).toEqual(['Schutz und Abgleich', ['linkschutz', 'synchronisierung']]);
    expect(mitRelais.at(-1)).toEqual({ titel: 'Pakete', eintraege: [{ id: 'plugin:relmora:filter', icon: 'shield', label: 'Relmora' }] });
    expect(titel(navigationsgruppen([{ plugin: 'andere', id: 'x', titel: 'X', icon: 'x' }]))[1][1]).toContain('spamfilter');
  });

  it.each([
    ['konten', 'users-three', 'Konten', 'Postfächer, Freigaben und was davon lokal liegt.'],
    ['update', 'download-simple', 'Aktualisierung', 'Eine neuere Fassung nachsehen und einspielen.'],
    ['plugin:relmora:filter', 'shield', 'Relmora', 'Einstellungen dieser Erweiterung.'],
  ])('heads the page %s', (seite, icon, label, beschreibung) => {
    expect(seitenkopf(seite, [{ plugin: 'relmora', id: 'filter', titel: 'Relmora', icon: 'shield' }])).toEqual({ icon, label, beschreibung });
  });

  it.each([
    [false, false, null],
    [true, false, { text: 'Update verfügbar', betont: true }],
    [true, true, { text: 'Update verfügbar', betont: false }],
    [false, true, { text: 'Aktualisierung', betont: false }],
  ])('update entry with offer %s and page open %s', (verfuegbar, offen, eintrag) => {
    expect(updateEintrag(verfuegbar, offen)).toEqual(eintrag);
  });
});

describe('categories and rules', () => {
  it('cycles the dot through the palette', () => {
    expect(naechsteFarbe('#d96a6a')).toBe('#d9975f');
    expect(naechsteFarbe('#9AA3AD')).toBe('#d96a6a');
    expect(naechsteFarbe('#123456')).toBe('#d96a6a');
  });

  it('gives a new category the first free colour, a tenth the colour at 9 modulo 9', () => {
    expect(neueFarbe([{ farbe: '#d96a6a' }, { farbe: '#6fbf73' }])).toBe('#d9975f');
    expect(neueFarbe(KATEGORIEPALETTE.map((farbe) => ({ farbe })))).toBe('#d96a6a');
    expect(neueFarbe([...KATEGORIEPALETTE, '#000000'].map((farbe) => ({ farbe })))).toBe('#d9975f');
  });

  const ordner = (id: string) => ({ archiv: 'Archiv' })[id] ?? null;
  it.each([
    [{ von: [], ziel: 'archiv', aktiv: true }, 'Bedingung aus Outlook → Archiv'],
    [{ von: ['a@b.de', 'c@d.de'], subjectContains: ['Rechnung', 'Mahnung'], ziel: 'weg', aktiv: false },
      'Von a@b.de, c@d.de · UND Betreff enthält: Rechnung oder Mahnung → (Ordner) · ausgeschaltet'],
    [{ von: ['a@b.de'], subjectContains: [], ziel: null, aktiv: true }, 'Von a@b.de'],
  ])('describes the rule %j', (r, zeile) => {
    expect(regelzeile({ id: '1', name: 'R', ...r }, ordner)).toBe(zeile);
  });
});

describe('background changes', () => {
  const e = (marke: string, betreff: string, haengt: boolean, account = 'a@b.de'): Hintergrundaenderung =>
    ({ marke, account, betreff, haengt, eingereihtMs: 0, versuche: 1, fehler: null });
  it('groups by account, subject and stuck flag in first-seen order', () => {
    const g = gruppieren([e('1', 'Gelesen', true), e('2', 'Gelesen', false), e('3', 'Gelesen', true), e('4', 'Gelesen', true, 'x@y.de')]);
    expect(g.map((x) => [x.account, x.betreff, x.haengt, x.eintraege.map((y) => y.marke)])).toEqual([
      ['a@b.de', 'Gelesen', true, ['1', '3']], ['a@b.de', 'Gelesen', false, ['2']], ['x@y.de', 'Gelesen', true, ['4']]]);
  });
  it.each([
    [[], 'Keine offenen Hintergrundänderungen.'],
    [[e('1', 'x', true), e('2', 'x', false)], '2 Hintergrundänderungen offen. Einige Änderungen konnten noch nicht übernommen werden. Details findest du unten.'],
    [[e('1', 'x', false)], '1 Hintergrundänderungen offen. Kelvo gleicht sie beim nächsten Durchlauf ab.'],
  ])('sums up %j', (liste, text) => expect(abgleichSumme(liste)).toBe(text));
});

describe('performance log', () => {
  it.each([[0, 'Seit dem Start stand das Fenster nie merklich still.'], [1234, 'Am längsten stand das Fenster 1.2 Sekunden.'], [250, 'Am längsten stand das Fenster 0.3 Sekunden.']])(
    'tells a longest stall of %i ms', (ms, text) => expect(blockadeText(ms)).toBe(text));
});
