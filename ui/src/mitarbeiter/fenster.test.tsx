import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api } from '../api/client';
import type { Chatzustand } from './chatzustand';
import { Chatfenster } from './Chatfenster';
import { Chatknopf } from './Chatknopf';
import { chatknopfLabel, chatstand, meldungstext, neuestesElement, signalspeicher } from './signale';

const grund = (gespraech = 1, teil: Partial<Chatzustand> = {}): Chatzustand => ({
  gespraech, modell: 'mock', status: 'Bereit', wartend: 0, nachrichten: [], aktionen: [], jobs: [], topicCards: [],
  gespraeche: [{ id: 1, titel: 'Allgemein' }, { id: 4, titel: 'Angebot' }], einstellungen: { aktiv: true }, ...teil,
});

const bezug = { art: 'mail', kennung: 'm1', konto: 'a@x.de', titel: 'Angebot' };
let zustand: (g: number) => Chatzustand;

beforeEach(() => {
  localStorage.clear();
  chatstand.setzen({ hinweise: 0, auftraege: 0, stimmung: 'ruhe', meldung: null });
  zustand = (g) => grund(g);
  vi.spyOn(api, 'agentStand').mockImplementation(async (g: number) => zustand(g ?? 1));
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  (api as { live: boolean }).live = false;
});

function chat(): HTMLElement {
  return document.querySelector('.ma-chat') as HTMLElement;
}

describe('Signale', () => {
  it('meldet nur echte Änderungen', () => {
    const s = signalspeicher();
    const h = vi.fn();
    s.abonnieren(h);
    s.setzen({ hinweise: 0 });
    s.setzen({ meldung: null });
    expect(h).not.toHaveBeenCalled();
    s.setzen({ meldung: { id: 3, text: 'a', gespraech: 1 } });
    s.setzen({ meldung: { id: 3, text: 'anders', gespraech: 1 } });
    expect(h).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['briefing', '{}', 'Dein Tagesbriefing ist da.'],
    ['wiedervorlagen', '', 'Es gibt fällige Wiedervorlagen oder Zusagen.'],
    ['nutzer', 'Hallo', null],
    ['job', 'Auftrag 1: läuft', null],
    ['freigabe', '{"werkzeug":"mail.senden"}', 'Ich habe „E-Mail senden“ vorbereitet – bitte schau kurz drüber und gib es frei.'],
    ['freigabe', '{"werkzeug":"crm.x"}', 'Ich habe „crm.x“ vorbereitet – bitte schau kurz drüber und gib es frei.'],
    ['freigabe', 'kaputt', 'Ich habe etwas vorbereitet, das deine Freigabe braucht.'],
    ['kel', 'Aktionsprotokoll\n', null],
    ['kel', '  Erledigt.  ', 'Erledigt.'],
  ])('Meldung zu %s %j', (rolle, text, erwartet) => {
    expect(meldungstext(rolle, text)).toBe(erwartet);
  });

  it('neuestes Element und Beschriftung des Knopfs', () => {
    const n = [{ id: 5, rolle: 'kel', text: 'a' }, { id: 6, rolle: 'fortschritt', text: 'b' }];
    expect(neuestesElement(n, 1, [])).toEqual({ id: 5, rolle: 'kel', text: 'a', gespraech: 1 });
    expect(neuestesElement(n, 1, [{ id: 9, gespraech: 4, rolle: 'briefing', titel: 'Heute' }])).toEqual({ id: 9, rolle: 'briefing', text: '', gespraech: 4 });
    expect(chatknopfLabel(0, 'ruhe', 2)).toBe('Kel-Chat öffnen');
    expect(chatknopfLabel(1, 'denkt', 1)).toBe('Kel-Chat öffnen, 1 neuer Hinweis, arbeitet an 1 Auftrag');
    expect(chatknopfLabel(3, 'sucht', 2)).toBe('Kel-Chat öffnen, 3 neue Hinweise, arbeitet an 2 Aufträgen');
  });
});

