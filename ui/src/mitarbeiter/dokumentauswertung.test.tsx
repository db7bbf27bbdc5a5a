import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { api, argumenteBilden } from '../api/client';
import { BEFEHLE } from '../api/befehle';
import { Dokumentauswertung } from './Dokumentauswertung';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('Dokumentauswertung', () => {
  it('ohne getippten Schlüssel bleibt der hinterlegte; danach ist das Feld leer', async () => {
    vi.spyOn(api, 'agentDataloaderStand').mockResolvedValue({ einstellungen: { aktiv: false, basisUrl: 'https://dienst.example/v1', httpErlaubt: false }, hatSchluessel: true });
    const speichern = vi.spyOn(api, 'agentDataloaderEinstellen').mockResolvedValue(null);
    render(<Dokumentauswertung />);
    const feld = (await screen.findByPlaceholderText('Schlüssel hinterlegt')) as HTMLInputElement;
    fireEvent.click(screen.getByRole('checkbox', { name: /OpenDataLoader für angeforderte/ }));
    fireEvent.click(screen.getByRole('button', { name: 'Dokumentauswertung speichern' }));
    expect(await screen.findByText('Gespeichert. Bereit für die nächste angeforderte Auswertung.')).toBeTruthy();
    expect(speichern).toHaveBeenCalledWith({ aktiv: true, basisUrl: 'https://dienst.example/v1', httpErlaubt: false }, undefined, false);
    const schluessel = BEFEHLE.find((b) => b[0] === 'agent_dataloader_einstellen')![2];
    expect(argumenteBilden('agentDataloaderEinstellen', schluessel, speichern.mock.calls[0])).toMatchObject({ schluessel: null });
    fireEvent.change(feld, { target: { value: 'neu' } });
    fireEvent.click(screen.getByRole('button', { name: 'Dokumentauswertung speichern' }));
    await vi.waitFor(() => expect(speichern).toHaveBeenCalledTimes(2));
    expect(speichern.mock.calls[1][1]).toBe('neu');
    await vi.waitFor(() => expect(feld.value).toBe(''));
  });

  it('ein Fehler beim Laden steht da', async () => {
    vi.spyOn(api, 'agentDataloaderStand').mockRejectedValue('Dieser Befehl ist nicht verfügbar.');
    render(<Dokumentauswertung />);
    expect((await screen.findByRole('alert')).textContent).toBe('Dieser Befehl ist nicht verfügbar.');
  });
});
