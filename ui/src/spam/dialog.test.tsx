import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { api } from '../api/client';
import { toMail } from '../api/hilfen';
import { Nachrichtenliste, type Aktionen } from '../mail/Nachrichtenliste';
import { Relaisablauf } from './ablauf';
import { Relaydialog } from './Relaydialog';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const VORSCHAU = {
  action: 'block-sender', scope: 'organization', aggregation: 'organization', exceptions_present: false, auth_requirement: 'none',
  skip_checks: [], target: { type: 'address', identity: 'mime-from', value: 'x@boese.example' }, action_token: 'tok-1', expires_at: null,
};

function ablaufMit(ausfuehren: () => Promise<unknown>) {
  return new Relaisablauf({
    befehle: { faehigkeiten: vi.fn(), vorschau: vi.fn(async () => ({ ok: true, vorschau: VORSCHAU })), ausfuehren: vi.fn(ausfuehren) as never },
    fehlerText: (g) => String((g as Error).message), jetzt: () => 0, zufall: () => 'k-1', spaeter: (f, ms) => setTimeout(f, ms), abbrechen: (u) => clearTimeout(u as never),
  });
}
const fragen = (detail: object) => act(() => void window.dispatchEvent(new CustomEvent('tarvex-spam-frage', { detail })));

describe('Relaydialog', () => {
  it('shows the preview, runs on after Escape, and shows the outcome when asked again', async () => {
    let fertig: (w: unknown) => void = () => {};
    const ablauf = ablaufMit(() => new Promise((r) => { fertig = r; }));
    render(<Relaydialog ablauf={ablauf} />);
    const frage = { key: 'k', sender: 'x@boese.example', action: 'block-sender', id: 'm1', konto: 'a@x', vertrag: 2 };
    fragen(frage);
    const dialog = await screen.findByRole('alertdialog', { name: 'Absender blockieren' });
    await within(dialog).findByText('Adresse: x@boese.example (sichtbarer Absender)');
    within(dialog).getByText('Reichweite: Ganze Organisation');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Absender blockieren' }));
    await within(dialog).findByText('Die Aktion wird ausgeführt. Du kannst dieses Fenster schließen; sie läuft im Hintergrund weiter.');
    within(dialog).getByRole('button', { name: 'Schließen' });
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('alertdialog')).toBeNull();
    await act(async () => fertig({ ok: true, ergebnis: { state: 'blocked-sender', message: 'Gesperrt.' } }));
    fragen(frage);
    const wieder = await screen.findByRole('alertdialog');
    within(wieder).getByText('Gesperrt.');
    fireEvent.click(within(wieder).getByRole('button', { name: 'Fertig' }));
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });

  it('offers the mail view\'s road for contract 1, with the domain and the hint', async () => {
    const ausfuehren = vi.fn(async () => ({ state: 'already-done' }));
    render(<Relaydialog ablauf={ablaufMit(async () => ({}))} />);
    fragen({ key: 'd', sender: 'Bob@Boese.Example', action: 'block-domain', id: 'm2', vertrag: 1, ausfuehren });
    const dialog = await screen.findByRole('alertdialog', { name: 'Domain blockieren' });
    within(dialog).getByText('boese.example');
    within(dialog).getByText('Absender: Bob@Boese.Example');
    within(dialog).getByText(/Blockiert alle Absender dieser Domain/);
    fireEvent.click(within(dialog).getByRole('button', { name: 'Domain blockieren' }));
    await within(dialog).findByText('Diese Aktion wurde bereits ausgeführt.');
    expect(ausfuehren).toHaveBeenCalledTimes(1);
  });

  it('ignores a request with neither an id nor a road of its own', () => {
    render(<Relaydialog ablauf={ablaufMit(async () => ({}))} />);
    fragen({ key: 'n', sender: 'x@y', action: 'report-spam' });
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });
});

