import { describe, expect, it } from 'vitest';
import {
  automatikSetzen, bereichsgruppen, einrichtungsanweisung, fragenOrdnen, projektdatei, rechtSetzen, tomlAnleitung, werkzeugzustand,
  type McpFrage, type McpKonfig, type McpWerkzeug,
} from './regeln';

const w = (name: string, recht: string, bestaetigung = false): McpWerkzeug => ({ name, beschreibung: name, recht, bestaetigung });
const WERKZEUGE = [
  w('mail.liste', 'mail-lesen'), w('mail.lesen', 'mail-lesen'), w('mail.entwurf', 'mail-schreiben', true),
  w('mail.senden', 'mail-schreiben', true), w('kalender.liste', 'kalender-lesen'), w('notizen.speichern', 'notizen-schreiben', true),
];
const STAND = {
  rechte: [['mail-lesen', 'Mail lesen'], ['mail-schreiben', 'Mail schreiben'], ['kalender-lesen', 'Kalender lesen'], ['notizen-schreiben', 'Notizen schreiben']] as [string, string][],
  werkzeuge: WERKZEUGE,
};
const OPTIONEN: [string, string][] = [['mail.entwurf', 'E-Mail-Entwürfe speichern'], ['notizen.speichern', 'Notizen speichern']];
const frage = (marke: string, text = marke): McpFrage => ({ marke, text, werkzeug: 'mail.senden', argumente: {} });

describe('MCP rules', () => {
  it('keeps rights in the order of mcp_stand and drops the automatic options of an unticked right', () => {
    const leer: McpKonfig = { aktiv: true, rechte: [], automatisch: [] };
    const faelle: [string, McpKonfig, string, boolean, McpKonfig][] = [
      ['ticked in reverse order', { ...leer, rechte: ['mail-schreiben'] }, 'mail-lesen', true, { ...leer, rechte: ['mail-lesen', 'mail-schreiben'] }],
      ['unticking the writing right drops its automatic option only',
        { ...leer, rechte: ['mail-lesen', 'mail-schreiben', 'notizen-schreiben'], automatisch: ['mail.entwurf', 'notizen.speichern'] },
        'mail-schreiben', false, { ...leer, rechte: ['mail-lesen', 'notizen-schreiben'], automatisch: ['notizen.speichern'] }],
      ['unticking a reading right keeps the writing options',
        { ...leer, rechte: ['mail-lesen', 'mail-schreiben'], automatisch: ['mail.entwurf'] },
        'mail-lesen', false, { ...leer, rechte: ['mail-schreiben'], automatisch: ['mail.entwurf'] }],
      ['ticking twice stays one', { ...leer, rechte: ['mail-lesen'] }, 'mail-lesen', true, { ...leer, rechte: ['mail-lesen'] }],
    ];
    for (const [was, vorher, recht, an, nachher] of faelle) expect(rechtSetzen(vorher, STAND, recht, an), was).toEqual(nachher);
    expect(automatikSetzen({ ...leer, automatisch: ['notizen.speichern'] }, OPTIONEN, 'mail.entwurf', true).automatisch)
      .toEqual(['mail.entwurf', 'notizen.speichern']);
  });

  it('counts each area against the saved rights, in the fixed area order, areas without tools left out', () => {
    expect(bereichsgruppen(WERKZEUGE, ['mail-lesen', 'notizen-schreiben']).map((g) => g.titel)).toEqual([
      'Mail · 2 von 4 Werkzeugen freigegeben',
      'Kalender · 0 von 1 Werkzeugen freigegeben',
      'Notizen · 1 von 1 Werkzeugen freigegeben',
    ]);
    const k: McpKonfig = { aktiv: true, rechte: ['mail-schreiben'], automatisch: ['mail.entwurf'] };
    const faelle: [McpWerkzeug, string][] = [
      [WERKZEUGE[0], 'gesperrt'],
      [WERKZEUGE[2], 'freigegeben, automatisch erlaubt'],
      [WERKZEUGE[3], 'freigegeben, Bestätigung erforderlich'],
      [WERKZEUGE[5], 'gesperrt, Bestätigung erforderlich'],
    ];
    for (const [werkzeug, text] of faelle) expect(werkzeugzustand(werkzeug, k), werkzeug.name).toBe(text);
  });

  it('keeps each question where it first appeared across polls', () => {
    // [list shown so far, the poll's answer, what is shown then]
    const faelle: [string[], string[], string[]][] = [
      [[], ['a', 'b'], ['a', 'b']],
      [['a', 'b'], ['b', 'a'], ['a', 'b']],
      [['a', 'b'], ['c', 'b', 'a'], ['a', 'b', 'c']],
      [['a', 'b', 'c'], ['c', 'a'], ['a', 'c']],
      [['a', 'c'], ['d', 'c'], ['c', 'd']],
      [['a'], [], []],
      [[], ['a', 'a'], ['a']],
    ];
    for (const [bisher, neu, soll] of faelle) {
      expect(fragenOrdnen(bisher.map((m) => frage(m)), neu.map((m) => frage(m))).map((f) => f.marke), `${bisher} + ${neu}`).toEqual(soll);
    }
    // A kept question shows the poll's own record.
    expect(fragenOrdnen([frage('a', 'alt')], [frage('a', 'neu')])[0].text).toBe('neu');
    const bisher = [frage('a'), frage('b')];
    expect(fragenOrdnen(bisher, [frage('b'), frage('a')])).toBe(bisher);
    const leer = bisher.slice(2);
    expect(fragenOrdnen(leer, [])).toBe(leer);
  });

  it('writes the connection guides with the given address and never a key', () => {
    const url = 'http://127.0.0.1:38473/mcp';
    expect(projektdatei(url)).toBe(
      '{\n  "mcpServers": {\n    "fenra_kelvo": {\n      "type": "http",\n      "url": "http://127.0.0.1:38473/mcp",\n      "headers": {\n        "Authorization": "Bearer ${FENRA_KELVO_MCP_TOKEN}"\n      }\n    }\n  }\n}');
    expect(tomlAnleitung('http://127.0.0.1:4000/mcp')).toBe(
      '[mcp_servers.fenra_kelvo]\nurl = "http://127.0.0.1:4000/mcp"\nbearer_token_env_var = "FENRA_KELVO_MCP_TOKEN"\ntool_timeout_sec = 310');
    const anweisung = einrichtungsanweisung('http://127.0.0.1:4000/mcp');
    expect(anweisung).toContain('auf diesem Rechner');
    expect(anweisung).not.toContain('Windows');
    expect(anweisung).toContain('URL: http://127.0.0.1:4000/mcp');
    expect(anweisung).toContain('FENRA_KELVO_MCP_TOKEN');
  });
});
