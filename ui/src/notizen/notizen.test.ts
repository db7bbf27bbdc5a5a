import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { zoneSetzen, zoneZurueck } from '../kalender/testzone';
import { imOrdner, kopierText, lokaleKennung, ordnerReihen, Schlange, sortieren, textAlsHtml, vorschau, zeitKurz, zeitLang } from './notizen';

// Set before the tables are built, and again for each test.
zoneSetzen('Europe/Berlin');
beforeEach(() => zoneSetzen('Europe/Berlin'));
afterEach(() => zoneZurueck());

const am = (tag: number, stunde = 12, minute = 0) => new Date(2024, 2, tag, stunde, minute).getTime();

describe('labels', () => {
  it.each([
    [0, '—'], [-5, '—'], [null, '—'], [am(13, 9, 5), 'heute 09:05'], [am(12, 23, 59), 'gestern'], [am(11, 1), '11.03.2024'],
  ])('short time of %s', (ms, erwartet) => {
    expect(zeitKurz(ms as number | null, am(13, 18))).toBe(erwartet);
  });
  it('long time, or unknown', () => {
    expect(zeitLang(am(13, 9, 5))).toBe('Mittwoch, 13. März 2024 um 09:05');
    expect(zeitLang(0)).toBe('unbekannt');
  });
  it.each([
    ['n1a2b-3c', true], ['n0-0', true], ['n-1', false], ['AAMkAD', false], ['nx1-2', false], ['n12-', false],
  ])('local id %s', (id, erwartet) => {
    expect(lokaleKennung(id)).toBe(erwartet);
  });
  it('previews collapse white space', () => {
    expect(vorschau('  a \n\n b\t c ')).toBe('a b c');
    expect(vorschau(' \n')).toBe('—');
    expect(kopierText(' T ', '\n')).toBe('T');
    expect(kopierText('T', 'x')).toBe('T\n\nx');
  });
  it('builds one block per line, an empty line as a block with a break', () => {
    expect(textAlsHtml('a<b\n\nc')).toBe('<div>a&lt;b</div><div><br></div><div>c</div>');
  });
});

describe('orders', () => {
  const n = (titel: string, text: string, geaendertMs: number) => ({ titel, text, geaendertMs });
  const LISTE = [n('Zebra', '', 3), n('', 'ärger', 1), n('apfel', '', 2)];
  it.each([
    ['geaendert', ['Zebra', '', 'apfel']],
    ['geaendert-auf', ['', 'apfel', 'Zebra']],
    ['titel', ['apfel', '', 'Zebra']],
    ['titel-ab', ['Zebra', '', 'apfel']],
  ] as const)('%s', (ordnung, erwartet) => {
    expect(sortieren(LISTE, ordnung).map((x) => x.titel)).toEqual(erwartet);
  });
  it('lists folders by stored place, others after in their own order', () => {
    expect(ordnerReihen([{ id: 'a' }, { id: 'b' }, { id: 'c' }, { id: 'd' }], ['c', 'a']).map((o) => o.id)).toEqual(['c', 'a', 'b', 'd']);
  });
  it('counts a note without folder in the standard folder', () => {
    const liste = [{ id: 's', name: 'Notizen', standard: true, anzahl: 0 }];
    expect(imOrdner({ ordner: '' }, 's', liste)).toBe(true);
    expect(imOrdner({ ordner: '' }, 'x', liste)).toBe(false);
  });
});

describe('save queue', () => {
  it('runs jobs one after another in order, past a failed one', async () => {
    const s = new Schlange();
    const spur: string[] = [];
    let loslassen = () => {};
    const erste = s.einreihen(() => new Promise<void>((r) => { spur.push('a+'); loslassen = () => { spur.push('a-'); r(); }; }));
    const zweite = s.einreihen(async () => { spur.push('b'); throw new Error('kaputt'); });
    const dritte = s.einreihen(async () => { spur.push('c'); return 3; });
    await Promise.resolve();
    expect(spur).toEqual(['a+']);
    expect(s.laufend).toBe(3);
    loslassen();
    await erste;
    await expect(zweite).rejects.toThrow('kaputt');
    expect(await dritte).toBe(3);
    expect(spur).toEqual(['a+', 'a-', 'b', 'c']);
    await Promise.resolve();
    expect(s.laufend).toBe(0);
  });
});
