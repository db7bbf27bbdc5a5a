import { describe, expect, it, vi } from 'vitest';
import { kontaktKandidaten, kontaktUebernehmen, type Kontakt } from './kontaktfuellen';
import { ANGABEN_VORGABE } from './signaturvorlagen';

const k = (id: string, mehr: Partial<Kontakt> = {}): Kontakt => ({ konto: 'a@b.de', id, name: `K${id}`, adressen: [], telefone: [], ...mehr });

describe('filling from the own contact', () => {
  it('takes the contact of the address at once', async () => {
    const suchen = vi.fn();
    const r = await kontaktKandidaten({ kontaktZuAdresse: async () => k('1'), eigeneAdressen: async () => [], kontakteSuchen: suchen }, 'a@b.de', 'Anna', 'a@b.de');
    expect(r).toEqual({ kontakt: k('1') });
    expect(suchen).not.toHaveBeenCalled();
  });

  it('gathers name hits and the contacts of the other own addresses, each once', async () => {
    const zuAdresse = vi.fn(async (adresse: string) => (adresse === 'privat@x.de' ? k('2') : null));
    const suchen = vi.fn(async () => [k('2'), k('3')]);
    const r = await kontaktKandidaten({ kontaktZuAdresse: zuAdresse, eigeneAdressen: async () => [' Privat@X.de ', 'privat@x.de', 'A@B.de', ''], kontakteSuchen: suchen },
      'a@b.de', ' Anna Berger ', 'a@b.de');
    expect(r).toEqual({ liste: [k('2'), k('3')] });
    expect(suchen).toHaveBeenCalledWith('Anna Berger', null, 'a@b.de');
    expect(zuAdresse.mock.calls.map((c) => c[0])).toEqual(['a@b.de', 'privat@x.de']);
  });

  it('does not search by a name that is an address', async () => {
    const suchen = vi.fn();
    expect(await kontaktKandidaten({ kontaktZuAdresse: async () => null, eigeneAdressen: async () => [], kontakteSuchen: suchen }, 'a@b.de', 'a@b.de', null))
      .toEqual({ liste: [] });
    expect(suchen).not.toHaveBeenCalled();
  });

  it('takes only the contact\'s non-blank values, the typed address first', () => {
    const a = { ...ANGABEN_VORGABE, name: 'Alt', telefon: '1', ort: 'Hamburg' };
    const neu = kontaktUebernehmen(a, k('1', { name: ' Anna ', firma: ' ', adressen: ['x@y.de'], telefone: ['+49 1', '0171 2'], anschrift: { strasse: 'Weg 1', plz: '', ort: '  ' } }), 'a@b.de');
    expect([neu.name, neu.firma, neu.email, neu.telefon, neu.mobil, neu.strasse, neu.plz, neu.ort]).toEqual(['Anna', '', 'a@b.de', '+49 1', '0171 2', 'Weg 1', '', 'Hamburg']);
    expect(kontaktUebernehmen(a, k('1', { adressen: ['x@y.de'] }), '').email).toBe('x@y.de');
  });
});
