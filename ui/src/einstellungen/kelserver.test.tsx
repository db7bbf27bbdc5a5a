import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { api } from '../api/client';
import {
  eintraege, ergebnisZeile, gleicherServer, gruendeText, pille, quellenzeile, vorschauTexte, wartendZeile, zaehlText,
  type Importergebnis, type KelStatus, type Vorschau,
} from './kelserver';
import { KelServerKarte } from './KelServerKarte';

const NULL = { inserted: 0, updated: 0, unchanged: 0, stale: 0, blockedDeleted: 0 };
const vorschau = (mehr: Partial<Vorschau>): Vorschau => ({ token: 't1', accepted: 0, skipped: 0, skippedByReason: {}, ...NULL, ...mehr });
const ergebnis = (mehr: Partial<Importergebnis>): Importergebnis => ({ sent: 0, total: 0, waiting: 0, failed: null, ...NULL, ...mehr });

describe('rules', () => {
  it('counts two addresses as one server only when scheme, host and port agree', () => {
    const faelle: [string, string, boolean][] = [
      ['https://kel.example', 'kel.example', true],
      ['https://kel.example', '  https://KEL.example/ ', true],
      ['https://kel.example', 'https://kel.example:443', true],
      ['https://kel.example', 'kel.example:443', true],
      ['https://kel.example', 'https://kel.example:8443', false],
      ['https://kel.example', 'kel.example:8443', false],
      ['https://kel.example', 'http://kel.example', false],
      ['http://127.0.0.1:8080', '127.0.0.1:8080', false],
      ['http://127.0.0.1:8080', 'http://127.0.0.1:8080', true],
      ['https://kel.example', 'https://andere.example', false],
      ['https://kel.example', '', false],
      ['', '', false],
      ['ftp://kel.example', 'ftp://kel.example', false],
    ];
    for (const [a, b, gleich] of faelle) expect(gleicherServer(a, b), `${a} ~ ${b}`).toBe(gleich);
  });

  it('writes the counts, the entry counts and the skip reasons in their order', () => {
    expect(zaehlText(NULL)).toBe('nichts');
    expect(zaehlText({ inserted: 2, updated: 0, unchanged: 1, stale: 0, blockedDeleted: 3 })).toBe('2 neu, 1 unverändert, 3 dort gelöscht und gesperrt');
    expect([eintraege(1), eintraege(1, true), eintraege(0), eintraege(1200, true)]).toEqual(['ein Eintrag', 'Ein Eintrag', '0 Einträge', '1.200 Einträge']);
    expect(gruendeText({ invalid: 1, credential: 2, not_current: 3, neu_am_server: 1, expired: 0 }))
      .toBe('3 in älterer Fassung, 2 mit möglichen Zugangsdaten, 1 unvollständig oder zu lang, 1 neu_am_server');
  });

  it('describes sources, previews and results', () => {
    expect(quellenzeile({ circle: 'a', title: 'A', topics: 1, facts: 4, ready: 4 })).toBe('ein Thema · 4 Einträge bereit');
    expect(quellenzeile({ circle: 'a', title: 'A', topics: 3, facts: 1, ready: 0 })).toBe('3 Themen · 0 von einem Eintrag bereit');
    expect(quellenzeile({ circle: 'a', title: 'A', topics: 2, facts: 5, ready: 2 })).toBe('2 Themen · 2 von 5 Einträgen bereit');
    expect(vorschauTexte(vorschau({ accepted: 1, inserted: 1 }))).toEqual(['Ein Eintrag geht hinüber. Am Server wäre das: 1 neu.']);
    expect(vorschauTexte(vorschau({ accepted: 3, skipped: 1, skippedByReason: { conflicted: 1 }, updated: 2, blockedDeleted: 1 }))).toEqual([
      '3 Einträge gehen hinüber. Am Server wären das: 2 geändert, 1 dort gelöscht und gesperrt.',
      'Ein Eintrag bleibt hier: 1 mit offenem Widerspruch.',
      'Was am Server gelöscht wurde, nimmt er nicht wieder an.',
    ]);
    expect(ergebnisZeile(ergebnis({ sent: 1, total: 7, inserted: 2 }))).toEqual({ text: 'Übertragen: 2 neu. Am Server liegen jetzt 7 Einträge.', ton: 'gut' });
    expect(ergebnisZeile(ergebnis({ failed: 'Zu groß' }))).toEqual({ text: 'Der Kel-Server hat abgelehnt: Zu groß', ton: 'fehler' });
    expect(ergebnisZeile(ergebnis({ sent: 1, total: 1, inserted: 1, waiting: 1, waitingItems: 4 })).text)
      .toBe('Übertragen: 1 neu. Am Server liegen jetzt ein Eintrag. 4 Einträge warten noch, weil der Kel-Server nicht antwortet. Kelvo schickt sie nach, sobald er wieder erreichbar ist.');
    expect(wartendZeile({ available: true, pending: 0 })).toBeNull();
    expect(wartendZeile({ available: true, pending: 2, failed: 'Nein' })?.text).toBe('Eine Übertragung hat der Kel-Server abgelehnt: Nein');
  });

  it('names the connection state', () => {
    const an = (mehr: Partial<KelStatus>): KelStatus => ({ connected: true, reachable: true, ...mehr });
    expect(pille(null, true)).toBe('Wird geprüft');
    expect(pille({ connected: false }, false)).toBe('Nicht verbunden');
    expect(pille(an({ keyRejected: true }), false)).toBe('Schlüssel abgelehnt');
    expect(pille(an({ keyRejected: true, method: 'oauth' }), false)).toBe('Anmeldung abgelaufen');
    expect(pille(an({ reachable: false }), false)).toBe('Nicht erreichbar');
    expect(pille(an({ reachable: null }), false)).toBe('Verbunden');
  });
});

