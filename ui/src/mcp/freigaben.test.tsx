import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api } from '../api/client';
import { McpFreigaben } from './McpFreigaben';

const frage = (marke: string) => ({ marke, text: `Frage ${marke}`, werkzeug: 'mail.senden', argumente: { betreff: marke } });
const reihe = () => screen.queryAllByRole('article').map((a) => a.querySelector('.mcp-fragetext')?.textContent);
// One poll: the answer, then the panel's render.
const abfrage = async () => act(async () => { await vi.advanceTimersByTimeAsync(1000); });

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('McpFreigaben', () => {
  it('keeps each section where it first appeared while the core lists them in another order', async () => {
    const antworten = [[frage('a')], [frage('b'), frage('a')], [frage('c'), frage('b'), frage('a')], [frage('c'), frage('a')], []];
    vi.spyOn(api, 'mcpFragen').mockImplementation(async () => antworten.shift() ?? []);
    render(<McpFreigaben />);
    await act(async () => {});
    const erwartet = [['Frage a'], ['Frage a', 'Frage b'], ['Frage a', 'Frage b', 'Frage c'], ['Frage a', 'Frage c']];
    for (const soll of erwartet) {
      expect(reihe()).toEqual(soll);
      await abfrage();
    }
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('decides the section clicked, locks every button meanwhile and drops it at once', async () => {
    vi.spyOn(api, 'mcpFragen').mockResolvedValue([frage('a'), frage('b')]);
    let fertig = (_: unknown) => {};
    const antworten = vi.spyOn(api, 'mcpAntworten').mockImplementation(() => new Promise((r) => { fertig = r; }));
    render(<McpFreigaben />);
    await act(async () => {});
    const zweite = screen.getAllByRole('article')[1];
    fireEvent.click(within(zweite).getByRole('button', { name: 'Einmal erlauben' }));
    expect(antworten).toHaveBeenCalledWith('b', true);
    for (const b of screen.getAllByRole('button')) expect((b as HTMLButtonElement).disabled).toBe(true);
    await act(async () => fertig(null));
    expect(reihe()).toEqual(['Frage a']);
    // The core still names it in a poll that began earlier: it stays gone.
    await abfrage();
    expect(reihe()).toEqual(['Frage a']);
  });

  it('shows a failed decision in the panel and keeps the question', async () => {
    vi.spyOn(api, 'mcpFragen').mockResolvedValue([frage('a')]);
    vi.spyOn(api, 'mcpAntworten').mockRejectedValue('Die MCP-Rückfrage ist abgelaufen oder bereits beantwortet.');
    render(<McpFreigaben />);
    await act(async () => {});
    await act(async () => { fireEvent.click(screen.getByRole('button', { name: 'Ablehnen' })); });
    expect(screen.getByRole('alert').textContent).toContain('Die MCP-Rückfrage ist abgelaufen oder bereits beantwortet.');
    expect(reihe()).toEqual(['Frage a']);
  });
});
