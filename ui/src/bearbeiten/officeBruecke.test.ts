import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FRIST_MS, GESCHLOSSEN, OfficeBruecke, OHNE_BESTAETIGUNG, OHNE_RAHMEN, TAKT_MS } from './officeBruecke';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

function aufbauen(anfragen: unknown[], rahmen = true) {
  const befehle = {
    officeRegister: vi.fn().mockResolvedValue(null),
    officeRequests: vi.fn().mockResolvedValueOnce(anfragen).mockResolvedValue([]),
    officeComplete: vi.fn().mockResolvedValue(null),
    officeUnregister: vi.fn().mockResolvedValue(null),
  };
  const gepostet: unknown[] = [];
  const bericht = vi.fn();
  const b = new OfficeBruecke('k', befehle, (d) => (gepostet.push(d), rahmen), bericht, () => true);
  b.starten();
  // The page answers the first cycle's question for its abilities.
  b.empfangen({ type: 'capabilities', capabilities: ['office.read_range', 'office.write_range', 'fremd.x'] });
  return { b, befehle, gepostet, bericht };
}

describe('OfficeBruecke', () => {
  it.each([
    ['office.write_range', true],
    ['office.read_range', false],
    ['office.read_document', false],
    ['office.copy_chart', false],
    ['office.export_document', true],
  ])('ein unbeantwortetes %s endet nach 100 s mit mutationStarted %s', async (tool, begonnen) => {
    const { befehle, gepostet } = aufbauen([{ id: 3, tool }]);
    await vi.advanceTimersByTimeAsync(TAKT_MS);
    expect(befehle.officeRegister).toHaveBeenCalledWith('k', ['office.read_range', 'office.write_range'], true);
    expect(gepostet).toContainEqual({ type: 'kel-office-request', request: { id: 3, tool } });
    await vi.advanceTimersByTimeAsync(FRIST_MS - 1);
    expect(befehle.officeComplete).not.toHaveBeenCalled();
    // Cycles go on meanwhile, but fetch nothing while one request waits.
    expect(befehle.officeRequests).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(2);
    expect(befehle.officeComplete).toHaveBeenCalledWith('k', 3, { error: OHNE_BESTAETIGUNG, mutationStarted: begonnen });
  });

  it('gibt das bestätigte Ergebnis zurück und meldet es dem Fenster; fremde Nummern zählen nicht', async () => {
    const { b, befehle, bericht } = aufbauen([{ id: 4, tool: 'office.write_range' }]);
    await vi.advanceTimersByTimeAsync(TAKT_MS);
    b.empfangen({ type: 'result', id: 5, result: { falsch: true } });
    b.empfangen({ type: 'result', id: 4, result: { ok: true, unsaved: true } });
    await vi.advanceTimersByTimeAsync(0);
    expect(befehle.officeComplete).toHaveBeenCalledTimes(1);
    expect(befehle.officeComplete).toHaveBeenCalledWith('k', 4, { ok: true, unsaved: true });
    expect(bericht).toHaveBeenCalledWith({ ok: true, unsaved: true });
    // Registering again waits more than 3 s.
    await vi.advanceTimersByTimeAsync(2 * TAKT_MS);
    expect(befehle.officeRegister).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(3 * TAKT_MS);
    expect(befehle.officeRegister).toHaveBeenCalledTimes(2);
  });

  it('neue Fähigkeiten des ladenden Editors meldet der nächste Takt sofort', async () => {
    const { b, befehle } = aufbauen([]);
    b.empfangen({ type: 'capabilities', capabilities: ['office.read_document'] });
    await vi.advanceTimersByTimeAsync(TAKT_MS);
    expect(befehle.officeRegister).toHaveBeenLastCalledWith('k', ['office.read_document'], true);
    b.empfangen({ type: 'capabilities', capabilities: ['office.read_document', 'office.read_range'] });
    await vi.advanceTimersByTimeAsync(TAKT_MS);
    expect(befehle.officeRegister).toHaveBeenLastCalledWith('k', ['office.read_document', 'office.read_range'], true);
    const gemeldet = befehle.officeRegister.mock.calls.length;
    // Unchanged abilities wait for the usual report.
    await vi.advanceTimersByTimeAsync(TAKT_MS);
    expect(befehle.officeRegister).toHaveBeenCalledTimes(gemeldet);
  });

  it('ohne Rahmen und beim Schliessen scheitert der Auftrag mit seinem Text; Schliessen meldet ab', async () => {
    const ohne = aufbauen([{ id: 1, tool: 'office.read_range' }], false);
    await vi.advanceTimersByTimeAsync(TAKT_MS);
    expect(ohne.befehle.officeComplete).toHaveBeenCalledWith('k', 1, { error: OHNE_RAHMEN, mutationStarted: false });
    ohne.b.beenden();

    const zu = aufbauen([{ id: 2, tool: 'office.insert_text' }]);
    await vi.advanceTimersByTimeAsync(TAKT_MS);
    zu.b.beenden();
    await vi.advanceTimersByTimeAsync(0);
    expect(zu.befehle.officeComplete).toHaveBeenCalledWith('k', 2, { error: GESCHLOSSEN, mutationStarted: true });
    expect(zu.befehle.officeUnregister).toHaveBeenCalledWith('k');
    const zyklen = zu.befehle.officeRequests.mock.calls.length;
    await vi.advanceTimersByTimeAsync(10 * TAKT_MS);
    expect(zu.befehle.officeRequests).toHaveBeenCalledTimes(zyklen);
  });

  it('ein gescheiterter Befehl wird dem Fenster als Fehler gemeldet', async () => {
    const { befehle, bericht } = aufbauen([]);
    befehle.officeRequests.mockReset().mockRejectedValue('Die Sitzung ist nicht bekannt.');
    await vi.advanceTimersByTimeAsync(TAKT_MS);
    expect(bericht).toHaveBeenCalledWith({ error: 'Die Sitzung ist nicht bekannt.' });
  });
});
