import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { zoneSetzen, zoneZurueck } from './testzone';
import { chipZeit, blockZeit, tageszeileZeit, terminTip, verschobenText } from './anzeige';
import { uhrzeit } from './formate';
import { balkenBahnen, bahnenUeber, bloecke, einrasten, imTag, position, startStunde, tageAb, TAG_PX } from './raster';
import type { Platziert, TerminDto } from './typen';
import { anzeigeSpanne, lokalerTag } from './zeitraum';

beforeEach(() => {
  zoneSetzen('Europe/Berlin');
});
afterEach(() => {
  zoneZurueck();
});

let nummer = 0;
function p(titel: string, beginnMs: number, endeMs: number, mehr: Partial<TerminDto> = {}): Platziert {
  const termin: TerminDto = { konto: 'a@x.de', id: `e${++nummer}`, titel, beginnMs, endeMs, ganztaegig: false, ...mehr };
  return { termin, ...anzeigeSpanne(termin), farbe: '#5fa9d9', schluessel: `a@x.de e${nummer}` };
}
const um = (t: number, h: number, m = 0) => new Date(2024, 2, t, h, m).getTime();
const tag = (t: number) => ({ von: lokalerTag(2024, 2, t), bis: lokalerTag(2024, 2, t + 1) });

describe('week grid blocks', () => {
  it('lays out overlaps in clusters and keeps small and late blocks inside the day', () => {
    const [a, b, c] = [p('A', um(11, 9), um(11, 10)), p('B', um(11, 9, 30), um(11, 11)), p('C', um(11, 10), um(11, 10, 30))];
    const kurz = p('Kurz', um(11, 14), um(11, 14, 5));
    const spaet = p('Spät', um(11, 23, 55), um(12, 0, 30));
    const liste = bloecke([c, kurz, b, a, spaet], tag(11));
    const von = (x: Platziert) => liste.find((l) => l.p === x)!;
    expect([a, b, c].map((x) => [von(x).spalte, von(x).spalten])).toEqual([[0, 2], [1, 2], [0, 2]]);
    expect([von(kurz).hoehe, von(kurz).spalten]).toEqual([17, 1]);
    // 23:55 to past midnight: moved up so that it ends at the grid's bottom
    expect([von(spaet).oben, von(spaet).hoehe]).toEqual([TAG_PX - 17, 17]);
    // the next day shows it from the top
    expect(bloecke([spaet], tag(12))[0].oben).toBe(0);
  });

  it('places instants by wall clock and snaps drops to quarter hours inside the day', () => {
    expect([position(um(11, 0) - 1, tag(11)), position(um(11, 9, 30), tag(11)), position(um(12, 0), tag(11))]).toEqual([0, 437, TAG_PX]);
    expect(uhrzeit(einrasten(TAG_PX, 0, tag(11)))).toBe('23:45');
    expect(uhrzeit(einrasten(437 + 20, 20, tag(11)))).toBe('09:30');
    expect(uhrzeit(einrasten(441, 0, tag(11)))).toBe('09:30');
    expect(uhrzeit(einrasten(-50, 0, tag(11)))).toBe('00:00');
    // 31 March has 23 hours: the bottom still snaps to 23:45
    expect(uhrzeit(einrasten(TAG_PX, 0, tag(31)))).toBe('23:45');
  });

  it('opens at the earliest begin of the week, else at 8', () => {
    const tage = tageAb(lokalerTag(2024, 2, 11), 7, false);
    expect(startStunde([p('Früh', um(13, 6, 40), um(13, 7)), p('Ganz', lokalerTag(2024, 2, 12), lokalerTag(2024, 2, 13), { ganztaegig: true })], tage)).toBe(6);
    expect(startStunde([p('Vorher', um(5, 6), um(5, 7))], tage)).toBe(8);
  });
});

