import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api } from '../api/client';
import { PASS_MS, useAbgleich, zubehoerAbgleichen, zubehoerLauf, ZUBEHOER_START_MS } from './abgleich';

vi.mock('../api/client', async (original) => {
  const m = await original<typeof import('../api/client')>();
  return { ...m, isLive: true };
});

const KONTEN = [{ adresse: 'anna@beispiel.de' }, { adresse: 'max@beispiel.de' }];
let offen: (() => void)[] = [];

beforeEach(() => {
  vi.useFakeTimers();
  offen = [];
  vi.spyOn(api, 'status').mockResolvedValue(null);
  vi.spyOn(api, 'sync').mockResolvedValue({});
  vi.spyOn(api, 'syncStand').mockResolvedValue(0);
  vi.spyOn(api, 'hinweis').mockResolvedValue(null);
  vi.spyOn(api, 'konten').mockResolvedValue(KONTEN);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

// Each accessory call waits until the test lets it go.
function zubehoerHalten() {
  return vi.spyOn(api, 'syncZubehoer').mockImplementation(() => new Promise((r) => offen.push(() => r({ kontakte: 1, termine: 0, aufgaben: 0, klagen: [] }))));
}
async function alleLosLassen() {
  for (let i = 0; i < 10 && offen.length; i++) {
    const jetzt = offen;
    offen = [];
    await act(async () => jetzt.forEach((f) => f()));
  }
}

describe('accessory pass', () => {
  it('runs at once when asked for, not only with the timer, and shows that it runs', async () => {
    const zubehoer = zubehoerHalten();
    const { result } = renderHook(() => useAbgleich());
    await act(async () => zubehoerAbgleichen());
    expect(zubehoer.mock.calls).toEqual([['anna@beispiel.de']]);
    expect(zubehoerLauf.lesen()).toBe(true);
    const vorher = result.current.aenderung;
    await alleLosLassen();
    expect(zubehoer.mock.calls).toEqual([['anna@beispiel.de'], ['max@beispiel.de']]);
    expect(zubehoerLauf.lesen()).toBe(false);
    expect(result.current.aenderung).toBeGreaterThan(vorher);
  });

  it('asked for while the timer’s pass runs: once more right after it, for the account that came meanwhile', async () => {
    const zubehoer = zubehoerHalten();
    const { result } = renderHook(() => useAbgleich());
    await act(async () => vi.advanceTimersByTime(ZUBEHOER_START_MS));
    expect(zubehoer).toHaveBeenCalledTimes(1);
    vi.mocked(api.konten).mockResolvedValue([...KONTEN, { adresse: 'neu@beispiel.de' }]);
    await act(async () => result.current.zubehoerStarten());
    await act(async () => result.current.zubehoerStarten());
    expect(zubehoer).toHaveBeenCalledTimes(1);
    await alleLosLassen();
    expect(zubehoer.mock.calls.map((c) => c[0])).toEqual(['anna@beispiel.de', 'max@beispiel.de', 'anna@beispiel.de', 'max@beispiel.de', 'neu@beispiel.de']);
  });
});

// A status whose last pass is `nr`, failed with `fehler` or through.
function stand(nr: number, fehler: string | null = null, teilFehler: string | null = null) {
  return { messageCount: 0, abgleich: { nr, fehler, teilFehler } } as never;
}
// Lets the answers of everything asked so far arrive.
async function antworten() {
  for (let i = 0; i < 5; i++) await act(async () => {});
}

describe('what the notices say after the program’s own passes', () => {
  it('takes the failure back once a later pass of the program went through, not on the stamp alone, and runs no pass of its own for it', async () => {
    vi.mocked(api.sync).mockRejectedValue('Der Server nimmt keine Verbindung an.');
    vi.mocked(api.status).mockResolvedValue(stand(1, 'Der Server nimmt keine Verbindung an.'));
    const { result } = renderHook(() => useAbgleich());
    await antworten();
    expect(result.current.hinweise['Abgleich fehlgeschlagen']).toBe('Der Server nimmt keine Verbindung an.');
    // A look of the watcher moves the stamp; the program's try has not got through yet.
    vi.mocked(api.syncStand).mockResolvedValue(4);
    await act(async () => vi.advanceTimersByTime(1_000));
    await antworten();
    expect(result.current.hinweise['Abgleich fehlgeschlagen']).toBe('Der Server nimmt keine Verbindung an.');
    // Its try got through.
    vi.mocked(api.status).mockResolvedValue(stand(2));
    vi.mocked(api.syncStand).mockResolvedValue(5);
    await act(async () => vi.advanceTimersByTime(1_000));
    await antworten();
    expect(result.current.hinweise['Abgleich fehlgeschlagen']).toBeUndefined();
    expect(api.sync).toHaveBeenCalledTimes(1);
  });

  it('a status asked before the failure cannot take it back, even when it reports a pass the page has not seen', async () => {
    const spaeter: ((s: unknown) => void)[] = [];
    vi.mocked(api.status).mockImplementation(() => new Promise((r) => spaeter.push(r)));
    let scheitern: (g: unknown) => void = () => {};
    vi.mocked(api.sync).mockImplementation(() => new Promise((_, n) => (scheitern = n)));
    const { result } = renderHook(() => useAbgleich());
    await act(async () => scheitern('Die Verbindung brach ab.'));
    await antworten();
    // The page's first look, asked at its start, reports an earlier pass through; then the look
    // after the failure reports the failed one.
    expect(spaeter).toHaveLength(2);
    await act(async () => spaeter[0](stand(1)));
    await act(async () => spaeter[1](stand(2, 'Die Verbindung brach ab.')));
    await antworten();
    expect(result.current.hinweise['Abgleich fehlgeschlagen']).toBe('Die Verbindung brach ab.');
  });

  it('a failure the program did not count as a pass (the task broke off) stays while the status reports the pass before it', async () => {
    vi.mocked(api.status).mockResolvedValue(stand(1));
    const { result } = renderHook(() => useAbgleich());
    await antworten();
    vi.mocked(api.sync).mockRejectedValue('Der Abgleich brach ab: Zeitüberschreitung');
    await act(async () => vi.advanceTimersByTime(PASS_MS));
    await antworten();
    vi.mocked(api.syncStand).mockResolvedValue(7);
    await act(async () => vi.advanceTimersByTime(1_000));
    await antworten();
    expect(result.current.hinweise['Abgleich fehlgeschlagen']).toBe('Der Abgleich brach ab: Zeitüberschreitung');
  });

  it('a shared mailbox’s warning follows the program’s later pass; a later pass that failed leaves it', async () => {
    vi.mocked(api.sync).mockResolvedValue({ teilFehler: 'Freigegebenes Postfach b: weg' });
    vi.mocked(api.status).mockResolvedValue(stand(1, null, 'Freigegebenes Postfach b: weg'));
    const { result } = renderHook(() => useAbgleich());
    await antworten();
    expect(result.current.hinweise['Freigegebenes Postfach']).toBe('Freigegebenes Postfach b: weg');
    vi.mocked(api.status).mockResolvedValue(stand(2, 'Die Verbindung brach ab.'));
    vi.mocked(api.syncStand).mockResolvedValue(3);
    await act(async () => vi.advanceTimersByTime(1_000));
    await antworten();
    expect(result.current.hinweise['Freigegebenes Postfach']).toBe('Freigegebenes Postfach b: weg');
    vi.mocked(api.status).mockResolvedValue(stand(3));
    vi.mocked(api.syncStand).mockResolvedValue(4);
    await act(async () => vi.advanceTimersByTime(1_000));
    await antworten();
    expect(result.current.hinweise['Freigegebenes Postfach']).toBeUndefined();
  });
});
