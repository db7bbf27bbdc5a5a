import { describe, expect, it } from 'vitest';
import { auswaehlen, eigeneGespraeche, leertext, marke, weiteretext, zeilenzusatz } from './gespraeche';
import type { Gespraech } from '../mitarbeiter/stand';

const g = (id: number, titel: string, zeit: number, archiviert = false): Gespraech => ({ id, titel, zeit, archiviert });
const NEUN = Array.from({ length: 9 }, (_, i) => g(i + 2, `Gespräch ${i + 2}`, 1000 + i));

describe('conversation list rules', () => {
  it('leaves out the general conversation and reads damaged entries safely', () => {
    expect(eigeneGespraeche([{ id: 1, titel: 'Allgemein' }, { id: 2, titel: 'A', zeit: 5 }, { id: 'x' }, null, { id: 3 }])).toEqual([
      g(2, 'A', 5), g(3, '', 0),
    ]);
    expect(eigeneGespraeche(undefined)).toEqual([]);
  });

  it('cuts after eight rows, newest first, and says what lies beyond', () => {
    const a = auswaehlen(NEUN, '');
    expect(a.zeilen.map((x) => x.id)).toEqual([10, 9, 8, 7, 6, 5, 4, 3]);
    expect([a.weitere, a.zuletzt, a.suchfeld]).toEqual([1, true, true]);
    expect(weiteretext(a.weitere, '')).toBe('Ein weiteres – die Suche findet sie.');
    expect(weiteretext(3, 'ge')).toBe('3 weitere – tippe mehr vom Titel, um sie einzugrenzen.');
    expect(weiteretext(0, '')).toBe('');
    const wenige = auswaehlen(NEUN.slice(0, 3), '');
    expect([wenige.zuletzt, wenige.suchfeld, wenige.weitere]).toEqual([false, false, 0]);
  });

  it('searches titles with German lower case, archived ones too; ties go to the higher id', () => {
    const alle = [g(2, 'Angebot Müller', 50), g(3, 'ANGEBOT MÜLLER alt', 50, true), g(4, 'Rechnung', 90, true), g(5, 'Reise', 10)];
    const faelle: [string, number[]][] = [
      ['', [2, 5]],
      ['  müller ', [3, 2]],
      ['rechnung', [4]],
      ['xyz', []],
    ];
    for (const [suche, ids] of faelle) expect(auswaehlen(alle, suche).zeilen.map((x) => x.id), suche).toEqual(ids);
    expect(auswaehlen(alle, ' ').suchfeld).toBe(true);
    expect(marke(alle)).toBe('2 offen · 2 archiviert');
    expect(marke(alle.filter((x) => !x.archiviert))).toBe('2 offen');
  });

  it('names the empty list by its cause', () => {
    expect(leertext([], 'xyz')).toBe('Kein Gespräch mit „xyz“ im Titel.');
    expect(leertext([], '')).toBe('Noch kein eigenes Gespräch. Im Chat beginnst du eines über das Stiftsymbol.');
    expect(leertext([g(2, 'a', 1, true)], '')).toBe('Kein offenes Gespräch. Die Suche findet auch die archivierten.');
  });

  it('shows the date and the archive note of a row', () => {
    const zeit = new Date(2026, 2, 5, 12).getTime();
    expect(zeilenzusatz(g(2, 'a', zeit))).toBe('05.03.2026');
    expect(zeilenzusatz(g(2, 'a', zeit, true))).toBe('05.03.2026 · archiviert – ein Klick öffnet es wieder');
    expect(zeilenzusatz(g(2, 'a', 0, true))).toBe('archiviert – ein Klick öffnet es wieder');
  });
});