describe('month grid', () => {
  it('puts all-day and overnight events into bars, each in the lowest free lane', () => {
    const woche = tageAb(lokalerTag(2024, 2, 11), 7, false);
    const lang = p('Messe', Date.UTC(2024, 2, 10), Date.UTC(2024, 2, 13), { ganztaegig: true });
    const nacht = p('Nacht', um(13, 23), um(14, 1));
    const spaet = p('Später', Date.UTC(2024, 2, 14), Date.UTC(2024, 2, 19), { ganztaegig: true });
    const kurz = p('Kurz', um(12, 9), um(12, 10));
    const { balken, bahnen } = balkenBahnen([spaet, kurz, nacht, lang], woche);
    const zeile = (x: Platziert) => { const b = balken.find((y) => y.p === x)!; return [b.erste, b.letzte, b.bahn, b.vorher, b.nachher]; };
    expect(zeile(lang)).toEqual([0, 1, 0, true, false]);
    expect(zeile(nacht)).toEqual([2, 3, 0, false, false]);
    // begins where "Nacht" ends: the next lane
    expect(zeile(spaet)).toEqual([3, 6, 1, false, true]);
    expect(balken.some((b) => b.p === kurz)).toBe(false);
    expect([bahnen, bahnenUeber(balken, 3), bahnenUeber(balken, 1)]).toEqual([2, 2, 1]);
  });

  it('drops the weekend in the working week and sorts a cell all-day first, then by begin and title', () => {
    const samstag = p('Samstag', Date.UTC(2024, 2, 16), Date.UTC(2024, 2, 17), { ganztaegig: true });
    expect(balkenBahnen([samstag], tageAb(lokalerTag(2024, 2, 11), 7, true)).balken).toEqual([]);
    const zelle = imTag([p('Zebra', um(12, 9), um(12, 10)), p('Äpfel', um(12, 9), um(12, 10)), p('Ganz', Date.UTC(2024, 2, 12), Date.UTC(2024, 2, 13), { ganztaegig: true }), p('Früh', um(12, 8), um(12, 9))], tag(12));
    expect(zelle.map((x) => x.termin.titel)).toEqual(['Ganz', 'Früh', 'Äpfel', 'Zebra']);
  });
});

describe('event texts', () => {
  it('labels chips, blocks and day rows by where the event begins and ends', () => {
    const nacht = p('Nacht', um(13, 23), um(14, 1));
    expect([chipZeit(nacht, tag(13)), chipZeit(nacht, tag(14))]).toEqual(['23:00', 'bis 01:00']);
    expect([blockZeit(nacht, tag(13)), blockZeit(nacht, tag(14))]).toEqual(['23:00 – 14.3. 01:00', '13.3. 23:00 – 01:00']);
    expect(blockZeit(p('Bis Mitternacht', um(13, 22), um(14, 0)), tag(13))).toBe('22:00 – 00:00');
    expect([tageszeileZeit(nacht, tag(13)), tageszeileZeit(nacht, tag(14))]).toEqual([['23:00', 'bis 14.3. 01:00'], ['13.3. 23:00', 'bis 01:00']]);
    expect(tageszeileZeit(p('Messe', Date.UTC(2024, 2, 10), Date.UTC(2024, 2, 13), { ganztaegig: true }), tag(11))).toEqual(['Ganztägig', '10.3.–12.3.']);
  });

  it('writes the tooltip and the move notice', () => {
    const serie = p('Jour fixe', um(11, 9), um(11, 10), { ort: ' Raum 3 ', teilnehmer: ['a@x.de', 'b@x.de', 'c@x.de', 'd@x.de'], serie: true, serienMaster: 'm1' });
    expect(terminTip(serie, 'FREQ=WEEKLY;BYDAY=MO')).toBe('Jour fixe\nMo., 11. März, 09:00 – 10:00\nRaum 3\n4 Teilnehmende: a@x.de, b@x.de, c@x.de …\n↻ Wöchentlich, Montag');
    expect(terminTip({ ...serie, termin: { ...serie.termin, teilnehmer: ['a@x.de'] } }, null).split('\n').slice(3)).toEqual(['Teilnehmend: a@x.de', '↻ Wiederkehrend']);
    const ganz = p('', Date.UTC(2024, 2, 10), Date.UTC(2024, 2, 12), { ganztaegig: true });
    expect(terminTip(ganz, null)).toBe('Ohne Titel\nGanztägig · So., 10. März – Mo., 11. März');
    expect(terminTip(p('Nacht', um(13, 23), um(14, 1)), null)).toBe('Nacht\nMi., 13. März, 23:00 – Do., 14. März, 01:00');
    const t = serie.termin;
    expect(verschobenText({ ...t, teilnehmer: ['a', 'b', 'c'] }, 'Do., 14. März, 09:00')).toBe('„Jour fixe" liegt jetzt auf Do., 14. März, 09:00. Die 3 Eingeladenen bekommen eine Aktualisierung.');
    expect(verschobenText({ ...t, teilnehmer: ['a'] }, 'X')).toBe('„Jour fixe" liegt jetzt auf X. Der Eingeladene bekommt eine Aktualisierung.');
    expect(verschobenText({ ...t, teilnehmer: [] }, 'X')).toBe('„Jour fixe" liegt jetzt auf X.');
  });
});


