import { describe, expect, it } from 'vitest';
import { standEinarbeiten } from './stand';

type Bericht = { stand?: string; gespraech: number; status?: string; nachrichten?: { id: number; text: string }[]; aktionen?: { id: number; text: string }[] };

const gehalten: Bericht = {
  stand: 's-1', gespraech: 1, status: 'Bereit',
  nachrichten: [{ id: 1, text: 'a' }, { id: 2, text: 'b' }],
  aktionen: [{ id: 9, text: 'offen' }, { id: 8, text: 'erledigt' }],
};

describe('standEinarbeiten', () => {
  const faelle: [string, Record<string, unknown>, Bericht | null][] = [
    ['a whole report stands for itself', { stand: 's-2', gespraech: 1 }, { stand: 's-2', gespraech: 1 }],
    ['nothing changed', { seit: 's-1', stand: 's-2' }, { ...gehalten, stand: 's-2' }],
    ['a field changed', { seit: 's-1', stand: 's-2', status: 'Arbeitet' }, { ...gehalten, stand: 's-2', status: 'Arbeitet' }],
    ['a message at the end, the oldest gone',
      { seit: 's-1', stand: 's-2', listen: { nachrichten: { weg: [1], neu: [{ id: 3, text: 'c' }], vorne: false } } },
      { ...gehalten, stand: 's-2', nachrichten: [{ id: 2, text: 'b' }, { id: 3, text: 'c' }] }],
    ['an action in front, one changed in place',
      { seit: 's-1', stand: 's-2', listen: { aktionen: { weg: [], neu: [{ id: 10, text: 'offen' }, { id: 9, text: 'bestätigt' }], vorne: true } } },
      { ...gehalten, stand: 's-2', aktionen: [{ id: 10, text: 'offen' }, { id: 9, text: 'bestätigt' }, { id: 8, text: 'erledigt' }] }],
    ['changes against another report: ask again', { seit: 's-0', stand: 's-2' }, null],
  ];
  it.each(faelle)('%s', (_name, antwort, erwartet) => {
    expect(standEinarbeiten(gehalten, antwort as Bericht)).toEqual(erwartet);
  });

  it('without a held report changes cannot be worked in', () => {
    expect(standEinarbeiten(null, { seit: 's-1', stand: 's-2', gespraech: 1 } as Bericht)).toBeNull();
  });
});
