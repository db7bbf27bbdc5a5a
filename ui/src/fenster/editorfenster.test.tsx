import { act, render, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { api } from '../api/client';
import { Editorfenster } from './Editorfenster';

const URSPRUNG = 'http://editor.localhost:4711';

function vorbereiten() {
  vi.spyOn(api, 'pluginEditor').mockResolvedValue({ da: true, klage: '', ursprung: URSPRUNG, einstieg: 'bearbeiten.html' });
  vi.spyOn(api, 'bearbeitungStand').mockResolvedValue({ name: 'Mappe & Plan.xlsx' });
  return {
    melden: vi.spyOn(api, 'officeRegister').mockResolvedValue(null),
    holen: vi.spyOn(api, 'officeRequests').mockResolvedValue([{ id: 7, tool: 'office.read_range', arguments: { session: 'k' } }]),
    fertig: vi.spyOn(api, 'officeComplete').mockResolvedValue(null),
    abmelden: vi.spyOn(api, 'officeUnregister').mockResolvedValue(null),
  };
}

function nachricht(source: MessageEventSource | null, origin: string, data: unknown) {
  act(() => {
    window.dispatchEvent(new MessageEvent('message', { source, origin, data }));
  });
}

afterEach(() => vi.restoreAllMocks());

describe('Editorfenster', () => {
  it('rahmt die Editorseite mit Schlüssel und Namen und trägt Aufträge hin und zurück', async () => {
    const s = vorbereiten();
    const lauscher = vi.spyOn(window, 'addEventListener');
    const { container, unmount } = render(<Editorfenster schluessel="k" />);
    const rahmen = await waitFor(() => {
      const r = container.querySelector('iframe');
      if (!r) throw new Error('kein Rahmen');
      return r;
    });
    // The frame shows before its effect listens; messages count only after that.
    await waitFor(() => expect(lauscher).toHaveBeenCalledWith('message', expect.any(Function)));
    expect(rahmen.getAttribute('src')).toBe(`${URSPRUNG}/bearbeiten.html?schluessel=k&name=Mappe+%26+Plan.xlsx`);
    expect(document.title).toBe('Mappe & Plan.xlsx – Fenra Kelvo');
    const gepostet = vi.spyOn(rahmen.contentWindow as Window, 'postMessage');

    // Only the frame's own window on the editor's origin counts.
    nachricht(window, URSPRUNG, { source: 'kel-office', type: 'capabilities', capabilities: ['office.read_range'] });
    nachricht(rahmen.contentWindow, 'http://fremd.localhost', { source: 'kel-office', type: 'capabilities', capabilities: [] });
    nachricht(rahmen.contentWindow, URSPRUNG, { source: 'andere', type: 'capabilities', capabilities: [] });
    expect(s.melden).not.toHaveBeenCalled();

    nachricht(rahmen.contentWindow, URSPRUNG, { source: 'kel-office', type: 'capabilities', capabilities: ['office.read_range'] });
    expect(s.melden).toHaveBeenCalledWith('k', ['office.read_range'], expect.any(Boolean));
    await waitFor(() =>
      expect(gepostet).toHaveBeenCalledWith(
        { type: 'kel-office-request', request: { id: 7, tool: 'office.read_range', arguments: { session: 'k' } } },
        URSPRUNG,
      ),
    );
    nachricht(rahmen.contentWindow, URSPRUNG, { source: 'kel-office', type: 'result', id: 6, result: { falsch: true } });
    nachricht(rahmen.contentWindow, URSPRUNG, { source: 'kel-office', type: 'result', id: 7, result: { rows: 1 } });
    await waitFor(() => expect(s.fertig).toHaveBeenCalledWith('k', 7, { rows: 1 }));
    expect(s.fertig).toHaveBeenCalledTimes(1);

    act(() => {
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'p', ctrlKey: true }));
    });
    expect(gepostet).toHaveBeenCalledWith({ type: 'kel-office-print' }, URSPRUNG);
    unmount();
    expect(s.abmelden).toHaveBeenCalledWith('k');
  });

  it('zeigt ohne Editorpaket dessen Klage', async () => {
    vi.spyOn(api, 'pluginEditor').mockResolvedValue({ da: false, klage: 'Das Editor-Plugin fehlt.', ursprung: '', einstieg: '' });
    vi.spyOn(api, 'bearbeitungStand').mockResolvedValue({ name: 'x.docx' });
    const { findByRole, container } = render(<Editorfenster schluessel="k" />);
    expect((await findByRole('alert')).textContent).toBe('Das Editor-Plugin fehlt.');
    expect(container.querySelector('iframe')).toBeNull();
  });
});
