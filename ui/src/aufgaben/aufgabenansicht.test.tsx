import { act, cleanup, configure, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api } from '../api/client';
import { zoneSetzen, zoneZurueck } from '../kalender/testzone';
import { Aufgabenansicht } from './Aufgabenansicht';

configure({ asyncUtilTimeout: 5000 });
const live = vi.hoisted(() => ({ wert: true }));
vi.mock('../api/client', async (original) => {
  const m = await original<typeof import('../api/client')>();
  return { ...m, get isLive() { return live.wert; } };
});

const am = (tag: number, stunde = 12, minute = 0) => new Date(2024, 2, tag, stunde, minute).getTime();
const t = (id: string, titel: string, faelligMs: number | null, mehr: Record<string, unknown> = {}) => ({
  id, titel, faelligMs, erledigt: false, quelle: null, ordner: '', nurHier: false, ...mehr,
});

function kern(liste: unknown[]) {
  vi.spyOn(api, 'aufgabenordner').mockResolvedValue([]);
  return vi.spyOn(api, 'aufgaben').mockResolvedValue(liste);
}
const gruppe = (name: string) => screen.queryByRole('region', { name });
const titelIn = (name: string) => [...(gruppe(name)?.querySelectorAll('.tasks-title') ?? [])].map((e) => e.textContent);

beforeEach(() => {
  zoneSetzen('Europe/Berlin');
  live.wert = true;
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.useRealTimers();
  zoneZurueck();
});

