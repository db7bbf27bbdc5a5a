import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { api, fehlerText } from '../api/client';
import { Arbeitszeile, DisclosureSetting } from './Kelhinweis';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('DisclosureSetting', () => {
  it('loads, saves and tells the other views', async () => {
    vi.spyOn(api, 'kelMailDisclosure').mockResolvedValue({ enabled: true, html: '<div>Kel</div>' });
    const setzen = vi.spyOn(api, 'setKelMailDisclosureEnabled').mockResolvedValue(null);
    const gehoert = vi.fn();
    window.addEventListener('kel-mail-disclosure-changed', gehoert);
    render(<DisclosureSetting />);
    expect(screen.getByText('Einstellung wird geladen …')).toBeTruthy();
    const kasten = await screen.findByRole('checkbox', { name: 'Kel-Hinweis über der Signatur einfügen' });
    await vi.waitFor(() => expect((kasten as HTMLInputElement).disabled).toBe(false));
    fireEvent.click(kasten);
    await screen.findByText('Gespeichert. Neue E-Mails erhalten keinen Kel-Hinweis.');
    expect(setzen).toHaveBeenCalledWith(false);
    expect(gehoert).toHaveBeenCalled();
    window.removeEventListener('kel-mail-disclosure-changed', gehoert);
  });
  it('shows a failure to load', async () => {
    vi.spyOn(api, 'kelMailDisclosure').mockRejectedValue('Speicher: kaputt.');
    render(<DisclosureSetting />);
    await screen.findByText('Die Einstellung konnte nicht geladen oder gespeichert werden: Speicher: kaputt.');
  });
});

describe('Arbeitszeile', () => {
  it('shows the error, the working line or nothing', () => {
    const { rerender, container } = render(<Arbeitszeile fehler="Kein Modell." arbeitet />);
    expect(screen.getByRole('alert').textContent).toBe('Kein Modell.');
    rerender(<Arbeitszeile arbeitet />);
    expect(screen.getByRole('status').textContent).toContain('Der Assistent arbeitet …');
    rerender(<Arbeitszeile arbeitet={false} />);
    expect(container.textContent).toBe('');
  });

  it('keeps the reader’s English and the raw answer behind "Technische Details"', () => {
    const roh = 'Assistent: Antwort passt nicht zur erwarteten Form: ein Pflichtfeld fehlt („kind“) — Technische Details: missing field `kind` at line 1 column 149 · Antwort war: {"request":"x"}';
    render(<Arbeitszeile fehler={roh} arbeitet={false} />);
    const zeile = screen.getByRole('alert');
    expect(zeile.firstChild?.textContent).toBe('Assistent: Antwort passt nicht zur erwarteten Form: ein Pflichtfeld fehlt („kind“)');
    const details = zeile.querySelector('details')!;
    expect([details.open, details.querySelector('summary')?.textContent, details.querySelector('pre')?.textContent])
      .toEqual([false, 'Technische Details', 'missing field `kind` at line 1 column 149 · Antwort war: {"request":"x"}']);
    expect(fehlerText(roh)).not.toContain('missing');
  });
});
