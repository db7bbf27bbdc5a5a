import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api } from '../api/client';
import { Konten } from '../einstellungen/Konten';
import type { SeitenProps } from '../einstellungen/typen';
import { Ersteinrichtung } from './Ersteinrichtung';
import { ImapFormular, JmapFormular, Zaehlzeile } from './Formulare';

const OHNE_DOMAENE = { windows: false, domaene: null, benutzer: 'anna', adresse: null, ewsServer: null };
const MIT_DOMAENE = { windows: true, domaene: 'KELVO.TEST', benutzer: 'max', adresse: 'max@kelvo.test', ewsServer: 'https://localhost/EWS/Exchange.asmx' };

function tippen(feld: HTMLElement, wert: string) {
  fireEvent.change(feld, { target: { value: wert } });
}
const gruppe = (name: string) => screen.getByRole('group', { name });
const knopf = (name: string | RegExp) => screen.getByRole('button', { name });

beforeEach(() => {
  vi.spyOn(api, 'windowsIdentitaet').mockResolvedValue(OHNE_DOMAENE);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

function imapAusfuellen() {
  tippen(within(gruppe('E-Mails empfangen · IMAP')).getByLabelText('IMAP-Server'), 'imap.beispiel.de');
  tippen(within(gruppe('E-Mails empfangen · IMAP')).getByLabelText('Kennwort oder App-Kennwort'), 'geheim');
  tippen(within(gruppe('E-Mails senden · SMTP')).getByLabelText('SMTP-Server'), 'smtp.beispiel.de');
}

describe('IMAP form', () => {
  it('sets the port from the encryption, over a port typed by hand', () => {
    render(<ImapFormular adresse="a@b.de" onVerbunden={() => {}} />);
    const box = gruppe('E-Mails empfangen · IMAP');
    const port = within(box).getByLabelText('Port') as HTMLInputElement;
    expect(port.value).toBe('993');
    fireEvent.change(within(box).getByLabelText('Verschlüsselung'), { target: { value: 'starttls' } });
    expect(port.value).toBe('143');
    tippen(port, '1143');
    fireEvent.change(within(box).getByLabelText('Verschlüsselung'), { target: { value: 'tls' } });
    expect(port.value).toBe('993');
    const smtp = gruppe('E-Mails senden · SMTP');
    expect((within(smtp).getByLabelText('Port') as HTMLInputElement).value).toBe('587');
    fireEvent.change(within(smtp).getByLabelText('Verschlüsselung'), { target: { value: 'tls' } });
    expect((within(smtp).getByLabelText('Port') as HTMLInputElement).value).toBe('465');
  });

  it('keeps the button disabled for an address without an at sign', () => {
    const { rerender } = render(<ImapFormular adresse="ab.de" onVerbunden={() => {}} />);
    imapAusfuellen();
    expect((knopf('IMAP-Konto verbinden') as HTMLButtonElement).disabled).toBe(true);
    rerender(<ImapFormular adresse="a@b.de" onVerbunden={() => {}} />);
    expect((knopf('IMAP-Konto verbinden') as HTMLButtonElement).disabled).toBe(false);
  });

  it('keeps every value after a failure, disables the fields while checking, empties the passwords after success', async () => {
    let antworten!: { ok: (r: unknown) => void; nein: (g: unknown) => void };
    const ruf = vi.spyOn(api, 'imapVerbinden').mockImplementation(() => new Promise((ok, nein) => (antworten = { ok, nein })));
    const verbunden = vi.fn();
    const laeuft = vi.fn();
    render(<ImapFormular adresse="a@b.de" tage={30} onVerbunden={verbunden} onLaeuft={laeuft} />);
    imapAusfuellen();
    // Enter in a field submits.
    fireEvent.keyDown(within(gruppe('E-Mails empfangen · IMAP')).getByLabelText('IMAP-Server'), { key: 'Enter' });
    expect(knopf('Verbindungen werden geprüft …')).toBeTruthy();
    expect((within(gruppe('E-Mails empfangen · IMAP')).getByLabelText('IMAP-Server') as HTMLInputElement).matches(':disabled')).toBe(true);
    expect(ruf).toHaveBeenCalledWith('a@b.de', expect.objectContaining({ smtp: expect.objectContaining({ benutzer: 'a@b.de' }) }),
      { imap: 'geheim', smtp: 'geheim', carddav: '', caldav: '' }, 30);
    await act(async () => antworten.nein({ text: 'IMAP: Anmeldung abgelehnt.' }));
    expect(screen.getByRole('alert').textContent).toBe('IMAP: Anmeldung abgelehnt.');
    const kennwort = within(gruppe('E-Mails empfangen · IMAP')).getByLabelText('Kennwort oder App-Kennwort') as HTMLInputElement;
    expect(kennwort.value).toBe('geheim');
    fireEvent.click(knopf('IMAP-Konto verbinden'));
    await act(async () => antworten.ok('a@b.de'));
    expect(verbunden).toHaveBeenCalledWith('a@b.de');
    expect(kennwort.value).toBe('');
    expect(laeuft.mock.calls).toEqual([[true], [false], [true], [false]]);
  });

  it('sends a switched-on CalDAV with its own credentials', async () => {
    const ruf = vi.spyOn(api, 'imapVerbinden').mockResolvedValue('a@b.de');
    render(<ImapFormular adresse="a@b.de" onVerbunden={() => {}} />);
    imapAusfuellen();
    fireEvent.click(screen.getByLabelText('Kalender über CalDAV'));
    const kal = gruppe('Kalender über CalDAV');
    tippen(within(kal).getByLabelText('Dienst- oder Sammlungsadresse'), 'https://dav.beispiel.de/');
    fireEvent.click(within(kal).getByLabelText('Zugangsdaten des E-Mail-Empfangs verwenden'));
    expect((knopf('IMAP-Konto verbinden') as HTMLButtonElement).disabled).toBe(true);
    tippen(within(kal).getByLabelText('Benutzername'), 'kal');
    tippen(within(kal).getByLabelText('Kennwort oder App-Kennwort'), 'kw');
    fireEvent.click(knopf('IMAP-Konto verbinden'));
    await waitFor(() => expect(ruf).toHaveBeenCalled());
    expect(ruf.mock.calls[0][1].caldav).toEqual({ url: 'https://dav.beispiel.de/', benutzer: 'kal' });
    expect(ruf.mock.calls[0][2].caldav).toBe('kw');
    expect(ruf.mock.calls[0][3]).toBeNull();
  });
});

describe('JMAP form', () => {
  it('empties the secret when the sign-in changes and fills a DAV user with the address', async () => {
    const ruf = vi.spyOn(api, 'jmapVerbinden').mockResolvedValue('a@b.de');
    render(<JmapFormular adresse="a@b.de" onVerbunden={() => {}} />);
    tippen(screen.getByLabelText('JMAP-Adresse'), 'https://mail.beispiel.de/.well-known/jmap');
    tippen(screen.getByLabelText('JMAP-Kennwort'), 'geheim');
    fireEvent.change(screen.getByLabelText('Anmeldung'), { target: { value: 'token' } });
    expect((screen.getByLabelText('JMAP-Zugriffstoken') as HTMLInputElement).value).toBe('');
    expect(screen.queryByLabelText('JMAP-Benutzername')).toBeNull();
    screen.getByText(/Den Token im Maildienst erstellen/);
    tippen(screen.getByLabelText('JMAP-Zugriffstoken'), 'tok');
    fireEvent.click(screen.getByLabelText('Kontakte über CardDAV'));
    expect((within(gruppe('Kontakte über CardDAV')).getByLabelText('Benutzername') as HTMLInputElement).value).toBe('a@b.de');
    tippen(within(gruppe('Kontakte über CardDAV')).getByLabelText('CardDAV-Adresse'), 'https://dav/');
    tippen(within(gruppe('Kontakte über CardDAV')).getByLabelText('Kennwort oder App-Kennwort'), 'kw');
    fireEvent.click(knopf('JMAP-Konto verbinden'));
    await waitFor(() => expect(ruf).toHaveBeenCalled());
    expect(ruf.mock.calls[0][1]).toMatchObject({ anmeldung: 'token', benutzer: 'a@b.de', carddav: { url: 'https://dav/', benutzer: 'a@b.de' } });
    expect(ruf.mock.calls[0][2]).toEqual({ zugang: 'tok', carddav: 'kw', caldav: '' });
  });
});

describe('count row', () => {
  it.each<[number, number | null, string]>([
    [12, null, 'Nachrichtennicht angebunden'],
    [1200, 1500, 'Nachrichten1.200von 1.500 geholt'],
    [1500, 1500, 'Nachrichten1.500von 1.500 geholt ✓'],
  ])('%d of %s', (lokal, server, text) => {
    const { container } = render(<Zaehlzeile label="Nachrichten" lokal={lokal} server={server} />);
    expect(container.textContent).toBe(text);
  });
});

describe('first-run dialog', () => {
  it('asks for the account data without a domain and offers no Windows sign-in', async () => {
    render(<Ersteinrichtung onSchliessen={() => {}} onVerbunden={() => {}} />);
    expect(knopf('Microsoft 365').getAttribute('aria-pressed')).toBe('true');
    await screen.findByText('Keine AD-Domäne erkannt. Bitte die Kontodaten eintragen.');
    fireEvent.click(knopf('Exchange'));
    expect(screen.queryByLabelText('Mit der aktuellen Windows-Anmeldung verbinden')).toBeNull();
    // The computer's login name is no Exchange user: the field stays empty.
    expect((screen.getByPlaceholderText('Benutzername (leer = E-Mail-Adresse)') as HTMLInputElement).value).toBe('');
    expect((knopf('Verbinden') as HTMLButtonElement).disabled).toBe(true);
    tippen(screen.getByLabelText('E-Mail-Adresse'), 'a@b.de');
    tippen(screen.getByLabelText('Kennwort'), 'geheim');
    expect((knopf('Verbinden') as HTMLButtonElement).disabled).toBe(true);
    tippen(screen.getByLabelText('Server'), 'https://mail.b.de/EWS/Exchange.asmx');
    expect((knopf('Verbinden') as HTMLButtonElement).disabled).toBe(false);
    screen.getByText('Verbindet über EWS. Das Kennwort wird im geschützten Anmeldespeicher dieses Geräts gespeichert.');
  });

  it('is ready for Exchange without a password when domain, address and server are known', async () => {
    vi.mocked(api.windowsIdentitaet).mockResolvedValue(MIT_DOMAENE);
    const ruf = vi.spyOn(api, 'exchangeVerbinden').mockResolvedValue('max@kelvo.test');
    const verbunden = vi.fn();
    render(<Ersteinrichtung onSchliessen={() => {}} onVerbunden={verbunden} />);
    await screen.findByText('Windows-Konto erkannt: max (KELVO.TEST). Exchange-Server gefunden.');
    fireEvent.click(knopf('Exchange'));
    expect((screen.getByLabelText('Mit der aktuellen Windows-Anmeldung verbinden') as HTMLInputElement).checked).toBe(true);
    expect(screen.queryByLabelText('Kennwort')).toBeNull();
    fireEvent.click(knopf('Verbinden'));
    await screen.findByText('Postfach verbunden');
    expect(ruf).toHaveBeenCalledWith('https://localhost/EWS/Exchange.asmx', 'max@kelvo.test', 'max', '', 0, true);
    screen.getByText('Der erste Abgleich läuft. Wie weit er ist, steht unten in der Statusleiste.');
    screen.getByText('Verbunden');
    expect(verbunden).toHaveBeenCalledTimes(1);
    knopf('Fertig');
  });

  it('shows the approval text for a tenant without consent and retries at once after the approval', async () => {
    const verbinden = vi.spyOn(api, 'kontoVerbinden')
      .mockRejectedValueOnce({ text: 'Der Mandant hat nicht zugestimmt.', freigabe: 'https://login.example/adminconsent' })
      .mockResolvedValueOnce('Microsoft 365: a@b.de');
    const freigabe = vi.spyOn(api, 'freigabeStarten').mockResolvedValue(undefined);
    render(<Ersteinrichtung onSchliessen={() => {}} onVerbunden={() => {}} />);
    tippen(screen.getByLabelText('E-Mail-Adresse'), ' a@b.de ');
    fireEvent.click(knopf('Verbinden'));
    await screen.findByText(/in diesem Mandanten hat nur noch niemand zugestimmt/);
    screen.getByText('https://login.example/adminconsent');
    knopf('Adresse für die IT kopieren');
    expect(verbinden).toHaveBeenCalledWith('a@b.de', 0);
    fireEvent.click(knopf('Ich bin Administrator — jetzt freigeben'));
    await screen.findByText('Postfach verbunden');
    expect(freigabe).toHaveBeenCalledWith('a@b.de');
    expect(verbinden).toHaveBeenCalledTimes(2);
    screen.getByText('Microsoft 365: a@b.de');
  });

  it('closes on Escape unless a connection runs, and keeps Tab inside', async () => {
    const zu = vi.fn();
    let fertig!: (r: unknown) => void;
    vi.spyOn(api, 'kontoVerbinden').mockImplementation(() => new Promise((ok) => (fertig = ok)));
    render(<Ersteinrichtung onSchliessen={zu} onVerbunden={() => {}} />);
    await screen.findByText('Keine AD-Domäne erkannt. Bitte die Kontodaten eintragen.');
    fireEvent.click(knopf('Verbinden'));
    screen.getByText('Die Anmeldung läuft im Browser. Fenra Kelvo wartet bis zu fünf Minuten.');
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(zu).not.toHaveBeenCalled();
    await act(async () => fertig('ok'));
    const letzter = knopf('Fertig');
    letzter.focus();
    fireEvent.keyDown(window, { key: 'Tab' });
    expect(document.activeElement).toBe(knopf('Schließen'));
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(zu).toHaveBeenCalledTimes(1);
  });

  it('hands address and retention to the IMAP form and shows its result', async () => {
    const ruf = vi.spyOn(api, 'imapVerbinden').mockResolvedValue('a@b.de');
    const verbunden = vi.fn();
    render(<Ersteinrichtung onSchliessen={() => {}} onVerbunden={verbunden} />);
    fireEvent.click(knopf('IMAP / SMTP'));
    expect(screen.queryByRole('button', { name: 'Verbinden' })).toBeNull();
    tippen(screen.getByLabelText('E-Mail-Adresse'), 'a@b.de');
    fireEvent.click(within(gruppe('Davon aufbewahren')).getByRole('button', { name: '3 Monate' }));
    imapAusfuellen();
    // Enter in the dialog's own address field submits the form.
    fireEvent.keyDown(screen.getByLabelText('E-Mail-Adresse'), { key: 'Enter' });
    await screen.findByText('Postfach verbunden');
    expect(ruf.mock.calls[0][3]).toBe(90);
    expect(verbunden).toHaveBeenCalled();
  });
});

// The settings page over a fake client: the main account, its folders and
// what `konten` lists.
function seite(mehr: Partial<SeitenProps> = {}) {
  const props = { stand: 0, onKontoWechsel: vi.fn(), onOnboard: vi.fn(), konten: [], ...mehr } as unknown as SeitenProps;
  render(<Konten {...props} />);
  return props;
}

const HAUPT = { adresse: 'anna@beispiel.de', name: 'Anna', ordner: 3, nachrichten: 10, verbunden: true, protokoll: 'imap' };

describe('Konten page', () => {
  beforeEach(() => {
    vi.spyOn(api, 'kontoAktuell').mockResolvedValue('anna@beispiel.de');
    vi.spyOn(api, 'folders').mockResolvedValue([{ total: 1200, onlineTotal: 1500 }, { total: 3, onlineTotal: 3 }]);
    vi.spyOn(api, 'aufbewahrung').mockResolvedValue(0);
    vi.spyOn(api, 'accountInventory').mockResolvedValue({ contacts: 0, calendar: 4, contactsConnected: false, calendarConnected: null });
    vi.spyOn(api, 'konten').mockResolvedValue([HAUPT]);
  });

  it('shows the mailbox, its counts and the inventory; IMAP has no shared mailboxes', async () => {
    seite();
    await screen.findByText('anna@beispiel.de');
    screen.getByText('IMAP / SMTP');
    screen.getByText('Push');
    screen.getByText('verbunden');
    await screen.findByText('nicht angebunden · 0 lokal');
    screen.getByText('Anbindungsstatus derzeit nicht verfügbar · 4 lokal');
    screen.getByText('1.203');
    screen.getByText(/von 1.503 geholt/);
    expect(screen.queryByText('Freigegebene Postfächer')).toBeNull();
  });

  // A pass holding the core leaves the state open; the page does not keep that answer until the next stamp.
  it('asks again while the connection state is open, and stops once it is known', async () => {
    vi.useFakeTimers();
    const frage = vi
      .spyOn(api, 'accountInventory')
      .mockResolvedValueOnce({ contacts: 2, calendar: 4, contactsConnected: null, calendarConnected: null })
      .mockResolvedValueOnce({ contacts: 2, calendar: 4, contactsConnected: true, calendarConnected: null })
      .mockResolvedValue({ contacts: 2, calendar: 4, contactsConnected: true, calendarConnected: false });
    seite();
    await act(async () => {});
    screen.getByText('Anbindungsstatus derzeit nicht verfügbar · 2 lokal');
    await act(async () => vi.advanceTimersByTime(2_000));
    screen.getByText('angebunden · 2 lokal');
    screen.getByText('Anbindungsstatus derzeit nicht verfügbar · 4 lokal');
    await act(async () => vi.advanceTimersByTime(2_000));
    screen.getByText('nicht angebunden · 4 lokal');
    await act(async () => vi.advanceTimersByTime(20_000));
    expect(frage).toHaveBeenCalledTimes(3);
  });

  it('awaits the retention write and shows the stored value and the text when it is refused', async () => {
    const setzen = vi.spyOn(api, 'setAufbewahrung').mockRejectedValueOnce('Kein Hauptkonto.').mockResolvedValueOnce(null);
    seite();
    await screen.findByText('anna@beispiel.de');
    const wahl = gruppe('Aufbewahren');
    fireEvent.click(within(wahl).getByRole('button', { name: '1 Monat' }));
    await screen.findByText('Kein Hauptkonto.');
    expect(within(wahl).getByRole('button', { name: 'Alle' }).getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(within(wahl).getByRole('button', { name: '1 Monat' }));
    await waitFor(() => expect(setzen).toHaveBeenCalledTimes(2));
    screen.getByText('Rechts steht der Bestand beim Anbieter. Fenra Kelvo holt die letzten 30 Tage — Älteres bleibt dort liegen.');
    expect(screen.queryByText('Kein Hauptkonto.')).toBeNull();
  });

  it.each<[string, unknown[] | Error, unknown[], string | null, string[]]>([
    ['alone, nothing local-only: disconnects at once', [], [HAUPT], null, []],
    ['notes all at the provider: at once', [{ konto: HAUPT.adresse, notizen: 2, notizenBeimAnbieter: true, aufgaben: 0, aufgabenBeimAnbieter: false }], [HAUPT], null, []],
    ['local note and tasks', [{ konto: HAUPT.adresse, notizen: 1, notizenBeimAnbieter: false, aufgaben: 3, aufgabenBeimAnbieter: false }], [HAUPT],
      'Trennen nimmt Notizen und Aufgaben mit', ['anna@beispiel.de: 1 Notiz und 3 Aufgaben']],
    ['a second own account with local notes stays: not named', [{ konto: 'zwei@beispiel.de', notizen: 4, notizenBeimAnbieter: false, aufgaben: 1, aufgabenBeimAnbieter: false }],
      [HAUPT, { ...HAUPT, adresse: 'zwei@beispiel.de', verbunden: false, protokoll: 'jmap' }], null, []],
    ['its shared mailbox goes with it, another account and its shared one stay', [{ konto: 'zwei@beispiel.de', notizen: 4, notizenBeimAnbieter: false, aufgaben: 0, aufgabenBeimAnbieter: false }],
      [HAUPT, { ...HAUPT, adresse: 'zwei@beispiel.de', verbunden: false, protokoll: 'ews' },
        { ...HAUPT, adresse: 'team@beispiel.de', verbunden: false, protokoll: 'ews-geteilt', hauptkonto: HAUPT.adresse },
        { ...HAUPT, adresse: 'hilfe@beispiel.de', verbunden: false, protokoll: 'ews-geteilt', hauptkonto: 'zwei@beispiel.de' }],
      'Trennen entfernt auch freigegebene Postfächer', ['Mit getrennt werden auch: team@beispiel.de.']],
    ['the check failed', new Error('Der Kern ist beschäftigt.'), [HAUPT], 'Trennen nimmt Notizen und Aufgaben mit', ['Was dabei verlorengeht, liess sich gerade nicht nachsehen']],
    ['unsent mail, one of it perhaps sent', [{ konto: HAUPT.adresse, notizen: 0, notizenBeimAnbieter: false, aufgaben: 0, aufgabenBeimAnbieter: false,
      postausgang: [{ marke: 'kp-1', betreff: 'Angebot', an: 'b@x.de', unklar: false }, { marke: 'kp-2', betreff: '', an: '', unklar: true }] }], [HAUPT],
    'Trennen verwirft ungesendete Nachrichten', ['anna@beispiel.de: „Angebot“ an b@x.de', 'anna@beispiel.de: „(ohne Betreff)“ — Kann bereits versendet sein.']],
  ])('"Trennen": %s', async (_name, verlust, konten, titel, zeilen) => {
    vi.mocked(api.konten).mockResolvedValue(konten);
    if (verlust instanceof Error) vi.spyOn(api, 'trennenVerlust').mockRejectedValue(verlust.message);
    else vi.spyOn(api, 'trennenVerlust').mockResolvedValue(verlust);
    const trennen = vi.spyOn(api, 'kontoEntfernen').mockResolvedValue(null);
    const props = seite();
    await screen.findByText('anna@beispiel.de');
    fireEvent.click(knopf('Trennen'));
    if (titel === null) {
      await waitFor(() => expect(trennen).toHaveBeenCalledWith(HAUPT.adresse, undefined));
      await waitFor(() => expect(props.onKontoWechsel).toHaveBeenCalled());
      expect(screen.queryByRole('alertdialog')).toBeNull();
      return;
    }
    const dialog = await screen.findByRole('alertdialog');
    within(dialog).getByText(titel);
    for (const z of zeilen) within(dialog).getByText(new RegExp(z.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')));
    within(dialog).getByText('Nachrichten, Kontakte und Termine kommen beim nächsten Verbinden wieder.');
    // Another own account and what hangs on it are no part of this disconnection.
    expect(within(dialog).queryByText(/zwei@beispiel\.de|hilfe@beispiel\.de/)).toBeNull();
    expect(trennen).not.toHaveBeenCalled();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Trotzdem trennen' }));
    await waitFor(() => expect(props.onKontoWechsel).toHaveBeenCalled());
    // Only the unsent mail the dialog named may go with the accounts.
    const genannt = Array.isArray(verlust) ? verlust.flatMap((v) => ((v as { postausgang?: { marke: string }[] }).postausgang ?? []).map((u) => u.marke)) : [];
    expect(trennen).toHaveBeenCalledWith(HAUPT.adresse, genannt.length ? genannt : undefined);
  });

  it('removes a further account after the confirmation and keeps the dialog with the error on failure', async () => {
    const zwei = { ...HAUPT, adresse: 'zwei@beispiel.de', verbunden: false, protokoll: 'jmap', nachrichten: 1234, ordner: 2 };
    vi.mocked(api.konten).mockResolvedValue([HAUPT, zwei]);
    const entfernen = vi.spyOn(api, 'kontoEntfernen').mockRejectedValueOnce('Im Postausgang wartet noch eine Nachricht.').mockResolvedValueOnce(null);
    vi.spyOn(api, 'trennenVerlust').mockResolvedValue([
      { konto: HAUPT.adresse, notizen: 4, aufgaben: 0, notizenBeimAnbieter: false, aufgabenBeimAnbieter: false },
      { konto: 'zwei@beispiel.de', notizen: 1, aufgaben: 2, notizenBeimAnbieter: false, aufgabenBeimAnbieter: false },
    ]);
    const props = seite();
    await screen.findByText('Weitere eigene Konten');
    screen.getByText('JMAP · 1.234 Nachrichten in 2 Ordnern');
    fireEvent.click(knopf('Entfernen'));
    const dialog = screen.getByRole('alertdialog');
    within(dialog).getByText('„zwei@beispiel.de“ entfernen?');
    // The same named list as "Trennen" gives, for this account alone.
    await within(dialog).findByText('zwei@beispiel.de: 1 Notiz und 2 Aufgaben');
    expect(within(dialog).queryByText(/anna@beispiel\.de/)).toBeNull();
    within(dialog).getByText(/Nach dem Entfernen sind sie endgültig weg:$/);
    expect(within(dialog).queryByText(/Trennen/)).toBeNull();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Entfernen' }));
    await within(dialog).findByText('Im Postausgang wartet noch eine Nachricht.');
    fireEvent.click(within(screen.getByRole('alertdialog')).getByRole('button', { name: 'Entfernen' }));
    await waitFor(() => expect(props.onKontoWechsel).toHaveBeenCalled());
    expect(entfernen).toHaveBeenCalledWith('zwei@beispiel.de');
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });

  it('opens the edit dialog with the stored hosts and the address locked', async () => {
    vi.spyOn(api, 'imapEinstellungen').mockResolvedValue({
      imap: { host: 'imap.beispiel.de', port: 143, sicherheit: 'starttls', benutzer: 'anna@beispiel.de' },
      smtp: { host: 'smtp.beispiel.de', port: 587, sicherheit: 'starttls', benutzer: 'anna@beispiel.de' },
      carddav: null, caldav: null, gesendet: '', entwuerfe: '', papierkorb: '', gesendete_kopie: true,
    });
    const ruf = vi.spyOn(api, 'imapVerbinden').mockResolvedValue('anna@beispiel.de');
    const props = seite();
    await screen.findByText('anna@beispiel.de');
    fireEvent.click(knopf('Server, Kontakte und Kalender bearbeiten'));
    const dialog = await screen.findByRole('dialog', { name: 'Kontozugang bearbeiten' });
    expect((within(dialog).getByLabelText('E-Mail-Adresse') as HTMLInputElement).disabled).toBe(true);
    expect((within(dialog).getByRole('button', { name: 'Exchange' }) as HTMLButtonElement).disabled).toBe(true);
    expect((within(dialog).getByLabelText('IMAP-Server') as HTMLInputElement).value).toBe('imap.beispiel.de');
    within(dialog).getByText('Der bisherige Aufbewahrungszeitraum bleibt erhalten.');
    tippen(within(gruppe('E-Mails empfangen · IMAP')).getByLabelText('Kennwort oder App-Kennwort'), 'neu');
    fireEvent.click(within(dialog).getByRole('button', { name: 'IMAP-Konto verbinden' }));
    await waitFor(() => expect(props.onKontoWechsel).toHaveBeenCalled());
    expect(ruf.mock.calls[0][3]).toBeNull();
    expect(screen.queryByRole('dialog', { name: 'Kontozugang bearbeiten' })).toBeNull();
  });

  it('manages shared mailboxes under an Exchange main account', async () => {
    const ews = { ...HAUPT, protokoll: 'ews' };
    vi.mocked(api.konten).mockResolvedValue([ews, { adresse: 'team@beispiel.de', name: 'Team', ordner: 4, nachrichten: 12000, verbunden: false, protokoll: 'ews-geteilt' }]);
    const teilen = vi.spyOn(api, 'geteiltesPostfach').mockRejectedValueOnce('Kein Vollzugriff auf dieses Postfach.').mockResolvedValueOnce(null);
    const props = seite();
    await screen.findByText('Freigegebene Postfächer');
    screen.getByText('Exchange · EWS');
    screen.getByText('12.000 Nachrichten in 4 Ordnern');
    const feld = screen.getByLabelText('Adresse des freigegebenen Postfachs');
    expect((knopf('Hinzufügen') as HTMLButtonElement).disabled).toBe(true);
    tippen(feld, ' info@beispiel.de ');
    fireEvent.click(knopf('Hinzufügen'));
    await screen.findByText('Kein Vollzugriff auf dieses Postfach.');
    expect((feld as HTMLInputElement).value).toBe(' info@beispiel.de ');
    fireEvent.click(knopf('Hinzufügen'));
    await waitFor(() => expect(props.onKontoWechsel).toHaveBeenCalled());
    expect(teilen).toHaveBeenLastCalledWith('info@beispiel.de', 'anna@beispiel.de');
    expect((feld as HTMLInputElement).value).toBe('');
  });

  it('adds accounts of the four kinds from one dialog; Exchange waits for sign-in or password', async () => {
    const ms = vi.spyOn(api, 'kontoVerbinden')
      .mockRejectedValueOnce({ text: 'Nicht zugestimmt.', freigabe: 'https://login.example/consent' })
      .mockResolvedValueOnce('ok');
    vi.spyOn(api, 'freigabeStarten').mockResolvedValue(null);
    const props = seite();
    await screen.findByText('anna@beispiel.de');
    fireEvent.click(knopf('Neues Konto hinzufügen'));
    const dialog = screen.getByRole('dialog', { name: 'Neues Konto hinzufügen' });
    expect(within(dialog).getByRole('button', { name: 'Exchange' }).getAttribute('aria-pressed')).toBe('true');
    await within(dialog).findByText('Keine Windows-Domäne erkannt. Exchange-Daten bitte selbst eintragen.');
    tippen(within(dialog).getByLabelText('E-Mail-Adresse'), 'neu@beispiel.de');
    tippen(within(dialog).getByLabelText('Server'), 'https://mail/EWS/Exchange.asmx');
    const exchange = within(dialog).getByRole('button', { name: 'Exchange-Postfach verbinden' }) as HTMLButtonElement;
    expect(exchange.disabled).toBe(true);
    tippen(within(dialog).getByLabelText('Kennwort'), 'x');
    expect(exchange.disabled).toBe(false);
    const ews = vi.spyOn(api, 'exchangeVerbinden').mockRejectedValue('EWS antwortet nicht.');
    fireEvent.keyDown(within(dialog).getByLabelText('Kennwort'), { key: 'Enter' });
    await within(dialog).findByText('EWS antwortet nicht.');
    expect(ews).toHaveBeenCalledWith('https://mail/EWS/Exchange.asmx', 'neu@beispiel.de', '', 'x', 0, false);
    for (const [art, knopfText] of [['IMAP / SMTP', 'IMAP-Konto verbinden'], ['JMAP', 'JMAP-Konto verbinden']]) {
      fireEvent.click(within(dialog).getByRole('button', { name: art }));
      within(dialog).getByRole('button', { name: knopfText });
    }
    fireEvent.click(within(dialog).getByRole('button', { name: 'Microsoft 365' }));
    fireEvent.click(within(dialog).getByRole('button', { name: 'Microsoft-Postfach verbinden' }));
    await within(dialog).findByText('https://login.example/consent');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Ich bin Administrator — jetzt freigeben' }));
    await waitFor(() => expect(props.onKontoWechsel).toHaveBeenCalled());
    expect(ms).toHaveBeenCalledTimes(2);
    expect(ms).toHaveBeenLastCalledWith('neu@beispiel.de', 0);
  });

  it('"Anderes Konto" hands over to the first-run dialog', async () => {
    const props = seite();
    await screen.findByText('anna@beispiel.de');
    fireEvent.click(knopf('Neues Konto hinzufügen'));
    fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Microsoft 365' }));
    fireEvent.click(knopf('Anderes Konto'));
    expect(props.onOnboard).toHaveBeenCalled();
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('shows the empty card without a mailbox', async () => {
    vi.mocked(api.kontoAktuell).mockResolvedValue(null);
    vi.mocked(api.konten).mockResolvedValue([]);
    seite();
    await screen.findByText('Noch kein Postfach verbunden.');
    screen.getByText('Bis dahin bleibt Fenra Kelvo leer — erfundene Post zeigt es nicht.');
  });
});
