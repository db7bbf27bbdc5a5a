import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { api } from '../api/client';

vi.mock('../api/client', async (original) => ({ ...(await original<typeof import('../api/client')>()), isLive: true }));
const { McpZugang } = await import('./McpZugang');

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const stand = { url: 'http://127.0.0.1:3845/mcp', laeuft: true, config: { aktiv: true, rechte: [], automatisch: [] }, rechte: [], auto_optionen: [], werkzeuge: [] };
const gezeigt = () => screen.queryByLabelText('Zugriffsschlüssel', { exact: true })?.textContent ?? null;

describe('McpZugang', () => {
  // Shown and renewed at once: the answer to the show, which left before the renewal, names
  // the key the renewal has just made invalid.
  it('shows the renewed key when the key is renewed while it is still being fetched', async () => {
    vi.spyOn(api, 'mcpStand').mockResolvedValue(stand);
    let gilt = 'alt';
    const vorher: Array<(k: string) => void> = [];
    vi.spyOn(api, 'mcpSchluessel').mockImplementation(() => {
      const k = gilt;
      if (vorher.length === 0) return new Promise((r) => vorher.push(() => r(k)));
      return Promise.resolve(k);
    });
    vi.spyOn(api, 'mcpEinstellen').mockImplementation(async () => {
      gilt = 'neu';
      return null;
    });
    render(<McpZugang />);
    await act(async () => {});
    fireEvent.click(screen.getByRole('button', { name: 'Zugriffsschlüssel anzeigen' }));
    await act(async () => { fireEvent.click(screen.getByRole('button', { name: 'Schlüssel erneuern' })); });
    await act(async () => vorher[0]('alt'));
    expect(gezeigt()).toBe('neu');
  });

  it('keeps the key hidden after a renewal when it was hidden', async () => {
    vi.spyOn(api, 'mcpStand').mockResolvedValue(stand);
    const schluessel = vi.spyOn(api, 'mcpSchluessel').mockResolvedValue('neu');
    vi.spyOn(api, 'mcpEinstellen').mockResolvedValue(null);
    render(<McpZugang />);
    await act(async () => {});
    await act(async () => { fireEvent.click(screen.getByRole('button', { name: 'Zugriffsschlüssel anzeigen' })); });
    await act(async () => { fireEvent.click(screen.getByRole('button', { name: 'Schlüssel verbergen' })); });
    await act(async () => { fireEvent.click(screen.getByRole('button', { name: 'Schlüssel erneuern' })); });
    expect(gezeigt()).toBeNull();
    expect(schluessel).toHaveBeenCalledTimes(1);
  });
});
