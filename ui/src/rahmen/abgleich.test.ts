import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api } from '../api/client';
import { useAbgleich, zubehoerAbgleichen, zubehoerLauf, ZUBEHOER_START_MS } from './abgleich';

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
