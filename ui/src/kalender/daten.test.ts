import { describe, expect, it } from 'vitest';
import { quellenAus } from './daten';
import type { KontoDto } from './typen';

describe('calendar names', () => {
  it.each<[string, KontoDto[], string[]]>([
    ['the provider’s name first', [{ adresse: 'anna@x.de', name: 'anna@x.de', kalender: 'Büro Anna' }], ['Büro Anna']],
    ['the account’s name while the calendar has none', [{ adresse: 'anna@x.de', name: 'Anna Berger', kalender: '  ' }], ['Anna Berger']],
    ['the address when nothing names it', [{ adresse: 'anna@x.de', name: null, kalender: null }], ['anna@x.de']],
    ['a shared name carries the address', [
      { adresse: 'anna@x.de', name: 'Anna', kalender: 'Kalender' },
      { adresse: 'team@x.de', name: 'Team', kalender: 'Kalender' },
      { adresse: 'ben@x.de', name: 'Ben', kalender: 'Privat' },
    ], ['Kalender (anna@x.de)', 'Kalender (team@x.de)', 'Privat']],
  ])('%s', (_, konten, namen) => {
    expect(quellenAus(konten, {}).map((q) => q.name)).toEqual(namen);
  });
});