describe('Chatknopf', () => {
  it('Abzeichen, Sprechblase, Ausblenden für immer, Öffnen mit Gespräch', () => {
    vi.useFakeTimers();
    try {
      const geoeffnet = vi.fn();
      window.addEventListener('kelvo-chat-oeffnen', geoeffnet);
      render(<Chatknopf />);
      act(() => chatstand.setzen({ hinweise: 2, meldung: { id: 7, text: 'Dein Tagesbriefing ist da.', gespraech: 4 } }));
      expect(screen.getByRole('button', { name: 'Kel-Chat öffnen, 2 neue Hinweise' }).textContent).toBe('2');
      expect(screen.getByRole('status').textContent).toContain('Dein Tagesbriefing ist da.');
      fireEvent.click(screen.getByRole('button', { name: 'Kel-Chat öffnen, 2 neue Hinweise' }));
      expect((geoeffnet.mock.calls[0][0] as CustomEvent).detail).toEqual({ gespraech: 4 });
      fireEvent.click(screen.getByRole('button', { name: 'Meldung ausblenden' }));
      expect(screen.queryByRole('status')).toBeNull();
      act(() => chatstand.setzen({ meldung: null }));
      act(() => chatstand.setzen({ meldung: { id: 7, text: 'Dein Tagesbriefing ist da.', gespraech: 4 } }));
      expect(screen.queryByRole('status')).toBeNull();
      act(() => chatstand.setzen({ meldung: { id: 8, text: 'Neu', gespraech: 1 } }));
      expect(screen.getByRole('status')).toBeTruthy();
      act(() => { vi.advanceTimersByTime(9000); });
      expect(screen.queryByRole('status')).toBeNull();
      fireEvent.click(screen.getByRole('button', { name: /Kel-Chat öffnen/ }));
      expect((geoeffnet.mock.calls[1][0] as CustomEvent).detail).toBeNull();
      window.removeEventListener('kelvo-chat-oeffnen', geoeffnet);
    } finally {
      vi.useRealTimers();
    }
  });

  it('ein offenes Panel meldet keine Hinweise; geschlossen zählen neue Kel-Nachrichten', async () => {
    zustand = (g) => grund(g, { nachrichten: [{ id: 1, rolle: 'nutzer', text: 'Hi' }, { id: 2, rolle: 'kel', text: 'Hallo' }] });
    render(<><Chatknopf /><Chatfenster /></>);
    await vi.waitFor(() => expect(chatstand.lesen().hinweise).toBe(1));
    expect(screen.getByRole('button', { name: 'Kel-Chat öffnen, 1 neuer Hinweis' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: /Kel-Chat öffnen/ }));
    await vi.waitFor(() => expect(chat().getAttribute('data-open')).toBe('true'));
    await vi.waitFor(() => expect(chatstand.lesen().hinweise).toBe(0));
    expect(screen.getByRole('button', { name: 'Kel-Chat öffnen' }).querySelector('.ma-abzeichen')).toBeNull();
  });
});

