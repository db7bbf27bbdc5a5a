import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { api } from '../api/client';
import { Postausgangsansicht, VERWERFEN_TROTZ_UNKLARHEIT } from './Postausgang';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const eintrag = (marke: string, unklar: boolean) => ({
  marke, account: 'max@example.org', an: 'anna@example.org', betreff: `Betreff ${marke}`, text: 'Hallo',
  eingereihtMs: 1, haengt: true, versuche: 5, fehler: unklar ? 'Ausführung begonnen; Ergebnis noch nicht bestätigt.' : 'Abgelehnt', background: false, unklar,
});

async function oeffnen(marke: string, unklar: boolean) {
  vi.spyOn(api, 'postausgang').mockResolvedValue([eintrag(marke, unklar)]);
  const verwerfen = vi.spyOn(api, 'postausgangVerwerfen').mockResolvedValue(null);
  render(<Postausgangsansicht stand={0} breite={400} />);
  fireEvent.click(await screen.findByText(`Betreff ${marke}`));
  fireEvent.click(screen.getByRole('button', { name: 'Verwerfen' }));
  return verwerfen;
}

describe('outbox view', () => {
  it('discards an order whose outcome is known at once', async () => {
    const verwerfen = await oeffnen('kp-1', false);
    await waitFor(() => expect(verwerfen).toHaveBeenCalledWith('kp-1', undefined));
    expect(screen.queryByText(VERWERFEN_TROTZ_UNKLARHEIT)).toBeNull();
  });

  it('asks before discarding an order that may have gone out, and sends nothing on cancel', async () => {
    const verwerfen = await oeffnen('kp-2', true);
    expect(screen.getByText(VERWERFEN_TROTZ_UNKLARHEIT)).toBeTruthy();
    expect(VERWERFEN_TROTZ_UNKLARHEIT.startsWith('Kann bereits versendet sein')).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Abbrechen' }));
    expect(verwerfen).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'Verwerfen' }));
    fireEvent.click(screen.getByRole('button', { name: 'Trotzdem verwerfen' }));
    await waitFor(() => expect(verwerfen).toHaveBeenCalledWith('kp-2', true));
  });

  it('shows an order being carried out as running, without its claim as a reason or a decision', async () => {
    const laufend = { ...eintrag('kp-3', false), haengt: false, versuche: 1, laeuft: true,
      fehler: 'Ausführung begonnen; Ergebnis noch nicht bestätigt. Vor erneutem Versand beim Anbieter prüfen.' };
    vi.spyOn(api, 'postausgang').mockResolvedValue([laufend]);
    render(<Postausgangsansicht stand={0} breite={400} />);
    fireEvent.click(await screen.findByText('Betreff kp-3'));
    expect(screen.getByText('wird gerade ausgeführt')).toBeTruthy();
    expect(screen.queryByText(laufend.fehler)).toBeNull();
    for (const name of ['Erneut versuchen', 'Verwerfen'])
      expect((screen.getByRole('button', { name }) as HTMLButtonElement).disabled).toBe(true);
  });
});
