import { describe, expect, it } from 'vitest';
import { aufgabenLabel, speicherErgebnis, speicherKnopf, zuSpeichern } from './aufgaben';
import { endeNachBeginn, tagText, zeitfensterLesen } from './zeitfenster';

const am = (j: number, m: number, t: number, h = 12, min = 0) => new Date(j, m - 1, t, h, min);
const tag = (d: Date | null) => (d ? `${d.getFullYear()}-${d.getMonth() + 1}-${d.getDate()}` : null);

describe('slot parser', () => {
  // [slot, now, day, start, end, explicit end, reason, vagueness]
  const faelle: [string, Date, string | null, string | null, string | null, boolean, string, string][] = [
    ['Dienstag, 14.5., 10 Uhr', am(2026, 5, 20), '2027-5-14', '10:00', '11:00', false,
      'Datum aus dem Vorschlag, Jahr 2027 ergänzt, doch der Vorschlag nennt Dienstag', ''],
    ['Donnerstag, 14.5., 10 Uhr', am(2026, 5, 1), '2026-5-14', '10:00', '11:00', false, 'Datum aus dem Vorschlag, Jahr 2026 ergänzt', ''],
    ['14.5.2026 9:00-9:45', am(2026, 5, 20), '2026-5-14', '09:00', '09:45', true, 'Datum stand im Vorschlag', ''],
    ['Heute, 20.5., 8 Uhr', am(2026, 5, 20), '2026-5-20', '08:00', '09:00', false, 'Datum aus dem Vorschlag, Jahr 2026 ergänzt', ''],
    ['Freitag 9:30–10:15', am(2026, 5, 22, 11), '2026-5-29', '09:30', '10:15', true, 'nächster Freitag', ''],
    ['Freitag 9:30–10:15', am(2026, 5, 22, 8), '2026-5-22', '09:30', '10:15', true, 'heute', ''],
    ['Freitag 9:30', am(2026, 5, 22, 9, 30), '2026-5-29', '09:30', '10:30', false, 'nächster Freitag', ''],
    ['Fr 14-16 Uhr', am(2026, 5, 20), '2026-5-22', '14:00', '16:00', true, 'nächster Freitag', ''],
    ['Sonnabend, 10 Uhr', am(2026, 5, 20), '2026-5-23', '10:00', '11:00', false, 'nächster Samstag', ''],
    ['nächsten Mittwoch, 14:00', am(2026, 5, 20, 15), '2026-5-27', '14:00', '15:00', false, 'nächster Mittwoch', ''],
    ['nächste Woche Mittwoch 10:00', am(2026, 5, 20), null, '10:00', '11:00', false, '', 'eine Wochenangabe'],
    ['übernächsten Montag', am(2026, 5, 20), null, null, null, false, '', 'eine Wochenangabe'],
    ['uebernaechste Woche', am(2026, 5, 20), null, null, null, false, '', 'eine Wochenangabe'],
    ['kommenden Dienstag', am(2026, 5, 20), '2026-5-26', null, null, false, 'nächster Dienstag', ''],
    ['KW 23, 10:00', am(2026, 5, 20), null, '10:00', '11:00', false, '', 'eine Kalenderwoche'],
    ['kw23 Montag', am(2026, 5, 20), null, null, null, false, '', 'eine Kalenderwoche'],
    ['Anfang Juni, Montag 10 Uhr', am(2026, 5, 20), null, '10:00', '11:00', false, '', 'eine ungefähre Monats- oder Wochenangabe'],
    ['Montag, 31.2., 9 Uhr', am(2026, 5, 20), '2026-5-25', '09:00', '10:00', false, 'nächster Montag', ''],
    ['23.30', am(2026, 5, 20), null, '23:30', '23:59', false, '', ''],
    ['24:00 oder 9.15', am(2026, 5, 20), null, '09:15', '10:15', false, '', ''],
    ['29.2.2028', am(2026, 5, 20), '2028-2-29', null, null, false, 'Datum stand im Vorschlag', ''],
    ['29.2.2027', am(2026, 5, 20), null, null, null, false, '', ''],
    ['29.2.', am(2028, 1, 10), '2028-2-29', null, null, false, 'Datum aus dem Vorschlag, Jahr 2028 ergänzt', ''],
    ['29.2.', am(2026, 5, 20), null, null, null, false, '', ''],
    ['Dienstag 29.2.', am(2027, 5, 20), '2028-2-29', null, null, false, 'Datum aus dem Vorschlag, Jahr 2028 ergänzt', ''],
    ['Mo 29.2.', am(2027, 5, 20), '2028-2-29', null, null, false, 'Datum aus dem Vorschlag, Jahr 2028 ergänzt, doch der Vorschlag nennt Montag', ''],
    ['irgendwann', am(2026, 5, 20), null, null, null, false, '', ''],
  ];
  it.each(faelle.map(([s, j, ...r]) => [s, j.toISOString(), j, ...r] as const))('%s read at %s', (slot, _, jetzt, t, beginn, ende, explizit, grund, vage) => {
    const z = zeitfensterLesen(slot, jetzt);
    expect({ tag: tag(z.tag), beginn: z.beginn, ende: z.ende, explizit: z.endeExplizit, grund: z.grund, vage: z.vage })
      .toEqual({ tag: t, beginn, ende, explizit, grund, vage });
  });

  it('caps the hour after a late start and writes the day with its weekday', () => {
    expect(endeNachBeginn('22:10')).toBe('23:10');
    expect(endeNachBeginn('23:30')).toBe('23:59');
    expect(tagText(new Date(2027, 4, 14))).toBe('Fr. 14.05.2027');
  });
});

