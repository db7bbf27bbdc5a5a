import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api } from '../api/client';
import { Antwortgespraech, vermerkText } from './Antwortgespraech';
import { Assistenzleiste } from './Assistenzleiste';

const WANN = new Date(2026, 4, 7, 9, 5).getTime();
const VERMERK = { wannMs: WANN, betreff: 'Re: Angebot', text: 'Danke, passt so.' };
const OPTIONEN = { kind: 'options', request: 'Der Absender bittet um eine Zusage bis Freitag.', options: [] };

beforeEach(() => {
  vi.spyOn(api, 'kiLaenge').mockResolvedValue('kurz');
  vi.spyOn(api, 'aufgabenZuNachricht').mockResolvedValue([]);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('reply drafting', () => {
  it('a stored note is shown without a model request; a new conversation asks for the options', async () => {
    vi.spyOn(api, 'entwurfVermerk').mockResolvedValue(VERMERK);
    const frage = vi.spyOn(api, 'assistTask').mockResolvedValue(OPTIONEN);
    const entwerfen = vi.fn();
    render(<Antwortgespraech mail="m1" konto="a" onEntwerfen={entwerfen} />);
    await screen.findByText('Daraus hast du am 07.05.2026 um 09:05 einen Entwurf gemacht.');
    expect(screen.getByText('Danke, passt so.')).toBeTruthy();
    expect(screen.getByText(/dieses Öffnen kostet nichts/)).toBeTruthy();
    expect(frage).not.toHaveBeenCalled();
    // Reopening from the note stores nothing again.
    const vermerken = vi.spyOn(api, 'entwurfVermerken');
    fireEvent.click(screen.getByRole('button', { name: 'Erneut im Verfassen öffnen' }));
    expect(entwerfen).toHaveBeenCalledWith('Danke, passt so.');
    expect(vermerken).not.toHaveBeenCalled();

    fireEvent.click(screen.getByRole('button', { name: 'Neues Gespräch beginnen' }));
    await screen.findByText(OPTIONEN.request);
    expect(frage).toHaveBeenCalledWith('m1', { art: 'options' }, 'a');
    expect(screen.getAllByRole('button', { name: /Bereits erledigt|Werde ich|Ich brauche|Kann ich/ })).toHaveLength(5);
  });

  it('a stance asks for a reply in the stored length; taking it over opens it, notes it and refreshes the markers', async () => {
    const lesen = vi.spyOn(api, 'entwurfVermerk').mockResolvedValueOnce(null).mockResolvedValueOnce({ ...VERMERK, text: 'Gern erledige ich das.\n' });
    const frage = vi.spyOn(api, 'assistTask').mockResolvedValueOnce(OPTIONEN)
      .mockResolvedValueOnce({ kind: 'reply', subject: 'Re: Angebot', text: 'Gern erledige ich das.' });
    const vermerken = vi.spyOn(api, 'entwurfVermerken').mockResolvedValue(null);
    const entwerfen = vi.fn();
    const vermerkt = vi.fn();
    render(<Antwortgespraech mail="m1" konto="a" onEntwerfen={entwerfen} onVermerkt={vermerkt} />);
    fireEvent.click(await screen.findByRole('button', { name: /Werde ich umsetzen/ }));
    await screen.findByText('Gern erledige ich das.');
    expect(frage).toHaveBeenLastCalledWith('m1', { art: 'reply', choice: 'Werde ich umsetzen', details: '', length: 'kurz' }, 'a');
    expect(screen.getByText('Werde ich umsetzen', { selector: '.kp-blase-ich' })).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: 'Im Verfassen öffnen' }));
    await screen.findByText('bereits übernommen');
    expect(entwerfen).toHaveBeenCalledWith('Gern erledige ich das.');
    expect(vermerken).toHaveBeenCalledWith('m1', 'a', 'Re: Angebot', 'Gern erledige ich das.');
    expect(lesen).toHaveBeenCalledTimes(2);
    expect(vermerkt).toHaveBeenCalledTimes(1);
    expect(screen.getByText(vermerkText(WANN))).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Erneut im Verfassen öffnen' })).toBeTruthy();
  });

  it('Enter sends the instruction, Shift+Enter and a blank field do not; a failed note says where the draft is', async () => {
    vi.spyOn(api, 'entwurfVermerk').mockResolvedValue(null);
    const frage = vi.spyOn(api, 'assistTask').mockResolvedValueOnce({ kind: 'drafts', drafts: [] })
      .mockResolvedValueOnce({ kind: 'reply', subject: 'Re: X', text: 'Bis Montag.' });
    vi.spyOn(api, 'entwurfVermerken').mockRejectedValue(new Error('Speicher: voll'));
    render(<Antwortgespraech mail="m1" konto={null} onEntwerfen={() => {}} />);
    await waitFor(() => expect(frage).toHaveBeenCalledTimes(1));
    // An answer of another kind leaves the conversation empty.
    expect(screen.queryByRole('group', { name: 'Haltungen' })).toBeNull();
    const feld = screen.getByRole('textbox', { name: /Oder sag selbst/ });
    fireEvent.keyDown(feld, { key: 'Enter' });
    fireEvent.change(feld, { target: { value: 'Sag zu bis Montag' } });
    fireEvent.keyDown(feld, { key: 'Enter', shiftKey: true });
    expect(frage).toHaveBeenCalledTimes(1);
    fireEvent.keyDown(feld, { key: 'Enter' });
    await screen.findByText('Bis Montag.');
    expect(frage).toHaveBeenLastCalledWith('m1', { art: 'reply', choice: 'Sag zu bis Montag', details: '', length: 'kurz' }, null);
    fireEvent.click(screen.getByRole('button', { name: 'Im Verfassen öffnen' }));
    expect((await screen.findByRole('alert')).textContent).toBe(
      'Der Entwurf steht im Verfassen-Fenster. Der Vermerk dazu liess sich nicht ablegen oder nicht wieder lesen: Speicher: voll');
  });

  it('an answer arriving after another mail was opened is dropped; back to the overview keeps the conversation', async () => {
    vi.spyOn(api, 'assist').mockResolvedValue({ bullets: ['Punkt'], model: 'm' });
    vi.spyOn(api, 'entwurfVermerk').mockResolvedValue(null);
    let los!: (a: unknown) => void;
    const frage = vi.spyOn(api, 'assistTask').mockImplementation(() => new Promise((r) => (los = r)));
    const { rerender } = render(<Assistenzleiste mail={{ id: 'm1', email: 'a@b.de' }} konto="a" breite={330} />);
    fireEvent.click(await screen.findByRole('button', { name: /Antwort entwerfen/ }));
    expect(screen.getByRole('heading', { name: 'Antwort entwerfen' })).toBeTruthy();
    await waitFor(() => expect(frage).toHaveBeenCalledTimes(1));
    fireEvent.click(screen.getByRole('button', { name: 'Zurück zur Übersicht' }));
    expect(screen.getByRole('heading', { name: 'Zu dieser Mail' })).toBeTruthy();
    await act(async () => los(OPTIONEN));
    fireEvent.click(screen.getByRole('button', { name: /Antwort entwerfen/ }));
    expect(screen.getByText(OPTIONEN.request)).toBeTruthy();
    expect(frage).toHaveBeenCalledTimes(1);

    rerender(<Assistenzleiste mail={{ id: 'm2', email: 'a@b.de' }} konto="a" breite={330} />);
    fireEvent.click(await screen.findByRole('button', { name: /Antwort entwerfen/ }));
    await waitFor(() => expect(frage).toHaveBeenCalledTimes(2));
    const spaet = los;
    rerender(<Assistenzleiste mail={{ id: 'm3', email: 'a@b.de' }} konto="a" breite={330} />);
    await act(async () => spaet(OPTIONEN));
    expect(screen.queryByText(OPTIONEN.request)).toBeNull();
    expect(screen.getByRole('heading', { name: 'Zu dieser Mail' })).toBeTruthy();
  });
});
