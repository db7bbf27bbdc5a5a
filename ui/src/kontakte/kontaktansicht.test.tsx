import { cleanup, configure, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api } from '../api/client';
import { Kontaktansicht } from './Kontaktansicht';

configure({ asyncUtilTimeout: 5000 });
const live = vi.hoisted(() => ({ wert: true }));
vi.mock('../api/client', async (original) => {
  const m = await original<typeof import('../api/client')>();
  return { ...m, get isLive() { return live.wert; } };
});

const ANNA = 'anna@beispiel.de';
const TEAM = 'team@beispiel.de';
const KONTEN = [
  { adresse: ANNA, name: 'Anna Berger', verbunden: true, protokoll: 'imap' },
  { adresse: TEAM, name: 'Team', verbunden: true, protokoll: 'imap' },
];
const BUECHER: Record<string, unknown[]> = {
  [ANNA]: [{ id: 'std', name: 'Kontakte', standard: true }, { id: 'privat', name: 'Privat', standard: false }],
  [TEAM]: [{ id: 'team-std', name: 'Team-Kontakte', standard: true }],
};
const k = (id: string, name: string, mehr: Record<string, unknown> = {}) => ({
  id, konto: ANNA, name, firma: null, adressen: [], telefone: [], anschrift: null, ordner: '', anrede: '', anredeGesetzt: false, binIch: false, ...mehr,
});
const KONTAKTE = [
  k('1', 'Ärztehaus Mitte', { ordner: 'std' }),
  k('2', 'Anton Amsel', { adressen: ['anton@x.de', 'anton@y.de'], anrede: 'du', anredeGesetzt: true }),
  k('3', 'Bernd Bauer', { ordner: 'privat' }),
];

function kern(kontakte = KONTAKTE) {
  vi.spyOn(api, 'konten').mockResolvedValue(KONTEN);
  vi.spyOn(api, 'telefonWaehlt').mockResolvedValue(false);
  vi.spyOn(api, 'kontaktordner').mockImplementation(async (konto: string) => BUECHER[konto] ?? []);
  return vi.spyOn(api, 'kontakte').mockImplementation(async (konto: string) => (konto === ANNA ? kontakte : []));
}
const zeile = (name: string) => screen.getAllByRole('button').find((b) => b.classList.contains('ct-zeile') && b.textContent?.includes(name))!;
const buchZeile = (name: string) => [...document.querySelectorAll<HTMLElement>('.ct-buch-zeile')].find((e) => e.textContent?.includes(name))!;
const transfer = () => ({ setData() {}, getData: () => '', types: ['text/plain'], effectAllowed: 'move', dropEffect: 'move' });
function ziehen(von: HTMLElement, auf: HTMLElement) {
  fireEvent.dragStart(von, { dataTransfer: transfer() });
  fireEvent.dragOver(auf, { dataTransfer: transfer() });
  fireEvent.drop(auf, { dataTransfer: transfer(), clientY: 1000 });
}