describe('the mail menu\'s "Spam-Filter"', () => {
  it('with contract 1 offers no domain whitelisting and asks through onSpam with the offer', async () => {
    vi.spyOn(api, 'smtpFeedbackCapabilities').mockResolvedValue({ ok: true, vertrag: 1 });
    const onSpam = vi.fn();
    const a: Aktionen = {
      pluginKonto: () => 'a@x', nachbar: () => null, ordner: () => [], hierOrdner: () => 'INBOX', kategorien: () => [],
      onGelesen: vi.fn(), onMarkiert: vi.fn(), onKategorien: vi.fn(), onVerschieben: vi.fn(), onLoeschen: vi.fn(),
      onRegel: vi.fn(), onAntworten: vi.fn(), onFenster: vi.fn(), onAntwortZeigen: vi.fn(), onSpam,
    };
    const mail = toMail({ id: 'm1', subject: 'Gewinn', receivedAt: Date.now(), fromEmail: 'x@boese.example' });
    render(<Nachrichtenliste offenId={null} onOeffnen={() => {}} mails={[mail]} titel="Posteingang" breite={378} laedt={false} notiz="" empfaenger={false} aktionen={a} farben={{}} />);
    fireEvent.contextMenu(document.querySelector('[data-mail-row="m1"]')!);
    fireEvent.click(screen.getByRole('menuitem', { name: 'Spam-Filter' }));
    const menue = screen.getByRole('menu', { name: 'Spam-Filter' });
    await waitFor(() => expect(within(menue).getByRole('menuitem', { name: 'Als Spam markieren' })).toHaveProperty('disabled', false));
    expect(within(menue).getByRole('menuitem', { name: 'Domain whitelisten' })).toHaveProperty('disabled', true);
    expect(within(menue).getAllByText('Der Relay kennt diese Aktion noch nicht.')).toHaveLength(4);
    fireEvent.click(within(menue).getByRole('menuitem', { name: 'Absender blockieren' }));
    expect(onSpam).toHaveBeenCalledWith(mail, 'block-sender', 1);
  });

  it('lists a plugin\'s entries for one mail and opens them with the mail taken apart', () => {
    const a: Aktionen = {
      pluginKonto: () => 'a@x', nachbar: () => null, ordner: () => [], hierOrdner: () => 'INBOX', kategorien: () => [],
      onGelesen: vi.fn(), onMarkiert: vi.fn(), onKategorien: vi.fn(), onVerschieben: vi.fn(), onLoeschen: vi.fn(),
      onRegel: vi.fn(), onAntworten: vi.fn(), onFenster: vi.fn(), onAntwortZeigen: vi.fn(),
      mailBeitraege: () => [{ plugin: 'crm', id: 'ablage', titel: 'Im CRM ablegen', icon: 'archive', pluginName: 'CRM' }],
    };
    const mail = toMail({ id: 'team@x\u0001m7', subject: 'Angebot', receivedAt: Date.now() });
    const geoeffnet = vi.fn();
    window.addEventListener('tarvex-plugin-oeffnen', geoeffnet);
    try {
      render(<Nachrichtenliste offenId={null} onOeffnen={() => {}} mails={[mail]} titel="Posteingang" breite={378} laedt={false} notiz="" empfaenger={false} aktionen={a} farben={{}} />);
      fireEvent.contextMenu(document.querySelector('[data-mail-row]')!);
      expect(screen.queryByRole('menuitem', { name: 'Spam-Filter' })).toBeNull();
      fireEvent.click(screen.getByRole('menuitem', { name: /Im CRM ablegen/ }));
      expect((geoeffnet.mock.calls[0][0] as CustomEvent).detail).toEqual({ plugin: 'crm', beitrag: 'ablage', kontext: { id: 'm7', konto: 'team@x' } });
    } finally {
      window.removeEventListener('tarvex-plugin-oeffnen', geoeffnet);
    }
  });
});
