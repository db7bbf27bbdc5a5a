import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { zoneSetzen, zoneZurueck } from '../kalender/testzone';
import { aufgabeAus, bisNachMitternacht, eimer, fristWahlen, gruppen, imOrdner, mittag, relativ, zaehlen, type AufgabeDto } from './aufgaben';

// Set before the tables are built, and again for each test.
zoneSetzen('Europe/Berlin');
beforeEach(() => zoneSetzen('Europe/Berlin'));
afterEach(() => zoneZurueck());

// Wednesday 13 March 2024, 10:00 local.
const MITTWOCH = () => new Date(2024, 2, 13, 10).getTime();
const am = (tag: number, stunde = 12, minute = 0, monat = 2, jahr = 2024) => new Date(jahr, monat, tag, stunde, minute).getTime();
const t = (id: string, faelligMs: number | null, mehr: Partial<AufgabeDto> = {}) => aufgabeAus({ id, titel: id, faelligMs, ...mehr });

describe('buckets and labels', () => {
  it.each([
    ['no due date', null, 'ohne'],
    ['yesterday', am(12), 'ueberfaellig'],
    ['today 00:00', am(13, 0), 'heute'],
    ['today 23:59', am(13, 23, 59), 'heute'],
    ['tomorrow', am(14), 'morgen'],
    ['Sunday', am(17, 23), 'woche'],
    ['next Monday', am(18, 0, 1), 'spaeter'],
  ])('%s', (_, faellig, erwartet) => {
    expect(eimer(faellig as number | null, MITTWOCH())).toBe(erwartet);
  });

  it.each([
    [am(12), 'Seit gestern'], [am(10), 'Seit 3 Tagen'], [am(13, 23), 'Heute'], [am(14), 'Morgen'], [am(15), 'Freitag'],
    [am(19), 'Dienstag'], [am(20), 'Mi. 20.3.'], [am(1, 12, 0, 0, 2025), 'Mi. 1.1. 2025'],
  ])('%i reads %s', (ms, erwartet) => {
    expect(relativ(ms, MITTWOCH())).toBe(erwartet);
  });

  it('shows the year of a due date in another year', () => {
    expect(relativ(am(4, 12, 0, 0, 2025), am(25, 9, 0, 11, 2024))).toBe('Sa. 4.1. 2025');
  });

  it('reads a clock change day as one day', () => {
    // 31 March 2024 has 23 hours in Berlin.
    expect(relativ(am(1, 0, 30, 3), am(31, 0, 30))).toBe('Morgen');
  });
});

describe('due choices', () => {
  const texte = (jetzt: number, aktuell: number | null = null) => fristWahlen(jetzt, aktuell).map((w) => w.text);
  it.each([
    ['Monday', am(11, 9), ['Ohne Frist', 'Heute', 'Morgen', 'Freitag', 'Nächsten Montag']],
    ['Thursday', am(14, 9), ['Ohne Frist', 'Heute', 'Morgen', 'Freitag', 'Nächsten Montag']],
    ['Friday', am(15, 9), ['Ohne Frist', 'Heute', 'Morgen', 'Nächsten Montag']],
    ['Sunday', am(17, 9), ['Ohne Frist', 'Heute', 'Morgen', 'Nächsten Montag']],
  ])('on %s', (_, jetzt, erwartet) => {
    expect(texte(jetzt as number)).toEqual(erwartet);
  });

  it('takes noon of the day; on a Sunday tomorrow and next Monday are the same', () => {
    const sonntag = am(17, 9);
    const w = fristWahlen(sonntag);
    expect(w[2].wert).toBe(am(18, 12));
    expect(w[3].wert).toBe(am(18, 12));
    expect(fristWahlen(am(13, 9))[3]).toEqual({ wert: am(15, 12), text: 'Freitag' });
    expect(mittag(am(13, 23), 0)).toBe(am(13, 12));
  });

  it('puts a due instant that is none of the choices second, with its label', () => {
    expect(texte(MITTWOCH(), am(20, 8))).toEqual(['Ohne Frist', 'Mi. 20.3.', 'Heute', 'Morgen', 'Freitag', 'Nächsten Montag']);
    expect(texte(MITTWOCH(), am(14, 12))).toEqual(['Ohne Frist', 'Heute', 'Morgen', 'Freitag', 'Nächsten Montag']);
  });
});

describe('views', () => {
  const LISTE = [
    t('alt', am(1)), t('heute', am(13, 23, 59)), t('morgen', am(14)), t('so', am(17)), t('spaeter', am(25)), t('ohne', null),
    t('fertig1', am(2), { erledigt: true }), t('fertig2', null, { erledigt: true }), t('fertig3', am(5), { erledigt: true }),
  ];
  it('counts each view over the list', () => {
    expect(zaehlen(LISTE, MITTWOCH())).toEqual({ offen: 6, ueberfaellig: 1, heute: 1, woche: 3, ohne: 1, erledigt: 3 });
  });

  it('groups open tasks by bucket order, then due time; done ones by due time descending', () => {
    const g = gruppen(LISTE, 'offen', new Set(), MITTWOCH());
    expect(g.map((x) => [x.eimer, x.aufgaben.map((a) => a.id)])).toEqual([
      ['ueberfaellig', ['alt']], ['heute', ['heute']], ['morgen', ['morgen']], ['woche', ['so']], ['spaeter', ['spaeter']], ['ohne', ['ohne']],
    ]);
    expect(gruppen(LISTE, 'erledigt', new Set(), MITTWOCH()).map((x) => x.aufgaben.map((a) => a.id))).toEqual([['fertig3', 'fertig1', 'fertig2']]);
  });

  it('keeps a touched task in a view it no longer fits', () => {
    const liste = [t('x', null, { erledigt: true }), t('y', null)];
    expect(gruppen(liste, 'offen', new Set(['x']), MITTWOCH()).flatMap((g) => g.aufgaben.map((a) => a.id))).toEqual(['x', 'y']);
    expect(gruppen(liste, 'offen', new Set(), MITTWOCH()).flatMap((g) => g.aufgaben.map((a) => a.id))).toEqual(['y']);
  });

  it('moves a task due today 23:59 to overdue after midnight, and times the timer a second past it', () => {
    const spaet = am(13, 23, 59);
    expect(eimer(spaet, spaet + 30_000)).toBe('heute');
    const jetzt = spaet + 30_000;
    expect(eimer(spaet, jetzt + bisNachMitternacht(jetzt))).toBe('ueberfaellig');
    expect(bisNachMitternacht(jetzt)).toBe(am(14, 0) - jetzt + 1000);
  });

  it.each([
    ['all folders', '', null, true], ['own folder', 'f', 'f', true], ['other', 'f', 'std', false], ['none in standard', '', 'std', true], ['none elsewhere', '', 'f', false],
  ])('folder membership: %s', (_, ordner, gewaehlt, erwartet) => {
    expect(imOrdner({ ordner: ordner as string }, gewaehlt as string | null, [{ id: 'std', name: 'Aufgaben', standard: true, anzahl: 0 }, { id: 'f', name: 'F', standard: false, anzahl: 0 }])).toBe(erwartet);
  });
});