const GETRENNT: KelStatus = { connected: false, server: 'https://kel.example', keyStored: true, method: 'key' };
const VERBUNDEN: KelStatus = {
  connected: true, server: 'https://kel.example', name: 'Mara', role: 'operator', version: '0.6.2', method: 'key',
  keyStored: true, keyRejected: false, reachable: true, conversations: true, pendingDeletions: 0,
};
const QUELLEN = {
  available: true, target: { name: 'Mara', role: 'operator', server: 'https://kel.example' },
  sources: [{ circle: 'privat', title: 'Privat', topics: 2, facts: 3, ready: 3 }], pending: 0, failed: null, imported: 0, lastImport: null,
};

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const schluesselfeld = () => screen.getByLabelText('Persönlicher Zugangsschlüssel') as HTMLInputElement;

describe('KelServerKarte', () => {
  it('offers the stored key for the same server only, typed with or without https', async () => {
    vi.spyOn(api, 'kelServerStatus').mockResolvedValue(GETRENNT);
    const verbinden = vi.spyOn(api, 'kelServerConnect').mockResolvedValue(VERBUNDEN);
    vi.spyOn(api, 'kelKnowledgeSources').mockResolvedValue(QUELLEN);
    render(<KelServerKarte />);
    const adresse = (await screen.findByDisplayValue('https://kel.example')) as HTMLInputElement;
    await waitFor(() => expect(adresse.disabled).toBe(false));

    fireEvent.change(adresse, { target: { value: 'https://kel.example:8443' } });
    expect(schluesselfeld().placeholder).toBe('Vom Administrator des Kel-Servers');
    expect((screen.getByRole('button', { name: 'Verbinden' }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.queryByRole('button', { name: 'Gespeicherten Schlüssel entfernen' })).toBeNull();

    fireEvent.change(adresse, { target: { value: 'kel.example' } });
    expect(schluesselfeld().placeholder).toBe('Gespeichert – leer lassen, um ihn zu verwenden');
    const knopf = screen.getByRole('button', { name: 'Verbinden' }) as HTMLButtonElement;
    expect(knopf.disabled).toBe(false);
    fireEvent.click(knopf);
    expect(verbinden).toHaveBeenCalledWith('kel.example', null);
    await screen.findByText('Verbunden');
  });

  it('leaves no error and no phase after a cancelled browser sign-in', async () => {
    vi.spyOn(api, 'kelServerStatus').mockResolvedValue({ connected: false });
    let ablehnen: (e: unknown) => void = () => {};
    vi.spyOn(api, 'kelServerSignIn').mockReturnValue(new Promise((_, nein) => { ablehnen = nein; }));
    const abbruch = vi.spyOn(api, 'kelServerSignInCancel').mockImplementation(async () => {
      ablehnen('Die Anmeldung wurde abgebrochen.');
      return null;
    });
    render(<KelServerKarte />);
    const adresse = screen.getByLabelText('Serveradresse') as HTMLInputElement;
    await waitFor(() => expect(adresse.disabled).toBe(false));
    fireEvent.change(adresse, { target: { value: 'kel.example' } });
    fireEvent.click(screen.getByRole('button', { name: 'Im Browser anmelden' }));
    await screen.findByText(/Die Anmeldung läuft im Browser/);
    fireEvent.click(screen.getByRole('button', { name: 'Anmeldung abbrechen' }));
    expect(abbruch).toHaveBeenCalled();
    await screen.findByRole('button', { name: 'Im Browser anmelden' });
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.queryByText(/Die Anmeldung läuft im Browser/)).toBeNull();
  });

  it('asks before removing the stored key, with the text of this device', async () => {
    vi.spyOn(api, 'kelServerStatus').mockResolvedValue(GETRENNT);
    const trennen = vi.spyOn(api, 'kelServerDisconnect').mockResolvedValue({ connected: false, keyStored: false });
    render(<KelServerKarte />);
    fireEvent.click(await screen.findByRole('button', { name: 'Gespeicherten Schlüssel entfernen' }));
    screen.getByText('Zugangsschlüssel für kel.example entfernen?');
    screen.getByText('Der Schlüssel wird aus dem geschützten Anmeldespeicher dieses Geräts gelöscht. Für die nächste Verbindung musst du ihn neu eingeben.');
    fireEvent.click(screen.getByRole('button', { name: 'Schlüssel entfernen' }));
    expect(trennen).toHaveBeenCalledWith(true);
    await waitFor(() => expect(screen.queryByRole('button', { name: 'Gespeicherten Schlüssel entfernen' })).toBeNull());
  });

  it('shows an old server without conversations with its version and without the transfer', async () => {
    vi.spyOn(api, 'kelServerStatus').mockResolvedValue({ ...VERBUNDEN, version: '0.5.1', conversations: false, pendingDeletions: 2 });
    const quellen = vi.spyOn(api, 'kelKnowledgeSources').mockResolvedValue(QUELLEN);
    render(<KelServerKarte />);
    await screen.findByText(/^Dieser Kel-Server \(Version 0\.5\.1\) bekommt nur den Text deiner Nachricht/);
    screen.getByText('Operator auf kel.example · Kel-Server 0.5.1');
    screen.getByText('2 Löschungen sind am Kel-Server noch nicht angekommen. Diese Fassung des Servers kann noch nicht löschen; Kelvo holt es nach, sobald sie es kann.');
    expect(screen.queryByText('Wissen übertragen')).toBeNull();
    expect(quellen).not.toHaveBeenCalled();
  });

  it('offers no transfer for a preview without accepted entries, and shows a refusal', async () => {
    vi.spyOn(api, 'kelServerStatus').mockResolvedValue(VERBUNDEN);
    vi.spyOn(api, 'kelKnowledgeSources').mockResolvedValue(QUELLEN);
    const vorschauen = vi.spyOn(api, 'kelKnowledgePreview')
      .mockResolvedValueOnce(vorschau({ accepted: 0, skipped: 3, skippedByReason: { expired: 3 } }))
      .mockResolvedValueOnce(vorschau({ token: 't2', accepted: 2, inserted: 2 }));
    const importieren = vi.spyOn(api, 'kelKnowledgeImport').mockResolvedValue(ergebnis({ failed: 'Speicherplatz erschöpft', waiting: 1, waitingItems: 2 }));
    render(<KelServerKarte />);
    fireEvent.click(await screen.findByRole('checkbox', { name: /Privat/ }));
    fireEvent.click(screen.getByRole('button', { name: 'Vorschau ansehen' }));
    await screen.findByText('0 Einträge gehen hinüber. Am Server wäre das: nichts.');
    screen.getByText('3 Einträge bleiben hier: 3 abgelaufen.');
    expect(screen.queryByRole('button', { name: 'Jetzt übertragen' })).toBeNull();
    expect(vorschauen).toHaveBeenCalledWith(['privat']);

    fireEvent.click(screen.getByRole('button', { name: 'Vorschau ansehen' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Jetzt übertragen' }));
    expect(importieren).toHaveBeenCalledWith('t2');
    expect((await screen.findByText('Der Kel-Server hat abgelehnt: Speicherplatz erschöpft')).getAttribute('role')).toBe('alert');
  });

  it('keeps status, selection and preview when a command fails', async () => {
    vi.spyOn(api, 'kelServerStatus').mockResolvedValue(VERBUNDEN);
    vi.spyOn(api, 'kelKnowledgeSources').mockResolvedValue(QUELLEN);
    vi.spyOn(api, 'kelKnowledgePreview').mockResolvedValue(vorschau({ accepted: 1, inserted: 1 }));
    vi.spyOn(api, 'kelKnowledgeImport').mockRejectedValue('Der Kel-Server antwortet nicht.');
    render(<KelServerKarte />);
    fireEvent.click(await screen.findByRole('checkbox', { name: /Privat/ }));
    fireEvent.click(screen.getByRole('button', { name: 'Vorschau ansehen' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Jetzt übertragen' }));
    await screen.findByText('Der Kel-Server antwortet nicht.');
    screen.getByText('Ein Eintrag geht hinüber. Am Server wäre das: 1 neu.');
    expect((screen.getByRole('checkbox', { name: /Privat/ }) as HTMLInputElement).checked).toBe(true);
    screen.getByText('Verbunden');
  });
});
