import { afterEach, describe, expect, it } from 'vitest';
import { zoneSetzen, zoneZurueck } from './testzone';
import { wochenTitel, isoDatum, datumLang } from './formate';
import { anzeigeSpanne, blaettern, isoWoche, ladeBereich, lokalerTag, monatsraster, tageZwischen, umTageVerschoben } from './zeitraum';

const ZONEN = ['Europe/Berlin', 'America/Los_Angeles', 'Pacific/Kiritimati', 'Pacific/Pago_Pago'];
afterEach(() => {
  zoneZurueck();
});

/** Local wall-clock text of an instant in the zone set now. */
function wand(ms: number): string {
  const d = new Date(ms);
  const z = (n: number) => String(n).padStart(2, '0');
  return `${isoDatum(ms)} ${z(d.getHours())}:${z(d.getMinutes())}`;
}

describe('display span in every zone', () => {
  it.each(ZONEN)('%s', (zone) => {
    zoneSetzen(zone);
    // the zone took effect (none of them is UTC)
    expect(new Date(1710028800000).getTimezoneOffset()).not.toBe(0);
    const ganz = (beginnMs: number, endeMs: number) => {
      const s = anzeigeSpanne({ beginnMs, endeMs, ganztaegig: true });
      return [wand(s.von), wand(s.bis)];
    };
    // UTC midnights: exactly 10 March, wherever the user is.
    expect(ganz(1710028800000, 1710115200000)).toEqual(['2024-03-10 00:00', '2024-03-11 00:00']);
    // begin equal to end still covers one day
    expect(ganz(1710028800000, 1710028800000)).toEqual(['2024-03-10 00:00', '2024-03-11 00:00']);
    // kept at local midnights by the provider: the nearer local midnight
    const mitternacht = lokalerTag(2024, 2, 10);
    expect(ganz(mitternacht, lokalerTag(2024, 2, 11))).toEqual(['2024-03-10 00:00', '2024-03-11 00:00']);
    // a timed event is at least 1 ms long
    expect(anzeigeSpanne({ beginnMs: 5, endeMs: 5, ganztaegig: false })).toEqual({ von: 5, bis: 6 });
  });

  it('goes to the earlier midnight on a tie and across a clock change', () => {
    zoneSetzen('Europe/Berlin');
    // 31 March 2024 has 23 hours in Berlin: 12:00 local lies 11 h after the day's start, 12 h before the next.
    const mittag = new Date(2024, 2, 31, 12).getTime();
    expect(wand(anzeigeSpanne({ beginnMs: mittag, endeMs: mittag, ganztaegig: true }).von)).toBe('2024-03-31 00:00');
    const mittag2 = new Date(2024, 2, 30, 12).getTime();
    // exactly half way on a 24-hour day: the earlier one
    expect(wand(anzeigeSpanne({ beginnMs: mittag2, endeMs: mittag2 + 86_400_000, ganztaegig: true }).von)).toBe('2024-03-30 00:00');
  });
});

describe('loaded range and paging', () => {
  it.each(ZONEN)('%s', (zone) => {
    zoneSetzen(zone);
    const r = ladeBereich(lokalerTag(2024, 2, 15));
    expect([wand(r.vonMs), wand(r.bisMs)]).toEqual(['2024-02-26 00:00', '2024-04-01 00:00']);
    expect(monatsraster(lokalerTag(2024, 2, 15)).wochen).toBe(5);
    // A month that starts on a Sunday takes six weeks.
    const sep = ladeBereich(lokalerTag(2024, 8, 30));
    expect([wand(sep.vonMs), wand(sep.bisMs)]).toEqual(['2024-08-26 00:00', '2024-10-07 00:00']);
    const seite = (j: number, m: number, t: number, richtung: 1 | -1) => isoDatum(blaettern(lokalerTag(j, m, t), 'monat', richtung));
    expect(seite(2024, 0, 31, 1)).toBe('2024-02-29');
    expect(seite(2023, 2, 31, -1)).toBe('2023-02-28');
    expect(seite(2024, 11, 15, 1)).toBe('2025-01-15');
    expect(isoDatum(blaettern(lokalerTag(2024, 2, 28), 'woche', 1))).toBe('2024-04-04');
    expect(isoDatum(blaettern(lokalerTag(2024, 2, 31), 'tag', 1))).toBe('2024-04-01');
  });

  it('numbers ISO weeks and names the week', () => {
    zoneSetzen('Europe/Berlin');
    expect([isoWoche(lokalerTag(2024, 2, 11)), isoWoche(lokalerTag(2021, 0, 3)), isoWoche(lokalerTag(2020, 11, 31)), isoWoche(lokalerTag(2024, 11, 30))]).toEqual([11, 53, 53, 1]);
    expect(wochenTitel(lokalerTag(2024, 2, 11))).toBe('KW 11 · 11.–17. März 2024');
    expect(wochenTitel(lokalerTag(2024, 1, 28))).toBe('KW 9 · 26. Feb. – 3. März 2024');
    expect(wochenTitel(lokalerTag(2024, 11, 31))).toBe('KW 1 · 30. Dez. – 5. Jan. 2025');
    expect(datumLang(lokalerTag(2024, 2, 10))).toBe('Sonntag, 10. März 2024');
  });
});

describe('a move by whole days', () => {
  it.each(ZONEN)('%s', (zone) => {
    zoneSetzen(zone);
    // Thursday 28 March 2024 09:30 for 90 minutes, dropped on Monday 1 April (Berlin changes its clock between).
    const beginn = new Date(2024, 2, 28, 9, 30).getTime();
    const tage = tageZwischen(lokalerTag(2024, 2, 28), lokalerTag(2024, 3, 1));
    expect(tage).toBe(4);
    const neu = umTageVerschoben({ beginnMs: beginn, endeMs: beginn + 90 * 60_000, ganztaegig: false }, tage);
    expect(wand(neu.beginnMs)).toBe('2024-04-01 09:30');
    expect(neu.endeMs - neu.beginnMs).toBe(90 * 60_000);
    // All-day on UTC midnights: whole days of 24 h; on local midnights: calendar days at the same clock time.
    expect(umTageVerschoben({ beginnMs: 1710028800000, endeMs: 1710115200000, ganztaegig: true }, 3))
      .toEqual({ beginnMs: 1710028800000 + 3 * 86_400_000, endeMs: 1710115200000 + 3 * 86_400_000 });
    const lokal = umTageVerschoben({ beginnMs: lokalerTag(2024, 2, 29), endeMs: lokalerTag(2024, 2, 30), ganztaegig: true }, 2);
    expect([wand(lokal.beginnMs), wand(lokal.endeMs)]).toEqual(['2024-03-31 00:00', '2024-04-01 00:00']);
    // The day it came from: no shift.
    expect(tageZwischen(beginn, lokalerTag(2024, 2, 28))).toBe(0);
  });
});
