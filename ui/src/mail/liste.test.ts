import { describe, expect, it } from 'vitest';
import { toMail } from '../api/hilfen';
import { anlassText, datumsgruppe, filtern, gruppieren, sortieren, sortierungLesen, zaehlText } from './liste';

const uhr = (j: number, m: number, t: number, h = 12) => new Date(j, m - 1, t, h).getTime();

describe('datumsgruppe', () => {
  // 2025-03-17 is a Monday, 2025-03-16 a Sunday, 2025-01-15 a Wednesday.
  it.each([
    ['yesterday evening on a Monday', new Date(2025, 2, 17, 9), uhr(2025, 3, 16, 21), 'Gestern'],
    ['the Saturday before a Monday', new Date(2025, 2, 17, 9), uhr(2025, 3, 15), 'Letzte Woche'],
    ['Monday seen on Sunday', new Date(2025, 2, 16, 9), uhr(2025, 3, 10), 'Montag'],
    ['today', new Date(2025, 2, 17, 9), uhr(2025, 3, 17, 8), 'Heute'],
    ['two weeks back', new Date(2025, 2, 17, 9), uhr(2025, 3, 5), 'Vorletzte Woche'],
    ['December seen on 15 January', new Date(2025, 0, 15, 9), uhr(2024, 12, 10), 'Dezember'],
    ['last November seen on 15 January', new Date(2025, 0, 15, 9), uhr(2024, 11, 10), '2024'],
    ['earlier this year', new Date(2025, 5, 20, 9), uhr(2025, 2, 3), 'Februar'],
  ])('%s', (_n, jetzt, t, name) => {
    expect(datumsgruppe(t, jetzt)).toBe(name);
  });

  it('names older mails by their year also when the years alternate', () => {
    const jahre = [uhr(2023, 5, 1), uhr(2023, 1, 1, 0), uhr(2022, 12, 31, 23), uhr(2023, 12, 31, 23), uhr(2021, 7, 7)];
    const g = gruppieren(jahre.map((t, i) => toMail({ id: String(i), receivedAt: t })), new Date(2025, 2, 17, 9));
    expect(g.map((x) => [x.name, x.mails.length])).toEqual([['2023', 2], ['2022', 1], ['2023', 1], ['2021', 1]]);
  });

  it('puts mails without time into a group without header', () => {
    const g = gruppieren([toMail({ id: 'a', receivedAt: 0 }), toMail({ id: 'b', receivedAt: uhr(2025, 3, 17, 8) })], new Date(2025, 2, 17, 9));
    expect(g.map((x) => x.name)).toEqual([null, 'Heute']);
  });
});

describe('sorting and filters', () => {
  const mails = [
    toMail({ id: '1', fromLabel: 'Zoe', an: 'Anton', subject: 'b', receivedAt: 3 }),
    toMail({ id: '2', fromLabel: 'Ärger', an: 'Berta', subject: 'A', receivedAt: 2, isRead: true, isFlagged: true }),
    toMail({ id: '3', fromLabel: 'anna', an: 'Caesar', subject: 'a', receivedAt: 1, hasAttachments: true }),
  ];
  it.each([
    [{ feld: 'datum', ab: true }, false, ['1', '2', '3']],
    [{ feld: 'datum', ab: false }, false, ['3', '2', '1']],
    [{ feld: 'absender', ab: false }, false, ['3', '2', '1']],
    // recipients shown: sent mails sort by recipient
    [{ feld: 'absender', ab: false }, true, ['1', '2', '3']],
    [{ feld: 'betreff', ab: false }, false, ['2', '3', '1']],
    [{ feld: 'anhang', ab: true }, false, ['3', '1', '2']],
  ] as const)('%j (recipients %s)', (s, empf, ids) => {
    expect(sortieren(mails, s, empf).map((m) => m.id)).toEqual(ids);
  });

  it('reads unusable stored orders as the default', () => {
    for (const t of [null, '{', '{"feld":"groesse","ab":true}', '{"feld":"datum","ab":"ja"}']) {
      expect(sortierungLesen(t)).toEqual({ feld: 'datum', ab: true });
    }
    expect(sortierungLesen('{"feld":"betreff","ab":false}')).toEqual({ feld: 'betreff', ab: false });
  });

  it('filters unread and flagged mails, local stars first in the read-only list', () => {
    expect(filtern(mails, 'Ungelesen').map((m) => m.id)).toEqual(['1', '3']);
    expect(filtern(mails, 'Markiert').map((m) => m.id)).toEqual(['2']);
    expect(filtern(mails, 'Markiert', new Map([['2', false], ['3', true]])).map((m) => m.id)).toEqual(['3']);
  });

  it('counts in the German way', () => {
    expect(zaehlText(1200, 1500, 1200)).toBe('1.200 von 1.500 geladen');
    expect(zaehlText(1200, 1500, 7)).toBe('7 angezeigt · 1.200 von 1.500 geladen');
    expect(zaehlText(3, undefined, 3)).toBe('3 geladen');
  });
});

describe('anlassText', () => {
  it.each([
    [{ art: 'termin', start: new Date(2025, 2, 20, 10).getTime(), ende: new Date(2025, 2, 20, 11, 30).getTime(), ort: 'Raum Elbe', beantwortbar: true }, 'Do. 20.3. · 10:00–11:30 Uhr · Raum Elbe'],
    [{ art: 'termin', beantwortbar: false }, 'Termin'],
    [{ art: 'aufgabe', start: new Date(2025, 2, 3).getTime(), beantwortbar: false }, 'Aufgabe · fällig Mo. 3.3.'],
    [{ art: 'aufgabe', beantwortbar: false }, 'Aufgabe'],
  ])('%j', (a, text) => expect(anlassText(a)).toBe(text));
});
