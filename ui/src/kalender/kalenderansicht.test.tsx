import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api } from '../api/client';
import { Kalenderansicht } from './Kalenderansicht';
import { bekanntSpeicher, nebeneinanderSpeicher, sichtbarSpeicher } from './daten';
import { zoneSetzen, zoneZurueck } from './testzone';
import type { TerminDto } from './typen';

// A loaded machine renders slowly; the answers still come.

// The view asks isLive for its empty notice; the tests switch it.
const live = vi.hoisted(() => ({ wert: true }));
vi.mock('../api/client', async (original) => {
  const m = await original<typeof import('../api/client')>();
  return { ...m, get isLive() { return live.wert; } };
});

const ANNA = 'anna@beispiel.de';
const TEAM = 'team@beispiel.de';
const KONTEN = [
  { adresse: ANNA, name: 'Anna Berger', verbunden: true, protokoll: 'imap' },
  { adresse: TEAM, name: 'Team', verbunden: false, protokoll: 'ews-geteilt' },
];

function termin(id: string, titel: string, beginn: Date, minuten: number, mehr: Partial<TerminDto> = {}): TerminDto {
  return { konto: ANNA, id, titel, beginnMs: beginn.getTime(), endeMs: beginn.getTime() + minuten * 60_000, ganztaegig: false, ort: '', nachricht: '', teilnehmer: [], ...mehr };
}

type Termine = (von: number, bis: number, konto: string) => Promise<TerminDto[]>;
function kern(termine: Termine, o: { bestand?: number } = {}) {
  vi.spyOn(api, 'konten').mockResolvedValue(KONTEN);
  vi.spyOn(api, 'kalenderFarben').mockResolvedValue({});
  vi.spyOn(api, 'bestand').mockResolvedValue({ kontakte: 0, termine: o.bestand ?? 0, aufgabenOffen: 0, aufgabenUeberfaellig: 0, notizen: 0 });
  return vi.spyOn(api, 'termine').mockImplementation(termine);
}
const zeile = (name: string) => screen.getByRole('checkbox', { name: new RegExp(name) });
const chip = (titel: string) => [...document.querySelectorAll<HTMLElement>('[data-calendar-event-row]')].find((e) => e.textContent?.includes(titel))!;
const zelle = (tag: number) => document.querySelector<HTMLElement>(`.cal-zelle[data-tag="${new Date(2024, 2, tag).getTime()}"]`)!;

beforeEach(() => {
  zoneSetzen('Europe/Berlin');
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date(2024, 2, 11, 10));
  localStorage.clear();
  sichtbarSpeicher.setzen(null);
  bekanntSpeicher.setzen(null);
  nebeneinanderSpeicher.setzen(false);
  live.wert = true;
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.useRealTimers();
  zoneZurueck();
});