describe('Fenster und Übergabe', () => {
  it('die Übergabe bringt Texte, Dateien und Bezug ins andere Fenster, einmal je Kennung', async () => {
    (api as { live: boolean }).live = true;
    const uebergabe = {
      id: 11,
      payload: { conversationId: 4, draft: 'Entwurf 4', drafts: { 1: 'Entwurf 1' }, textFiles: { 4: [{ name: 'Eingefügter Text.txt', text: 'x'.repeat(4000) }] }, context: bezug },
    };
    vi.spyOn(api, 'kelWindowEvents').mockResolvedValue([]);
    const transfer = vi.spyOn(api, 'kelWindowTransfer').mockImplementation(async (q: unknown) => (q === null ? uebergabe : null));
    render(<Chatfenster detached />);
    expect(screen.getByText('Gespräch wird übernommen …')).toBeTruthy();
    const feld = (await screen.findByRole('textbox', { name: 'Nachricht an Kel' })) as HTMLTextAreaElement;
    await vi.waitFor(() => expect(feld.value).toBe('Entwurf 4'));
    expect(screen.getByText('Eingefügter Text.txt')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Diese Mail öffnen: Angebot' })).toBeTruthy();
    expect(transfer).toHaveBeenCalledWith(11);
    // Seen again (the acknowledgement was lost): acknowledged, not applied twice.
    fireEvent.change(feld, { target: { value: 'weiter getippt' } });
    await act(async () => { await new Promise((r) => setTimeout(r, 600)); });
    expect(feld.value).toBe('weiter getippt');
    expect(transfer.mock.calls.filter((c) => c[0] === 11).length).toBeGreaterThanOrEqual(2);
    // Going back to conversation 1 restores its handed-over text.
    fireEvent.click(screen.getByRole('button', { name: 'Gespräche einblenden' }));
    fireEvent.click(screen.getByRole('button', { name: 'Gespräch öffnen: Allgemein' }));
    await vi.waitFor(() => expect(feld.value).toBe('Entwurf 1'));
  });

  it('abgeben: angedockt öffnet das eigene Fenster und schließt sich; das eigene Fenster dockt an', async () => {
    const oeffnen = vi.spyOn(api, 'kelWindowOpen').mockResolvedValue(null);
    const andocken = vi.spyOn(api, 'kelWindowDock').mockResolvedValue(null);
    render(<Chatfenster anfangsOffen />);
    const feld = (await screen.findByRole('textbox', { name: 'Nachricht an Kel' })) as HTMLTextAreaElement;
    fireEvent.paste(feld, { clipboardData: { getData: () => 'p'.repeat(4000) } });
    fireEvent.change(feld, { target: { value: 'halb fertig' } });
    fireEvent.click(screen.getByRole('button', { name: 'Kel in eigenem Fenster öffnen' }));
    await vi.waitFor(() => expect(oeffnen).toHaveBeenCalled());
    expect(oeffnen.mock.calls[0][0]).toEqual({
      conversationId: 1, draft: 'halb fertig', drafts: {}, textFiles: { 1: [{ name: 'Eingefügter Text.txt', text: 'p'.repeat(4000) }] }, context: null,
    });
    await vi.waitFor(() => expect(chat().getAttribute('data-open')).toBe('false'));
    // Closed, the docked panel keeps what it had.
    expect(feld.value).toBe('halb fertig');
    cleanup();
    render(<Chatfenster detached />);
    fireEvent.click(await screen.findByRole('button', { name: 'In Kelvo andocken' }));
    await vi.waitFor(() => expect(andocken).toHaveBeenCalled());
  });

  it('mit offenem Kel-Fenster zeigt es das Gespräch, das angedockte bleibt zu', async () => {
    (api as { live: boolean }).live = true;
    vi.spyOn(api, 'kelWindowEvents').mockResolvedValue([]);
    vi.spyOn(api, 'kelWindowTransfer').mockResolvedValue(null);
    const fokus = vi.spyOn(api, 'kelWindowFocus').mockResolvedValueOnce(true).mockResolvedValueOnce(false).mockRejectedValueOnce('Fenster: nicht erreichbar.');
    render(<Chatfenster />);
    await screen.findByRole('textbox', { name: 'Nachricht an Kel' });
    act(() => { window.dispatchEvent(new CustomEvent('kelvo-chat-oeffnen', { detail: { gespraech: 4 } })); });
    await vi.waitFor(() => expect(fokus).toHaveBeenCalledWith(4));
    expect(chat().getAttribute('data-open')).toBe('false');
    act(() => { window.dispatchEvent(new CustomEvent('kelvo-chat-oeffnen', { detail: { gespraech: -2 } })); });
    await vi.waitFor(() => expect(chat().getAttribute('data-open')).toBe('true'));
    expect(fokus).toHaveBeenLastCalledWith(null);
    // Escape closes the innermost layer: first the open menu, then the chat.
    fireEvent.click(screen.getByRole('button', { name: 'Weitere Aktionen' }));
    fireEvent.keyDown(screen.getAllByRole('menuitem')[0], { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();
    expect(chat().getAttribute('data-open')).toBe('true');
    fireEvent.keyDown(chat(), { key: 'Escape' });
    expect(chat().getAttribute('data-open')).toBe('false');
    act(() => { window.dispatchEvent(new CustomEvent('kelvo-chat-oeffnen')); });
    expect((await screen.findByRole('alert')).textContent).toBe('Fenster: nicht erreichbar.');
    expect(chat().getAttribute('data-open')).toBe('true');
  });

  it('das eigene Fenster reicht Öffnen an das Hauptfenster weiter und schließt bei Escape nichts', async () => {
    const weiter = vi.spyOn(api, 'kelWindowRelay').mockResolvedValue(null);
    const pin = vi.spyOn(api, 'kelWindowPin').mockResolvedValue(null);
    const zu = vi.spyOn(api, 'fensterSchliessen').mockResolvedValue(null);
    render(<Chatfenster detached />);
    await screen.findByRole('textbox', { name: 'Nachricht an Kel' });
    act(() => { window.dispatchEvent(new CustomEvent('kelvo-oeffnen', { detail: { art: 'mail', kennung: 'm1', konto: 'a@x.de' } })); });
    expect(weiter).toHaveBeenCalledWith({ name: 'kelvo-oeffnen', detail: { art: 'mail', kennung: 'm1', konto: 'a@x.de' } });
    fireEvent.keyDown(chat(), { key: 'Escape' });
    expect(chat().getAttribute('data-open')).toBe('true');
    const knopf = screen.getByRole('button', { name: 'Immer im Vordergrund' });
    fireEvent.click(knopf);
    await vi.waitFor(() => expect(knopf.getAttribute('aria-pressed')).toBe('true'));
    expect(pin).toHaveBeenCalledWith(true);
    fireEvent.click(screen.getByRole('button', { name: 'Fenster ausblenden' }));
    expect(zu).toHaveBeenCalled();
  });

  it('angedockt schließt es sich, wenn eine Mail im Hauptfenster aufgeht; Layout wird gemerkt', async () => {
    render(<Chatfenster anfangsOffen />);
    await screen.findByRole('textbox', { name: 'Nachricht an Kel' });
    expect(chat().getAttribute('data-layout')).toBe('workspace');
    fireEvent.click(screen.getByRole('button', { name: 'Kompakte Ansicht' }));
    expect(chat().getAttribute('data-layout')).toBe('compact');
    expect(localStorage.getItem('kelvo-chat-layout')).toBe('compact');
    act(() => { window.dispatchEvent(new CustomEvent('kelvo-oeffnen', { detail: { art: 'mail', kennung: 'm1' } })); });
    expect(chat().getAttribute('data-open')).toBe('false');
  });
});
