import { describe, expect, it } from 'vitest';
import {
  anschriftText, bereinigen, buchReihe, buchstabe, buecherOrdnen, faecher, formularAus, imBuch, kontaktAus, kontaktInitialen,
  kontaktLeer, sortieren, sortSchluessel, telLink, vorgabeBuch, zweiteZeile, type Ordnung,
} from './kontakte';

const k = (name: string, mehr: Record<string, unknown> = {}) => kontaktAus({ id: name || 'x', konto: 'a@b.de', name, ...mehr });
const BUECHER = [{ id: 'privat', name: 'Privat', standard: false }, { id: 'std', name: 'Kontakte', standard: true }];

describe('letters and sort keys', () => {
  it.each([
    ['Ärztehaus', 'Ä'], ['anton', 'A'], ['4 Wände', '123'], ['@home', '#'], ['', '#'], ['émile', 'É'], ['ßmann', 'SS'],
  ])('%s gives %s', (schluessel, erwartet) => {
    expect(buchstabe(schluessel)).toBe(erwartet);
  });

  it.each<[Ordnung, Record<string, unknown>, string]>([
    ['name', { name: '  Anna  ', firma: 'Zet' }, 'Anna'],
    ['name', { name: ' ', adressen: ['x@y.de'], firma: 'Zet' }, 'x@y.de'],
    ['firma', { name: 'Anna', firma: ' Zet ' }, 'Zet'],
    ['firma-ab', { name: 'Anna', firma: '' }, 'Anna'],
    ['firma', { name: '', firma: null, adressen: ['q@r.de'] }, 'q@r.de'],
  ])('%s key of %j is %s', (ordnung, mehr, erwartet) => {
    expect(sortSchluessel(k('', mehr), ordnung)).toBe(erwartet);
  });

  it('keeps the core order for name A–Z and sorts Ä among the A names, ignoring case', () => {
    const liste = [k('Zeta'), k('anton'), k('Ärztehaus'), k('Bernd')];
    expect(sortieren(liste, 'name').map((x) => x.name)).toEqual(['Zeta', 'anton', 'Ärztehaus', 'Bernd']);
    const ab = sortieren(liste, 'name-ab');
    expect(ab.map((x) => x.name)).toEqual(['Zeta', 'Bernd', 'Ärztehaus', 'anton']);
    expect(faecher(ab, 'name-ab').map((f) => [f.buchstabe, f.kontakte.length])).toEqual([['Z', 1], ['B', 1], ['Ä', 1], ['A', 1]]);
  });

  it('starts a section wherever the letter changes', () => {
    const f = faecher([k('Anna'), k('Axel'), k('1 & 1'), k('Bea'), k('Anton')], 'name');
    expect(f.map((x) => `${x.buchstabe}:${x.kontakte.length}`)).toEqual(['A:2', '123:1', 'B:1', 'A:1']);
  });
});

describe('contacts and books', () => {
  it.each([
    ['no book chosen', '', null, true],
    ['own book', 'privat', 'privat', true],
    ['other book', 'privat', 'std', false],
    ['empty ordner counts for the standard book', '', 'std', true],
    ['empty ordner is not in another book', '', 'privat', false],
  ])('%s', (_, ordner, buch, erwartet) => {
    expect(imBuch({ ordner: ordner as string }, buch as string | null, BUECHER)).toBe(erwartet);
  });

  it.each([
    ['Anna Maria Berger', [], 'AB'], ['Cher', [], 'CH'], ['  ', ['zoe@x.de'], 'ZO'], ['', [], '?'], ['émile zola', [], 'ÉZ'],
  ])('initials of %j', (name, adressen, erwartet) => {
    expect(kontaktInitialen(k(name as string, { adressen }))).toBe(erwartet);
  });

  it.each([
    [{ telefone: ['+49 1'], adressen: ['a@b'], firma: 'F' }, '+49 1'],
    [{ adressen: ['a@b'], firma: 'F' }, 'a@b'],
    [{ firma: ' F ' }, 'F'],
    [{}, ''],
  ])('second line of %j', (mehr, erwartet) => {
    expect(zweiteZeile(k('N', mehr))).toBe(erwartet);
  });

  it('dials digits and plus only, and copies the address as lines', () => {
    expect(telLink('+49 (30) 123-45 67')).toBe('tel:+49301234567');
    expect(anschriftText({ art: 'privat', strasse: 'Hauptstr. 1', plz: '10115', ort: 'Berlin', region: ' ', land: 'Deutschland' }))
      .toBe('Hauptstr. 1\n10115 Berlin\nDeutschland');
    expect(anschriftText({ art: 'privat', strasse: '', plz: '', ort: 'Berlin', region: '', land: '' })).toBe('Berlin');
  });

  it.each([
    ['before the target', ['a', 'b', 'c'], 'c', 'a', false, ['c', 'a', 'b']],
    ['after the target', ['a', 'b', 'c'], 'a', 'b', true, ['b', 'a', 'c']],
    ['missing target: at the end', ['a', 'b', 'c'], 'a', 'z', false, ['b', 'c', 'a']],
  ])('book order: %s', (_, reihe, gezogen, ziel, unten, erwartet) => {
    expect(buchReihe(reihe as string[], gezogen as string, ziel as string, unten as boolean)).toEqual(erwartet);
  });

  it('lists pinned books first, each group in stored order', () => {
    const b = [{ id: '1', name: '', standard: false }, { id: '2', name: '', standard: false }, { id: '3', name: '', standard: false }];
    expect(buecherOrdnen(b, ['3', '1']).map((x) => x.id)).toEqual(['1', '3', '2']);
  });
});

describe('contact form', () => {
  it('cleans rows and drops an address of blanks; a street alone is empty', () => {
    const f = formularAus(null, '');
    f.adressen = ['  ', ' a@b.de '];
    f.telefone = [''];
    f.anschrift = { ...f.anschrift, strasse: 'Weg 1' };
    const b = bereinigen(f);
    expect(b).toEqual({ name: '', firma: '', adressen: ['a@b.de'], telefone: [], anschrift: { ...f.anschrift } });
    expect(kontaktLeer(b)).toBe(false);
    expect(kontaktLeer(bereinigen({ ...formularAus(null, ''), anschrift: { ...f.anschrift } }))).toBe(true);
    expect(bereinigen(formularAus(null, '')).adressen).toEqual([]);
    expect(bereinigen(formularAus(null, '')).anschrift).toBeNull();
  });

  it.each([
    ['given and known', 'privat', 'privat'],
    ['unknown: the standard', 'weg', 'std'],
    ['none: the standard', null, 'std'],
  ])('default book %s', (_, vorgabe, erwartet) => {
    expect(vorgabeBuch(BUECHER, vorgabe)).toBe(erwartet);
  });
  it('default book without a standard is the first, without books empty', () => {
    expect(vorgabeBuch([BUECHER[0]], null)).toBe('privat');
    expect(vorgabeBuch([], 'privat')).toBe('');
  });
});
