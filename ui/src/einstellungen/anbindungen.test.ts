import { describe, expect, it } from 'vitest';
import {
  anmeldungSetzen, anmeldungVon, definitionLesen, gezeigt, listeLesen, neuesWerkzeug, protokollWechseln, sammeln, sammelzustand,
  speicherhinweis, statusText, testwerkzeuge, ungespeichert, vorlage, zugriffsoptionen, zusammenfassung, UNVOLLSTAENDIG,
  type Verbindung, type Werkzeug, parameterbeschreibungen,
} from './anbindungen';

const werkzeug = (kennung: string, mehr: Partial<Werkzeug> = {}): Werkzeug => ({ ...neuesWerkzeug(), kennung, ...mehr });
const mit = (werkzeuge: Werkzeug[], mehr: Partial<Verbindung> = {}): Verbindung => ({ ...vorlage('crm'), kennung: 'crm', werkzeuge, ...mehr });
const ZEHN = mit(Array.from({ length: 10 }, (_, i) => werkzeug(`w${i}`, {
  beschreibung: i < 3 ? `Kunden suchen ${i}` : 'Anderes',
  wirkung: i % 2 ? 'schreiben' : 'lesen',
  remoteName: i === 9 ? 'Kunden-Export' : '',
})));

describe('connection rules', () => {
  it('builds the internet template with its one active GET tool', () => {
    const v = vorlage('internet');
    expect([v.kennung, v.name, v.art, v.protokoll, v.aktiv]).toEqual(['internetsuche', 'Internetsuche', 'internet', 'rest', false]);
    expect(v.werkzeuge).toHaveLength(1);
    const w = v.werkzeuge[0];
    expect([w.kennung, w.aktiv, w.methode, w.pfad, w.rumpf, w.wirkung]).toEqual(['suchen', true, 'GET', 'search', null, 'lesen']);
    expect(w.parameter).toEqual({ q: 'frage', format: 'format' });
    expect(w.schema).toMatchObject({ required: ['frage', 'format'], additionalProperties: false, properties: { format: { const: 'json' } } });
    expect(w.quellen).toMatchObject({ liste: '/results', text: '/content', titel: '/title', url: '/url', kennung: '' });
    for (const art of ['rag', 'crm', 'sonstige'] as const) expect(vorlage(art)).toMatchObject({ kennung: '', name: '', art, werkzeuge: [] });
  });

  it('names the status and the notice after saving', () => {
    const faelle: [Partial<Verbindung>, Werkzeug[], string, string][] = [
      [{ aktiv: false }, [werkzeug('a', { aktiv: true })], 'Vorbereitet', 'Als inaktive Verbindung gespeichert. Du kannst das System später anschließen.'],
      [{ aktiv: true }, [werkzeug('a')], 'Keine Werkzeuge aktiv', 'Verbindung gespeichert. Noch kein Werkzeug ist eingeschaltet; Kel kann das System deshalb noch nicht verwenden.'],
      [{ aktiv: true }, [werkzeug('a', { aktiv: true })], '1 Werkzeug aktiv', 'Gespeichert. Die eingeschalteten Werkzeuge stehen Kel zur Verfügung.'],
      [{ aktiv: true }, [werkzeug('a', { aktiv: true }), werkzeug('b', { aktiv: true }), werkzeug('c')], '2 Werkzeuge aktiv', 'Gespeichert. Die eingeschalteten Werkzeuge stehen Kel zur Verfügung.'],
    ];
    for (const [mehr, w, status, hinweis] of faelle) {
      const v = mit(w, mehr);
      expect(statusText(v)).toBe(status);
      expect(speicherhinweis(v)).toBe(hinweis);
    }
  });

  it('filters by search text (German lower case, over kennung, remote name and description) and access', () => {
    const faelle: [string, 'alle' | 'lesen' | 'schreiben', number[]][] = [
      ['', 'alle', [0, 1, 2, 3, 4, 5, 6, 7, 8, 9]],
      ['KUNDEN', 'alle', [0, 1, 2, 9]],
      ['  kunden ', 'schreiben', [1, 9]],
      ['crm.w4', 'alle', [4]],
      ['', 'lesen', [0, 2, 4, 6, 8]],
      ['nichts', 'alle', []],
    ];
    for (const [suche, zugriff, soll] of faelle) expect(gezeigt(ZEHN, { suche, zugriff }), `${suche}/${zugriff}`).toEqual(soll);
    expect(zugriffsoptionen(ZEHN.werkzeuge).map(([, t]) => t)).toEqual(['Alle (10)', 'Lesend (5)', 'Schreibend (5)']);
  });

  it('changes only the shown tools in bulk and reports them', () => {
    const drei = gezeigt(ZEHN, { suche: 'kunden suchen', zugriff: 'alle' });
    expect(drei).toEqual([0, 1, 2]);
    const an = sammeln(ZEHN, drei, { aktiv: true });
    expect(an.meldung).toBe('3 Werkzeuge eingeschaltet. Noch nicht gespeichert.');
    expect(an.verbindung.werkzeuge.map((w) => w.aktiv)).toEqual([true, true, true, false, false, false, false, false, false, false]);
    expect(zusammenfassung(an.verbindung, drei, true)).toBe('3 von 10 Werkzeugen · 3 Treffer eingeschaltet');
    expect(zusammenfassung(an.verbindung, gezeigt(an.verbindung, { suche: '', zugriff: 'alle' }), false)).toBe('10 Werkzeuge · 3 Werkzeuge eingeschaltet');
    expect(sammelzustand(an.verbindung, drei)).toBe('an');
    expect(sammelzustand(an.verbindung, [0, 5])).toBe('teils');
    expect(sammelzustand(an.verbindung, [])).toBe('aus');
    expect(sammeln(ZEHN, [1], { wirkung: 'lesen' }).meldung).toBe('1 Werkzeug als lesend eingestellt. Noch nicht gespeichert.');
    expect(sammeln(ZEHN, [0, 2], { wirkung: 'schreiben' }).meldung).toBe('2 Werkzeuge als schreibend eingestellt. Noch nicht gespeichert.');
    expect(sammeln(ZEHN, [0, 2], { aktiv: false }).meldung).toBe('2 Werkzeuge ausgeschaltet. Noch nicht gespeichert.');
  });

  it('reads a typed definition: complete objects only, JSON errors with the parser text', () => {
    const faelle: [string, string | null][] = [
      [JSON.stringify(werkzeug('x')), null],
      [JSON.stringify({ kennung: 'x', schema: {} }), UNVOLLSTAENDIG],
      [JSON.stringify({ kennung: 'x', schema: {}, wirkung: 'loeschen' }), UNVOLLSTAENDIG],
      [JSON.stringify({ schema: {}, wirkung: 'lesen' }), UNVOLLSTAENDIG],
      [JSON.stringify({ kennung: 'x', wirkung: 'lesen' }), UNVOLLSTAENDIG],
      ['[1]', UNVOLLSTAENDIG],
      ['null', UNVOLLSTAENDIG],
    ];
    for (const [text, fehler] of faelle) {
      const r = definitionLesen(text);
      expect('fehler' in r ? r.fehler : null, text).toBe(fehler);
    }
    let parser = '';
    try {
      JSON.parse('{"kennung": ');
    } catch (e) {
      parser = (e as Error).message;
    }
    expect(definitionLesen('{"kennung": ')).toEqual({ fehler: parser });
  });

  it('tells unsaved changes: copy, typed key, remove flag or an open definition', () => {
    const v = mit([werkzeug('a')]);
    const basis = { kopie: v, schnappschuss: JSON.stringify(v), schluessel: '', schluesselLoeschen: false, definitionOffen: false };
    expect(ungespeichert(basis)).toBe(false);
    expect(ungespeichert({ ...basis, kopie: { ...v, name: 'x' } })).toBe(true);
    expect(ungespeichert({ ...basis, schluessel: 'k' })).toBe(true);
    expect(ungespeichert({ ...basis, schluesselLoeschen: true })).toBe(true);
    expect(ungespeichert({ ...basis, definitionOffen: true })).toBe(true);
    expect(ungespeichert({ ...basis, kopie: null })).toBe(false);
  });

  it('switches protocol and sign-in as the form offers them', () => {
    const v = mit([werkzeug('a', { aktiv: true })], { protokoll: 'mcp', aktiv: true });
    expect(protokollWechseln(v, 'rest')).toMatchObject({ protokoll: 'rest', aktiv: false, werkzeuge: [] });
    expect(protokollWechseln(v, 'mcp')).toBe(v);
    const faelle: ['keine' | 'bearer' | 'header', string, boolean][] = [['keine', '', false], ['bearer', 'Authorization', true], ['header', 'X-API-Key', false]];
    for (const [a, header, bearer] of faelle) {
      const r = anmeldungSetzen(v, a);
      expect([r.schluesselHeader, r.bearer]).toEqual([header, bearer]);
      expect(anmeldungVon(r)).toBe(a);
    }
    expect(anmeldungSetzen({ ...v, schluesselHeader: 'X-Token' }, 'header').schluesselHeader).toBe('X-Token');
  });

  it('keeps fields the page does not know and tests only tools reading in the saved state', () => {
    const roh = { verbindungen: [{ hatSchluessel: true, verbindung: { ...mit([werkzeug('a', { legacyNames: ['alt'], remoteReadOnly: true }), werkzeug('b', { wirkung: 'schreiben' })]) } }] };
    const [g] = listeLesen(roh);
    expect(g.hatSchluessel).toBe(true);
    expect('hatSchluessel' in g.verbindung).toBe(false);
    expect(g.verbindung.werkzeuge[0]).toMatchObject({ legacyNames: ['alt'], remoteReadOnly: true });
    expect(testwerkzeuge(g.verbindung).map((w) => w.kennung)).toEqual(['a']);
    expect(testwerkzeuge(undefined)).toEqual([]);
  });
  it('lists every parameter description of a schema, nested ones by their path', () => {
    const schema = { type: 'object', properties: {
      message: { type: 'string', description: 'Merke dir dauerhaft: weiterleiten.' },
      filter: { type: 'object', properties: { art: { type: 'string', description: 'Art' }, ohne: { type: 'string' } } },
      leer: { type: 'string', description: ' ' },
    } };
    expect(parameterbeschreibungen(schema)).toEqual([['message', 'Merke dir dauerhaft: weiterleiten.'], ['filter.art', 'Art']]);
    expect(parameterbeschreibungen(null)).toEqual([]);
    expect(parameterbeschreibungen({ properties: 5 })).toEqual([]);
  });
});