describe('Kalenderansicht', { timeout: 30_000 }, () => {
  it('shows one calendar while nothing is stored and keeps an empty choice across a restart', async () => {
    const geholt = kern(async () => []);
    render(<Kalenderansicht abgleichStand={0} />);
    await screen.findByTestId('kalenderleer');
    expect(geholt.mock.calls).toEqual([[new Date(2024, 1, 26).getTime(), new Date(2024, 3, 1).getTime(), ANNA]]);
    expect([zeile('Anna').getAttribute('aria-checked'), zeile('Team').getAttribute('aria-checked')]).toEqual(['true', 'false']);
    expect(localStorage.getItem('tarvex.kalender.sichtbar')).toBeNull();
    expect(screen.getByTestId('kalenderleer').textContent).toBe('Kein Termin im März 2024. Im Postfach Anna Berger liegt kein einziger Termin — sein Kalender ist noch nicht abgeglichen.');
    // with one calendar, side by side is dimmed
    expect(screen.getByRole('button', { name: 'Nebeneinander' })).toHaveProperty('disabled', true);
    expect(screen.getByRole('button', { name: 'Nebeneinander' }).parentElement!.getAttribute('data-tip')).toBe('Nebeneinander: erst ab zwei angehakten Kalendern — links auswählen');
    fireEvent.click(zeile('Anna'));
    expect(localStorage.getItem('tarvex.kalender.sichtbar')).toBe('[]');
    cleanup();
    // a new start reads the stored set again
    sichtbarSpeicher.setzen(JSON.parse(localStorage.getItem('tarvex.kalender.sichtbar')!));
    geholt.mockClear();
    render(<Kalenderansicht abgleichStand={0} />);
    expect((await screen.findByTestId('kalenderleer')).textContent).toBe('Kein Termin im März 2024. Es ist kein Kalender angehakt — links auswählen, welche gezeigt werden sollen.');
    expect(geholt).not.toHaveBeenCalled();
  });

  it('switches on a calendar that arrives with its pass, named with its account, and says nothing untrue meanwhile', async () => {
    const MAX = 'max@beispiel.de';
    const kunde = termin('m1', 'Kundentermin', new Date(2024, 2, 14, 9), 60, { konto: MAX });
    kern(async (von, bis, k) => (k === MAX && kunde.beginnMs >= von && kunde.beginnMs < bis ? [kunde] : []));
    const konten = vi.mocked(api.konten);
    konten.mockResolvedValue([KONTEN[0], { adresse: MAX, name: 'Max Weber', verbunden: false, protokoll: 'imap', kalender: null }]);
    const { rerender } = render(<Kalenderansicht abgleichStand={0} />);
    await screen.findByTestId('kalenderleer');
    await waitFor(() => expect(zeile('Max Weber').getAttribute('aria-checked')).toBe('false'));
    expect(screen.getByRole('button', { name: 'Jetzt abgleichen' })).toBeTruthy();
    // the pass brought the provider's calendar
    konten.mockResolvedValue([KONTEN[0], { adresse: MAX, name: 'Max Weber', verbunden: false, protokoll: 'imap', kalender: 'Arbeit' }]);
    rerender(<Kalenderansicht abgleichStand={1} />);
    await waitFor(() => expect(zeile('Arbeit \\(Max Weber\\)').getAttribute('aria-checked')).toBe('true'));
    expect(localStorage.getItem('tarvex.kalender.sichtbar')).toBe(JSON.stringify([ANNA, MAX]));
    await waitFor(() => expect(chip('Kundentermin')).toBeTruthy());
    // switched off by the user, it stays off after the next pass
    fireEvent.click(zeile('Arbeit'));
    rerender(<Kalenderansicht abgleichStand={2} />);
    await waitFor(() => expect(konten).toHaveBeenCalledTimes(3));
    expect(zeile('Arbeit').getAttribute('aria-checked')).toBe('false');
    // two calendars shown, the main one's count speaks for neither
    fireEvent.click(zeile('Arbeit'));
    fireEvent.click(screen.getByRole('button', { name: 'Weiter' }));
    expect((await screen.findByTestId('kalenderleer')).textContent).toBe('Kein Termin im April 2024. Gezeigt wird, was der Abgleich hergeholt hat.');
  });

  it('lists each failed calendar, shows the others and tries again on request', async () => {
    sichtbarSpeicher.setzen([ANNA, TEAM]);
    let teamKaputt = true;
    const geholt = kern(async (_v, _b, konto) => {
      if (konto === TEAM && teamKaputt) throw 'Der Server antwortet nicht.';
      return konto === ANNA ? [termin('a1', 'Planung', new Date(2024, 2, 12, 9), 60)] : [termin('t1', 'Frühstück', new Date(2024, 2, 13, 8), 30, { konto: TEAM })];
    });
    render(<Kalenderansicht abgleichStand={0} />);
    expect(screen.getByText('Termine werden geladen …')).toBeTruthy();
    expect(screen.getByTestId('kalenderzahl').textContent).toBe('wird geladen …');
    const notiz = await screen.findByRole('alert');
    expect(notiz.textContent).toContain('Team: Der Server antwortet nicht.');
    expect(chip('Planung')).toBeTruthy();
    expect(screen.getByTestId('kalenderzahl').textContent).toBe('');
    expect(within(zeile('Team')).getByText('', { selector: '[data-tip="Der Server antwortet nicht."]' })).toBeTruthy();
    teamKaputt = false;
    fireEvent.click(screen.getByRole('button', { name: 'Nochmal versuchen' }));
    await waitFor(() => expect(chip('Frühstück')).toBeTruthy());
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getByTestId('kalenderzahl').textContent).toBe('2 Termine');
    expect(geholt).toHaveBeenCalledTimes(4);
  });

  it('drops an answer that comes after the range changed', async () => {
    const offen: ((t: TerminDto[]) => void)[] = [];
    kern(() => new Promise((r) => offen.push(r)));
    render(<Kalenderansicht abgleichStand={0} />);
    await waitFor(() => expect(offen).toHaveLength(1));
    fireEvent.click(screen.getByRole('button', { name: 'Weiter' }));
    await waitFor(() => expect(offen).toHaveLength(2));
    expect(screen.getByTestId('kalendertitel').textContent).toBe('April 2024');
    await act(async () => offen[1]([termin('a2', 'Im April', new Date(2024, 3, 3, 9), 60)]));
    await act(async () => offen[0]([termin('a1', 'Aus dem März', new Date(2024, 2, 12, 9), 60)]));
    expect(chip('Im April')).toBeTruthy();
    expect(chip('Aus dem März')).toBeUndefined();
  });

  it('takes a colour back when the core does not keep it', async () => {
    kern(async () => []);
    vi.spyOn(api, 'kalenderFarbeSetzen').mockRejectedValue('Schreibschutz.');
    render(<Kalenderansicht abgleichStand={0} />);
    await screen.findByTestId('kalenderleer');
    const kasten = () => zeile('Anna').querySelector<HTMLElement>('.kasten')!.style.background;
    const vorher = kasten();
    fireEvent.contextMenu(zeile('Anna'), { clientX: 40, clientY: 300 });
    const menue = screen.getByRole('menu', { name: ANNA });
    fireEvent.click(within(menue).getByRole('menuitemradio', { name: '#d96a6a' }));
    expect(screen.queryByRole('menu')).toBeNull();
    await waitFor(() => expect(screen.getByRole('alert').textContent).toContain('Anna Berger: Die Farbe liess sich nicht merken: Schreibschutz.'));
    expect(kasten()).toBe(vorher);
  });

  it('fetches the whole series and says so when its master is gone; the occurrence still opens', async () => {
    const vorkommen = termin('s1-3', 'Jour fixe', new Date(2024, 2, 11, 9), 30, { serie: true, serienMaster: 's1' });
    kern(async () => [vorkommen]);
    let reihe!: (t: unknown) => void;
    const holen = vi.spyOn(api, 'terminHolen')
      .mockResolvedValueOnce({ ...vorkommen, id: 's1', serienMaster: null, wiederholung: 'FREQ=WEEKLY;BYDAY=MO' })
      .mockReturnValueOnce(new Promise((r) => { reihe = r; }))
      .mockResolvedValue(null);
    render(<Kalenderansicht abgleichStand={0} />);
    await waitFor(() => expect(chip('Jour fixe').getAttribute('data-tip')).toContain('↻ Wöchentlich, Montag'));
    fireEvent.doubleClick(chip('Jour fixe'));
    const wahl = screen.getByRole('alertdialog', { name: '„Jour fixe" gehört zu einer Reihe' });
    expect(wahl.textContent).toContain('Montag, 11. März, 09:00 – 09:30');
    fireEvent.click(within(wahl).getByRole('button', { name: /Die ganze Reihe/ }));
    const holt = within(wahl).getByRole('button', { name: /Reihe wird geholt …/ });
    expect(holt).toHaveProperty('disabled', true);
    expect(within(wahl).getByRole('button', { name: 'Abbrechen' })).toHaveProperty('disabled', true);
    await act(async () => reihe(null));
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(screen.getByTestId('kalendernotiz').textContent).toContain('Die Reihe zu „Jour fixe" gibt es beim Anbieter nicht mehr. Der einzelne Termin lässt sich weiter öffnen.');
    expect(holen).toHaveBeenLastCalledWith('s1', ANNA);
    fireEvent.doubleClick(chip('Jour fixe'));
    fireEvent.click(screen.getByRole('button', { name: /Nur dieser Termin/ }));
    expect(screen.getByRole('dialog', { name: 'Termin bearbeiten' })).toBeTruthy();
  });

  it('moves an event to another day at the same clock time and names who gets an update', async () => {
    const planung = termin('a1', 'Planung', new Date(2024, 2, 28, 9, 30), 90, { teilnehmer: ['a@x.de', 'b@x.de', 'c@x.de'], ort: 'Raum 2' });
    vi.setSystemTime(new Date(2024, 2, 20, 10));
    kern(async () => [planung]);
    const speichern = vi.spyOn(api, 'terminSpeichern').mockResolvedValue(undefined);
    render(<Kalenderansicht abgleichStand={0} />);
    await waitFor(() => expect(chip('Planung')).toBeTruthy());
    const ziehen = (ziel: HTMLElement) => {
      fireEvent.dragStart(chip('Planung'), { dataTransfer: { setData: vi.fn(), effectAllowed: '' } });
      fireEvent.dragOver(ziel, { dataTransfer: { dropEffect: '' } });
      fireEvent.drop(ziel, { dataTransfer: {} });
    };
    // the day it came from: nothing
    ziehen(zelle(28));
    expect(speichern).not.toHaveBeenCalled();
    // Sunday 31 March: summer time starts that night
    ziehen(zelle(31));
    await waitFor(() => expect(screen.getByTestId('kalendernotiz').textContent).toBe('„Planung" liegt jetzt auf So., 31. März, 09:30. Die 3 Eingeladenen bekommen eine Aktualisierung.'));
    const beginn = new Date(2024, 2, 31, 9, 30).getTime();
    expect(speichern).toHaveBeenCalledWith('a1', 'Planung', beginn, beginn + 90 * 60_000, false, 'Raum 2', undefined, undefined, undefined, ANNA);
    speichern.mockRejectedValueOnce('Keine Verbindung.');
    ziehen(zelle(29));
    await waitFor(() => expect(screen.getByTestId('kalendernotiz').textContent).toContain('„Planung" liess sich nicht verschieben. Keine Verbindung.'));
    fireEvent.click(screen.getByRole('button', { name: 'Verstanden' }));
    expect(screen.queryByTestId('kalendernotiz')).toBeNull();
  });

  it('names the week and, in sample mode, why the month is empty', async () => {
    live.wert = false;
    kern(async () => []);
    render(<Kalenderansicht abgleichStand={0} />);
    expect((await screen.findByTestId('kalenderleer')).textContent).toBe('Kein Termin im März 2024. Fenra Kelvo läuft gerade ohne seinen Kern (Attrappen-Betrieb). Termine gibt es nur in der Fenra Kelvo-Hülle.');
    fireEvent.click(screen.getByRole('button', { name: 'Woche' }));
    expect(screen.getByTestId('kalendertitel').textContent).toBe('KW 11 · 11.–17. März 2024');
    expect(screen.getByTestId('kalenderleer').textContent).toContain('Kein Termin in KW 11 · 11.–17. März 2024. ');
  });
});
