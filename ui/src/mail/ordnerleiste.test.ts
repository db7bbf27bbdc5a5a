import { describe, expect, it } from 'vitest';
import { baumZeilen, favoritAblegen, favoritenOrdnen, weitereKonten } from './Ordnerleiste';

const o = (id: string, parent: string | null, unread = 0) => ({ id, name: id, role: 'other', parent, unread });

describe('folder tree', () => {
  it('adds the unread counts of hidden descendants to a collapsed folder', () => {
    const ordner = [o('INBOX', null, 2), o('a', 'INBOX', 3), o('b', 'a', 4), o('c', null, 1)];
    const zu = baumZeilen(ordner, (id) => id === 'INBOX');
    expect(zu.map((z) => [z.ordner.id, z.ungelesen])).toEqual([['INBOX', 9], ['c', 1]]);
    const offen = baumZeilen(ordner, () => false);
    expect(offen.map((z) => [z.ordner.id, z.tiefe, z.ungelesen])).toEqual([['INBOX', 0, 2], ['a', 1, 3], ['b', 2, 4], ['c', 0, 1]]);
  });
  it('puts a folder whose parent is unknown at the top and survives a parent loop', () => {
    expect(baumZeilen([o('x', 'fehlt')], () => false).map((z) => z.tiefe)).toEqual([0]);
    expect(baumZeilen([o('a', 'b'), o('b', 'a'), o('c', null)], () => false).map((z) => [z.ordner.id, z.tiefe])).toEqual([['c', 0], ['a', 0], ['b', 1]]);
  });
});

describe('favourites', () => {
  it('follow the stored order, unknown keys last in their own order', () => {
    const f = ['a', 'b', 'c', 'd'].map((schluessel) => ({ schluessel }));
    expect(favoritenOrdnen(f, ['c', 'a']).map((x) => x.schluessel)).toEqual(['c', 'a', 'b', 'd']);
  });
  it.each([
    ['d', 'a', false, ['d', 'a', 'b', 'c']],
    ['a', 'c', true, ['b', 'c', 'a', 'd']],
    ['b', 'b', true, ['a', 'b', 'c', 'd']],
  ] as const)('dropping %s on %s (lower half %s)', (von, ziel, unten, neu) => {
    expect(favoritAblegen(['a', 'b', 'c', 'd'], von, ziel, unten)).toEqual(neu);
  });
});

describe('further mailboxes', () => {
  it('are every account but the main one, of any kind, in the listed order', () => {
    const konten = [
      { adresse: 'jmap@x.de', verbunden: true, protokoll: 'jmap' },
      { adresse: 'imap@x.de', verbunden: false, protokoll: 'imap' },
      { adresse: 'team@x.de', verbunden: false, protokoll: 'ews-geteilt' },
      { adresse: 'ms@x.de', verbunden: false, protokoll: 'graph' },
      { adresse: 'zwei@x.de', verbunden: false, protokoll: 'jmap' },
    ];
    expect(weitereKonten(konten).map((k) => k.adresse)).toEqual(['imap@x.de', 'team@x.de', 'ms@x.de', 'zwei@x.de']);
  });
});
