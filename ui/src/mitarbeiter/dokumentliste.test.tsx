import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { api } from '../api/client';
import { Dokumentliste } from './Dokumentliste';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('Dokumentliste', () => {
  it('Dokumente auswerten, Bildvorschau mit Fehlertext, Arbeitspläne steuern', async () => {
    vi.spyOn(api, 'agentDocumentPreview').mockRejectedValue('kaputt');
    const steuern = vi.spyOn(api, 'agentAblaufSteuern').mockResolvedValue(null);
    const senden = vi.fn();
    const neu = vi.fn();
    render(<Dokumentliste gespraech={3} modell neuLaden={neu} senden={senden}
      dokumente={[{ id: 5, name: 'Scan.png', status: 'fertig', sha256: 'a' }, { id: 6, name: 'Vertrag.pdf', status: 'laeuft', hinweis: 'Seite 2 von 9' }]}
      ablaeufe={[{ id: 2, titel: 'Umzug', status: 'offen', version: 4, ziel: 'Alles umgezogen', schritte: [{ id: 1, titel: 'Kisten', status: 'erledigt', ergebnis: '12 Kisten' }] }]} />);
    expect(await screen.findByText('Die Bildvorschau konnte nicht geladen werden. Du kannst die Datei weiterhin speichern.')).toBeTruthy();
    expect(screen.getByText('Wird ausgewertet')).toBeTruthy();
    expect(screen.getByText('Umzug · Offen')).toBeTruthy();
    expect(screen.getByText('Kisten · Abgeschlossen')).toBeTruthy();
    fireEvent.click(screen.getAllByRole('button', { name: 'Im Chat auswerten' })[1]);
    expect(senden).toHaveBeenCalledWith('Bitte werte Dokument 6 aus. Lies vorhandene Ergebnisse vollständig und nenne die Originalbezüge. Falls eine Auswertung läuft, nutze die bestehende Auftragskennung.');
    fireEvent.click(screen.getByRole('button', { name: 'Pausieren' }));
    await vi.waitFor(() => expect(steuern).toHaveBeenCalledWith(3, 2, 4, 'pausieren'));
    await vi.waitFor(() => expect(neu).toHaveBeenCalled());
  });

  it('ohne Modell kein Auswerten und kein Fortsetzen; leer nichts', () => {
    const { container } = render(<Dokumentliste gespraech={1} modell={false} neuLaden={vi.fn()} dokumente={[]} ablaeufe={[]} />);
    expect(container.innerHTML).toBe('');
    cleanup();
    render(<Dokumentliste gespraech={1} modell={false} neuLaden={vi.fn()} dokumente={[{ id: 1, name: 'a.pdf', status: 'bereit' }]}
      ablaeufe={[{ id: 2, titel: 'P', status: 'pausiert', version: 1 }]} />);
    expect((screen.getByRole('button', { name: 'Im Chat auswerten' }) as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByRole('button', { name: 'Fortsetzen' }) as HTMLButtonElement).disabled).toBe(true);
  });
});
