import { describe, expect, it } from 'vitest';
import { ankunft, quellenAus } from './daten';
import type { KontoDto } from './typen';

describe('calendar names', () => {
  it.each<[string, KontoDto[], string[]]>([
    ['the provider’s name with its account', [{ adresse: 'anna@x.de', name: 'Anna Berger', kalender: 'Büro Anna' }], ['Büro Anna (Anna Berger)']],
    ['the address where the account has no name', [{ adresse: 'anna@x.de', name: '', kalender: 'Arbeit' }], ['Arbeit (anna@x.de)']],
    ['a calendar named as its account once', [{ adresse: 'anna@x.de', name: 'Anna', kalender: 'Anna' }], ['Anna']],
    ['the account’s name while the calendar has none', [{ adresse: 'anna@x.de', name: 'Anna Berger', kalender: '  ' }], ['Anna Berger']],
    ['the address when nothing names it', [{ adresse: 'anna@x.de', name: null, kalender: null }], ['anna@x.de']],
    ['a shared name carries the address', [
      { adresse: 'anna@x.de', name: 'Anna', kalender: 'Kalender' },
      { adresse: 'ben@x.de', name: 'Ben', kalender: 'Privat' },
      { adresse: 'max@x.de', name: 'Anna', kalender: 'Kalender' },
    ], ['Kalender (anna@x.de)', 'Privat (Ben)', 'Kalender (max@x.de)']],
  ])('%s', (_, konten, namen) => {
    expect(quellenAus(konten, {}).map((q) => q.name)).toEqual(namen);
  });
});

describe('a calendar that arrives', () => {
  const A = 'anna@x.de';
  const M = 'max@x.de';
  const T = 'team@x.de';
  const konto = (adresse: string, kalender: string | null): KontoDto => ({ adresse, name: null, kalender });
  it.each<[string, KontoDto[], string[] | null, string[] | null, string | null, { bekannt: string[]; sichtbar: string[] | null }]>([
    ['the one shown while nothing is stored stays unstored', [konto(A, 'Büro')], null, null, A, { bekannt: [A], sichtbar: null }],
    ['a second one at the first look comes on beside it', [konto(A, 'Büro'), konto(M, 'Arbeit')], null, null, A, { bekannt: [A, M], sichtbar: [A, M] }],
    ['one without a calendar yet waits for its pass', [konto(A, 'Büro'), konto(M, '')], [A], null, A, { bekannt: [A], sichtbar: null }],
    ['after its pass it comes on, beside what the user chose', [konto(A, 'Büro'), konto(M, 'Arbeit'), konto(T, 'Team')], [A, T], [T], A, { bekannt: [A, T, M], sichtbar: [T, M] }],
    ['a known one the user switched off stays off', [konto(A, 'Büro'), konto(M, 'Arbeit')], [A, M], [A], A, { bekannt: [A, M], sichtbar: null }],
    ['a stored choice from before stays as it is at the first look', [konto(A, 'Büro'), konto(M, 'Arbeit')], null, [M], A, { bekannt: [A, M], sichtbar: null }],
  ])('%s', (_, konten, bekannt, gespeichert, auto, erwartet) => {
    expect(ankunft(konten, bekannt, gespeichert, auto)).toEqual(erwartet);
  });
});