describe('Aufgabenansicht', { timeout: 30_000 }, () => {
  it('names the mailbox whose tasks it shows, the main one without a given account, and creates there', async () => {
    kern([]);
    const konten = [{ adresse: 'julia@beispiel.de', protokoll: 'imap' }, { adresse: 'max@example.org', protokoll: 'jmap' }];
    vi.spyOn(api, 'konten').mockResolvedValue(konten);
    vi.spyOn(api, 'kontoAktuell').mockResolvedValue('julia@beispiel.de');
    const merken = vi.spyOn(api, 'aufgabeMerken').mockResolvedValue('neu-1');
    render(<Aufgabenansicht abgleichStand={0} onMailOeffnen={() => {}} />);
    await waitFor(() => expect(screen.getByLabelText('Postfach').textContent).toBe('julia@beispiel.de'));
    cleanup();
    render(<Aufgabenansicht abgleichStand={0} onMailOeffnen={() => {}} konto="max@example.org" />);
    expect(screen.getByLabelText('Postfach').textContent).toBe('max@example.org');
    const eingabe = screen.getByLabelText('Neue Aufgabe') as HTMLInputElement;
    await waitFor(() => expect(eingabe.disabled).toBe(false));
    fireEvent.change(eingabe, { target: { value: 'Angebot prüfen' } });
    fireEvent.keyDown(eingabe, { key: 'Enter' });
    await waitFor(() => expect(merken).toHaveBeenCalledWith(null, 'Angebot prüfen', null, false, null, '', 'max@example.org'));
  });

  it('speaks of folders a sync brings only for accounts whose tasks come from the server', async () => {
    for (const [protokoll, leer, outlook] of [['imap', 'Aufgaben dieses Kontos liegen nur auf diesem Rechner.', false], ['jmap', 'Aufgaben dieses Kontos liegen nur auf diesem Rechner.', false], ['ews', 'Noch keine Ordner geholt — ein Abgleich bringt sie.', true]] as const) {
      kern([]);
      vi.spyOn(api, 'konten').mockResolvedValue([{ adresse: 'julia@beispiel.de', name: 'Julia', verbunden: true, protokoll }]);
      vi.spyOn(api, 'kontoAktuell').mockResolvedValue('julia@beispiel.de');
      render(<Aufgabenansicht abgleichStand={0} onMailOeffnen={() => {}} />);
      await screen.findByText(leer);
      expect(screen.queryByText(/Die Ordner sind dieselben wie in Outlook\./) !== null).toBe(outlook);
      cleanup();
      vi.restoreAllMocks();
    }
  });

  it('moves a task due today 23:59 to "Überfällig" on the midnight timer; yesterday reads "Seit gestern"', async () => {
    vi.useFakeTimers({ toFake: ['Date', 'setTimeout', 'clearTimeout'] });
    vi.setSystemTime(am(13, 23, 58));
    kern([t('1', 'Spät', am(13, 23, 59)), t('2', 'Gestern', am(12, 9))]);
    render(<Aufgabenansicht abgleichStand={0} onMailOeffnen={() => {}} />);
    await act(async () => { await vi.advanceTimersByTimeAsync(10); });
    expect(titelIn('Heute')).toEqual(['Spät']);
    expect(within(gruppe('Überfällig')!).getByText('Seit gestern')).toBeTruthy();
    await act(async () => { await vi.advanceTimersByTimeAsync(3 * 60_000); });
    expect(titelIn('Überfällig')).toEqual(['Gestern', 'Spät']);
    expect(gruppe('Heute')).toBeNull();
  });

  it('keeps a ticked task under "Offen" until the view changes, and takes the id a change answers', async () => {
    kern([t('1', 'Post holen', null)]);
    let gemerkt: (id: string) => void = () => {};
    const merken = vi.spyOn(api, 'aufgabeMerken')
      .mockReturnValueOnce(new Promise((gut) => (gemerkt = gut)))
      .mockResolvedValueOnce('neu-1');
    render(<Aufgabenansicht abgleichStand={0} onMailOeffnen={() => {}} />);
    fireEvent.click(await screen.findByRole('checkbox', { name: 'Abhaken' }));
    await waitFor(() => expect(merken).toHaveBeenCalledWith('1', 'Post holen', null, true, null, null, null));
    // While the tick is on its way the task cannot change again: the answer brings its new id.
    const wieder = screen.getByRole('checkbox', { name: 'Wieder öffnen' }) as HTMLButtonElement;
    expect(wieder.disabled).toBe(true);
    fireEvent.click(wieder);
    expect(merken).toHaveBeenCalledTimes(1);
    await act(async () => gemerkt('neu-1'));
    await waitFor(() => expect((screen.getByRole('checkbox', { name: 'Wieder öffnen' }) as HTMLButtonElement).disabled).toBe(false));
    fireEvent.click(screen.getByRole('checkbox', { name: 'Wieder öffnen' }));
    await waitFor(() => expect(merken).toHaveBeenLastCalledWith('neu-1', 'Post holen', null, false, null, null, null));
    await waitFor(() => expect((screen.getByRole('checkbox', { name: 'Abhaken' }) as HTMLButtonElement).disabled).toBe(false));
    fireEvent.click(screen.getByRole('checkbox', { name: 'Abhaken' }));
    fireEvent.click(screen.getByRole('button', { name: /Erledigt/ }));
    fireEvent.click(screen.getByRole('button', { name: /^Offen/ }));
    await waitFor(() => expect(screen.queryByText('Post holen')).toBeNull());
  });

  it('drops a list that answers while a tick is on its way and asks again once it is stored', async () => {
    const laden = kern([t('1', 'Post holen', null)]);
    let speichern: () => void = () => {};
    vi.spyOn(api, 'aufgabeMerken').mockReturnValue(new Promise((gut) => (speichern = () => gut('1'))));
    const { rerender } = render(<Aufgabenansicht abgleichStand={0} onMailOeffnen={() => {}} />);
    fireEvent.click(await screen.findByRole('checkbox', { name: 'Abhaken' }));
    // A sync stamp asks while the core still has the task open.
    rerender(<Aufgabenansicht abgleichStand={1} onMailOeffnen={() => {}} />);
    await waitFor(() => expect(laden).toHaveBeenCalledTimes(2));
    await act(async () => {});
    screen.getByRole('checkbox', { name: 'Wieder öffnen' });
    laden.mockResolvedValue([t('1', 'Post holen', null, { erledigt: true })]);
    await act(async () => speichern());
    await waitFor(() => expect(laden).toHaveBeenCalledTimes(3));
    await act(async () => {});
    // Done as stored; the fresh list leaves "Offen" to the open ones.
    expect(screen.queryByRole('checkbox', { name: 'Abhaken' })).toBeNull();
  });

  it('switches from "Erledigt" to "Offen" on creating and gives the title back on a refusal', async () => {
    kern([]);
    vi.spyOn(api, 'aufgabeMerken').mockRejectedValue('Ein Postfach lässt sich nur in der Fenra Kelvo-Hülle verbinden, nicht im Browser.');
    render(<Aufgabenansicht abgleichStand={0} onMailOeffnen={() => {}} />);
    const feld = await screen.findByPlaceholderText('Neue Aufgabe — tippen, Eingabe, fertig');
    fireEvent.click(screen.getByRole('button', { name: /Erledigt/ }));
    fireEvent.change(feld, { target: { value: 'Angebot schreiben' } });
    fireEvent.keyDown(feld, { key: 'Enter' });
    expect((await screen.findByTestId('aufgabenmeldung')).textContent).toBe(
      '„Angebot schreiben" wurde nicht angelegt: Ein Postfach lässt sich nur in der Fenra Kelvo-Hülle verbinden, nicht im Browser.');
    expect((feld as HTMLInputElement).value).toBe('Angebot schreiben');
    expect(screen.getByRole('button', { name: /^Offen/ }).getAttribute('aria-pressed')).toBe('true');
    fireEvent.keyDown(feld, { key: 'Escape' });
    expect((feld as HTMLInputElement).value).toBe('');
  });

  it('keeps a task the core does not know, with the message about the real state', async () => {
    kern([t('1', 'Alt', null)]);
    vi.spyOn(api, 'aufgabeLoeschen').mockResolvedValue(false);
    render(<Aufgabenansicht abgleichStand={0} onMailOeffnen={() => {}} />);
    fireEvent.contextMenu(await screen.findByText('Alt'));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Löschen' }));
    const frage = await screen.findByRole('alertdialog');
    expect(document.activeElement?.textContent).toBe('Abbrechen');
    fireEvent.click(within(frage).getByRole('button', { name: 'Löschen' }));
    expect((await screen.findByTestId('aufgabenmeldung')).textContent).toBe(
      '„Alt" wurde nicht gelöscht — der Kern kennt die Aufgabe nicht. Aktualisieren zeigt den echten Stand.');
    expect(screen.getByText('Alt')).toBeTruthy();
  });
});
