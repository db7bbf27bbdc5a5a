import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { api } from '../api/client';
import { Chatfenster } from './Chatfenster';
import type { Chatzustand } from './chatzustand';
import { Figur } from './Figur';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

function zellen(c: HTMLElement): number[][] {
  return [...c.querySelectorAll('.figur-zelle')].map((r) => ['x', 'y', 'width', 'height', 'rx'].map((a) => Number(r.getAttribute(a))));
}

describe('Figur', () => {
  it('die Blase nimmt die Form des Themas an; zentriert und gesucht mit Fragezeichen', () => {
    const { container, rerender } = render(<Figur blase still thema="mail" stimmung="sucht" />);
    expect(zellen(container)).toEqual(Array(4).fill([22, 28, 56, 44, 9]));
    expect(container.querySelectorAll('.figur-fragen text')).toHaveLength(2);
    expect(container.querySelector('.thema-mail')).not.toBeNull();
    rerender(<Figur blase still thema="reply" zentriert />);
    expect(zellen(container)[3]).toEqual([27, 52, 18, 26, 9]);
    expect(container.querySelector('svg')!.getAttribute('class')).toContain('zentriert');
    expect(container.querySelector('g')!.getAttribute('transform')).toContain('scale(1.3)');
  });

  it('bewegt sich von Bild zu Bild auf das Ziel zu und hält dann an', () => {
    vi.useFakeTimers({ toFake: ['requestAnimationFrame', 'cancelAnimationFrame', 'performance'] });
    const { container, rerender } = render(<Figur blase />);
    rerender(<Figur blase thema="doc" />);
    act(() => { vi.advanceTimersByTime(16); });
    const zwischen = zellen(container)[0];
    expect(zwischen[0]).toBeGreaterThan(29);
    expect(zwischen[0]).toBeLessThan(38);
    act(() => { vi.advanceTimersByTime(3000); });
    expect(zellen(container)[0]).toEqual([29, 19, 42, 62, 8]);
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe('Stimmung im Chat', () => {
  it('eine neue Antwort: spricht, nach 2.400 ms freut, nach 3.800 ms ruhe', async () => {
    let n = [{ id: 1, rolle: 'nutzer', text: 'Hi' }];
    const stand = (): Chatzustand => ({ gespraech: 1, modell: 'm', status: 'Bereit', wartend: 0, nachrichten: n, einstellungen: { aktiv: true } });
    vi.spyOn(api, 'agentStand').mockImplementation(async () => stand());
    vi.useFakeTimers({ shouldAdvanceTime: true });
    render(<Chatfenster anfangsOffen />);
    await screen.findByText('Hi');
    const chat = () => document.querySelector('.ma-chat')!.getAttribute('data-stimmung');
    expect(chat()).toBe('ruhe');
    n = [...n, { id: 2, rolle: 'assistent', text: 'Hallo zurück.' }];
    await act(async () => { await vi.advanceTimersByTimeAsync(2100); });
    expect(chat()).toBe('spricht');
    await act(async () => { await vi.advanceTimersByTimeAsync(2400); });
    expect(chat()).toBe('freut');
    await act(async () => { await vi.advanceTimersByTimeAsync(1400); });
    expect(chat()).toBe('ruhe');
  });
});