beforeEach(() => {
  localStorage.clear();
  live.wert = true;
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('Kontaktansicht', { timeout: 30_000 }, () => {
  it('gives Ä its own section that the jump index does not offer, and sorts it among the A names under Z–A', async () => {
    kern();
    render(<Kontaktansicht abgleichStand={0} onCompose={() => {}} />);
    await waitFor(() => expect(zeile('Bernd')).toBeTruthy());
    const faecher = () => [...document.querySelectorAll('.ct-fach > span:first-child')].map((e) => e.textContent);
    expect(faecher()).toEqual(['Ä', 'A', 'B']);
    const sprung = screen.getByRole('navigation', { name: 'Sprungleiste' });
    expect(within(sprung).queryByRole('button', { name: 'Ä' })).toBeNull();
    expect((within(sprung).getByRole('button', { name: 'A' }) as HTMLButtonElement).disabled).toBe(false);
    expect((within(sprung).getByRole('button', { name: 'Z' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Sortieren nach' }));
    fireEvent.click(screen.getByRole('menuitemradio', { name: /Name Z–A/ }));
    await waitFor(() => expect(faecher()).toEqual(['B', 'Ä', 'A']));
  });

  it('counts a contact without book in the standard book, and dropping it there sends nothing', async () => {
    kern();
    const verschieben = vi.spyOn(api, 'kontaktVerschieben').mockResolvedValue('2');
    render(<Kontaktansicht abgleichStand={0} onCompose={() => {}} />);
    await waitFor(() => expect(buchZeile('Privat')).toBeTruthy());
    fireEvent.click(within(buchZeile('Kontakte')).getByRole('button', { name: /Kontakte/ }));
    await waitFor(() => expect(screen.getByTestId('kontaktzahl').textContent).toContain('2 Kontakte'));
    expect(zeile('Anton')).toBeTruthy();
    ziehen(zeile('Anton'), buchZeile('Kontakte'));
    expect(verschieben).not.toHaveBeenCalled();
    // Into another book it goes, and the answered id is selected after the reload.
    ziehen(zeile('Anton'), buchZeile('Privat'));
    await waitFor(() => expect(verschieben).toHaveBeenCalledWith('2', 'privat', ANNA));
  });

  it('refuses a drop on another mailbox book, and a book dropped below itself sends nothing', async () => {
    kern();
    const rang = vi.spyOn(api, 'kontaktordnerRang').mockResolvedValue(undefined);
    render(<Kontaktansicht abgleichStand={0} onCompose={() => {}} />);
    await waitFor(() => expect(buchZeile('Team-Kontakte')).toBeTruthy());
    ziehen(zeile('Bernd'), buchZeile('Team-Kontakte'));
    expect(await screen.findByText('Zwischen zwei Postfächern verschiebt Fenra Kelvo keine Kontakte — „Team-Kontakte" gehört zu einem anderen.')).toBeTruthy();
    const privat = buchZeile('Privat');
    ziehen(within(privat).getByRole('button', { name: /Privat/ }), privat);
    expect(rang).not.toHaveBeenCalled();
    ziehen(within(buchZeile('Privat')).getByRole('button', { name: /Privat/ }), buchZeile('Kontakte'));
    await waitFor(() => expect(rang).toHaveBeenCalledWith(['privat', 'std'], ANNA));
  });

  it('withdraws a set "Du" on two addresses with two calls', async () => {
    kern();
    const vergessen = vi.spyOn(api, 'anredeVergessen').mockResolvedValue(true);
    render(<Kontaktansicht abgleichStand={0} onCompose={() => {}} />);
    await waitFor(() => expect(zeile('Anton')).toBeTruthy());
    fireEvent.click(zeile('Anton'));
    const karte = await screen.findByTestId('kontaktkarte');
    expect(within(karte).getByText(/Gilt für alle 2 Adressen/)).toBeTruthy();
    fireEvent.click(within(karte).getByRole('button', { name: 'Du' }));
    await waitFor(() => expect(vergessen).toHaveBeenCalledTimes(2));
    expect(vergessen.mock.calls).toEqual([['anton@x.de', ANNA], ['anton@y.de', ANNA]]);
    await waitFor(() => expect(within(karte).getByText(/Nicht vergeben/)).toBeTruthy());
  });

  it('notes the cap of 200 hits, and shows "Nur in der Hülle" outside the application', async () => {
    kern();
    vi.spyOn(api, 'kontakteSuchen').mockResolvedValue(Array.from({ length: 200 }, (_, i) => k(`s${i}`, `Treffer ${i}`)));
    render(<Kontaktansicht abgleichStand={0} onCompose={() => {}} />);
    await waitFor(() => expect(zeile('Bernd')).toBeTruthy());
    fireEvent.click(screen.getByRole('button', { name: 'In den Kontakten suchen' }));
    fireEvent.change(screen.getByPlaceholderText('Name oder Firma'), { target: { value: 'Tr' } });
    expect(await screen.findByText('Der Kern gibt höchstens 200 Treffer zurück. Es können mehr sein — enger suchen zeigt sie.')).toBeTruthy();
    fireEvent.keyDown(screen.getByPlaceholderText('Name oder Firma'), { key: 'Escape' });
    expect(screen.queryByPlaceholderText('Name oder Firma')).toBeNull();
    cleanup();
    live.wert = false;
    kern([]);
    render(<Kontaktansicht abgleichStand={0} onCompose={() => {}} />);
    expect(await screen.findByText('Nur in der Hülle')).toBeTruthy();
  });
});

describe('Kontaktformular', { timeout: 30_000 }, () => {
  it('sends no address rows as [] and, with the books not fetched, ordner null; a street alone is refused', async () => {
    kern();
    vi.spyOn(api, 'kontaktordner').mockResolvedValue([]);
    const speichern = vi.spyOn(api, 'kontaktSpeichern').mockResolvedValue('neu-1');
    render(<Kontaktansicht abgleichStand={0} onCompose={() => {}} />);
    await waitFor(() => expect(zeile('Bernd')).toBeTruthy());
    fireEvent.click(screen.getByRole('button', { name: /Neuer Kontakt/ }));
    const dialog = await screen.findByRole('dialog', { name: 'Neuer Kontakt' });
    fireEvent.change(within(dialog).getByLabelText('Straße und Hausnummer'), { target: { value: 'Weg 1' } });
    fireEvent.keyDown(within(dialog).getByLabelText('Straße und Hausnummer'), { key: 'Enter' });
    expect(within(dialog).getByRole('alert').textContent).toBe('Ein Kontakt braucht mindestens einen Namen, eine Adresse, eine Nummer oder eine Firma.');
    expect(speichern).not.toHaveBeenCalled();
    fireEvent.change(within(dialog).getByLabelText('Telefon 1'), { target: { value: ' +49 30 1 ' } });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Speichern' }));
    await waitFor(() => expect(speichern).toHaveBeenCalledWith(null, '', null, [], ['+49 30 1'],
      { art: 'geschaeftlich', strasse: 'Weg 1', plz: '', ort: '', region: '', land: '' }, null, ANNA));
  });

  it('keeps the input after a refusal and shows it inside the frame; Escape closes', async () => {
    kern();
    vi.spyOn(api, 'kontaktSpeichern').mockRejectedValue('Ein Kontakt fuehrt hoechstens 3 Mailadressen; dieser hat 4. Entferne eine, dann laesst er sich speichern.');
    render(<Kontaktansicht abgleichStand={0} onCompose={() => {}} />);
    await waitFor(() => expect(zeile('Anton')).toBeTruthy());
    fireEvent.click(zeile('Anton'));
    fireEvent.click(await screen.findByRole('button', { name: /Bearbeiten/ }));
    const dialog = await screen.findByRole('dialog', { name: 'Kontakt bearbeiten' });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Speichern' }));
    expect(await within(dialog).findByText('Der Kontakt liess sich nicht speichern. Ein Kontakt fuehrt hoechstens 3 Mailadressen; dieser hat 4. Entferne eine, dann laesst er sich speichern.')).toBeTruthy();
    expect((within(dialog).getByLabelText('E-Mail 2') as HTMLInputElement).value).toBe('anton@y.de');
    fireEvent.keyDown(within(dialog).getByLabelText('E-Mail 2'), { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