describe('task section', () => {
  it('puts the due text in the label unless it says there is none', () => {
    const faelle: [string | null | undefined, string][] = [
      ['bis Freitag', 'Angebot prüfen (bis Freitag)'],
      ['ohne Frist', 'Angebot prüfen'],
      ['  OHNE   frist ', 'Angebot prüfen'],
      ['Ohne\tFrist', 'Angebot prüfen'],
      ['   ', 'Angebot prüfen'],
      [null, 'Angebot prüfen'],
      [undefined, 'Angebot prüfen'],
      ['ohne Fristen', 'Angebot prüfen (ohne Fristen)'],
    ];
    for (const [due, label] of faelle) expect(aufgabenLabel({ title: 'Angebot prüfen', due })).toBe(label);
  });

  it('saves each chosen label once and only those not yet created', () => {
    expect(zuSpeichern(['A', 'B', 'A', 'C'], new Set(['C']))).toEqual(['A', 'B']);
  });

  it('counts in its texts', () => {
    expect(speicherErgebnis(1, [])).toBe('1 Aufgabe in der Aufgabenliste');
    expect(speicherErgebnis(3, [])).toBe('3 Aufgaben in der Aufgabenliste');
    expect(speicherErgebnis(1, [['A', 'Speicher: voll'], ['B (morgen)', 'weg']])).toBe(
      '1 von 3 eingetragen, 2 nicht: „A“: Speicher: voll · „B (morgen)“: weg — ein zweiter Versuch nimmt nur die fehlenden.');
    const stand = { laeuft: false, geprueft: true, teilweise: false, gewaehlt: 0 };
    expect(speicherKnopf({ ...stand, geprueft: false })).toBe('Prüfe Aufgaben …');
    expect(speicherKnopf({ ...stand, laeuft: true, gewaehlt: 2 })).toBe('wird eingetragen …');
    expect(speicherKnopf({ ...stand, teilweise: true, gewaehlt: 2 })).toBe('2 ausgewählte erneut versuchen');
    expect(speicherKnopf(stand)).toBe('Aufgaben auswählen');
    expect(speicherKnopf({ ...stand, gewaehlt: 1 })).toBe('1 Aufgabe übernehmen');
    expect(speicherKnopf({ ...stand, gewaehlt: 4 })).toBe('4 Aufgaben übernehmen');
  });
});
