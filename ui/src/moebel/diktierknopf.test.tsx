import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { createRef } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api } from '../api/client';
import { Diktierknopf, ENDE_NACH_ZEHN_MINUTEN, HOECHSTDAUER_MS } from './Diktierknopf';

// A recorder that records until stopped, and a decoder that hands back 601 s at 16 kHz.
class Rekorder {
  state = 'inactive';
  ondataavailable: ((e: { data: Blob }) => void) | null = null;
  onstop: (() => void) | null = null;
  start() {
    this.state = 'recording';
  }
  stop() {
    this.state = 'inactive';
    this.ondataavailable?.({ data: new Blob(['x']) });
    this.onstop?.();
  }
}
const LAENGE = 601 * 16_000;
class Kontext {
  async decodeAudioData() {
    return { length: LAENGE, numberOfChannels: 1, sampleRate: 16_000, getChannelData: () => new Float32Array(LAENGE) };
  }
  async close() {}
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.stubGlobal('MediaRecorder', Rekorder);
  vi.stubGlobal('AudioContext', Kontext);
  Object.defineProperty(navigator, 'mediaDevices', {
    configurable: true,
    value: { getUserMedia: async () => ({ getTracks: () => [{ stop() {} }] }) },
  });
  if (!Blob.prototype.arrayBuffer) Blob.prototype.arrayBuffer = async () => new ArrayBuffer(1);
  vi.spyOn(api, 'diktatLage').mockResolvedValue({ hier: true, name: 'Whisper' });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('Diktierknopf', () => {
  it('stops the recorder at ten minutes, says so, and sends at most 9,600,000 samples', async () => {
    let gesendet: Uint8Array | null = null;
    let fertig: (t: string) => void = () => {};
    vi.spyOn(api, 'diktatHier').mockImplementation((a: Uint8Array) => {
      gesendet = a;
      return new Promise<string>((r) => (fertig = r));
    });
    render(<Diktierknopf bereich={createRef<HTMLElement>()} />);
    const knopf = await vi.waitFor(() => screen.getByRole('button'));
    await act(async () => fireEvent.click(knopf));
    expect(knopf.getAttribute('aria-pressed')).toBe('true');

    await act(async () => vi.advanceTimersByTime(HOECHSTDAUER_MS - 1));
    expect(api.diktatHier).not.toHaveBeenCalled();
    await act(async () => vi.advanceTimersByTime(1));
    await vi.waitFor(() => expect(gesendet).not.toBeNull());
    expect(screen.getByRole('status').textContent).toBe(ENDE_NACH_ZEHN_MINUTEN);
    expect(gesendet!.length).toBe(44 + 2 * 9_600_000);
    expect(new DataView(gesendet!.buffer).getUint32(40, true)).toBe(19_200_000);
    await act(async () => fertig('Hallo'));
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('sends a recording stopped by hand without the notice', async () => {
    vi.spyOn(api, 'diktatHier').mockResolvedValue('');
    render(<Diktierknopf bereich={createRef<HTMLElement>()} />);
    const knopf = await vi.waitFor(() => screen.getByRole('button'));
    await act(async () => fireEvent.click(knopf));
    await act(async () => vi.advanceTimersByTime(1000));
    await act(async () => fireEvent.click(knopf));
    await vi.waitFor(() => expect(api.diktatHier).toHaveBeenCalled());
    expect(screen.queryByRole('status')).toBeNull();
    // The timer of the stopped recording no longer fires.
    await act(async () => vi.advanceTimersByTime(HOECHSTDAUER_MS));
    expect(api.diktatHier).toHaveBeenCalledTimes(1);
  });
});
