import { afterEach, describe, expect, it, vi } from 'vitest';
import { api, dokumentZeigbar } from '../api/client';
import { letzterBestandteil, spaltenName, ueberschriftGroesse, vorschauLaden, zellenzahl, zuGrossText } from './betrachter';

afterEach(() => vi.restoreAllMocks());

describe('Dokumentbetrachter, Regeln', () => {
  it.each([
    ['38.5', '38,5'], ['2890', '2.890'], ['11560', '11.560'], ['-1234.75', '-1.234,75'], ['0.30000000000000004', '0,3'],
    ['1E3', '1.000'], ['.5', '0,5'], ['0', '0'], ['12 Stück', '12 Stück'], ['0x1F', '0x1F'], ['', ''],
  ])('number cell %j shows as %j', (roh, gezeigt) => {
    expect(zellenzahl(roh)).toBe(gezeigt);
  });

  it.each([[1, 'A'], [26, 'Z'], [27, 'AA'], [28, 'AB'], [52, 'AZ'], [53, 'BA'], [702, 'ZZ'], [703, 'AAA']])('Spalte %i heisst %s', (n, name) => {
    expect(spaltenName(n)).toBe(name);
  });

  it.each([[1, 21], [2, 18], [3, 16], [4, 14.5], [5, 13.5], [6, 13], [9, 13], [0, 21], [-3, 21]])('Überschrift Grad %i in %d px', (grad, px) => {
    expect(ueberschriftGroesse(grad)).toBe(px);
  });

  it.each([
    ['/home/max/Projekte/plan.docx', 'plan.docx'],
    ['C:\\Ablage\\brief.txt', 'brief.txt'],
    ['gemischt\\a/b.eml', 'b.eml'],
    ['/home/max/Ordner/', 'Ordner'],
  ])('der Titel von %s', (pfad, titel) => {
    expect(letzterBestandteil(pfad)).toBe(titel);
  });

  it.each([['a.PDF', true], ['brief.docx', true], ['mappe.xlsm', true], ['paket.zip', false], ['film.webm', true], ['post.eml', true]])(
    '%s im Betrachter: %s', (name, ja) => {
      expect(dokumentZeigbar(name)).toBe(ja);
    });

  it('eine zu grosse abgelegte Datei wird nicht gelesen und nichts gesendet', async () => {
    const senden = vi.spyOn(api, 'dateiAnsehen').mockResolvedValue({});
    const datei = (name: string, bytes: Uint8Array) =>
      ({ name, size: bytes.length, arrayBuffer: async () => bytes.buffer }) as unknown as File;
    const gross = datei('gross.bin', new Uint8Array(13_631_488));
    await expect(vorschauLaden({ art: 'datei', datei: gross })).rejects.toThrow(
      '„gross.bin“ ist 13 MB gross. Der Betrachter nimmt bis 12 MB — darüber steht das Fenster zu lange still.');
    expect(senden).not.toHaveBeenCalled();
    expect(zuGrossText('x', 12_582_913)).toContain('ist 12 MB gross');
    const klein = datei('klein.txt', new Uint8Array([104, 105]));
    await vorschauLaden({ art: 'datei', datei: klein });
    expect(senden).toHaveBeenCalledWith('klein.txt', [104, 105]);
  });
});
