import { describe, expect, it } from 'vitest';
import { eingangszeit } from './attrappen_daten';

const MIN = 60_000;
const STUNDE = 60 * MIN;
const TAG = 24 * STUNDE;
const mitternacht = Date.UTC(2026, 11, 30);
// The sample mails' ages, youngest first.
const alter = [25 * MIN, 3 * STUNDE, 5 * STUNDE, 7 * STUNDE, 26 * STUNDE, 2 * TAG];

describe('sample mails at any hour', () => {
  it.each([
    ['30 s after midnight', 30_000],
    ['20 min after midnight', 20 * MIN],
    ['33 min after midnight', 33 * MIN],
    ['03:00', 3 * STUNDE],
    ['07:30', 7.5 * STUNDE],
    ['23:59', TAG - MIN],
  ])('%s: today stays today, the order stays, young mails keep their age', (_, seitMitternacht) => {
    const jetzt = mitternacht + seitMitternacht;
    const zeiten = alter.map((a) => eingangszeit(a, jetzt, mitternacht));
    for (let i = 1; i < zeiten.length; i++) expect(zeiten[i]).toBeLessThan(zeiten[i - 1]);
    alter.forEach((a, i) => {
      if (a < TAG) expect(zeiten[i]).toBeGreaterThanOrEqual(mitternacht);
      if (a >= TAG || a <= 0.9 * seitMitternacht) expect(zeiten[i]).toBe(jetzt - a);
    });
  });
});
