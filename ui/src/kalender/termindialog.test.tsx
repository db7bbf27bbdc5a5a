import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api } from '../api/client';
import { Termindialog, type TermindialogProps } from './Termindialog';
import { zoneSetzen, zoneZurueck } from './testzone';
import type { TerminDto } from './typen';

// A loaded machine renders slowly; the answers still come.

const KONTO = 'anna@beispiel.de';

function termin(mehr: Partial<TerminDto> = {}): TerminDto {
  return { konto: KONTO, id: 't1', titel: 'Planung', beginnMs: new Date(2024, 2, 11, 9).getTime(), endeMs: new Date(2024, 2, 11, 10).getTime(), ganztaegig: false, ort: 'Raum 1', nachricht: 'Agenda', teilnehmer: [], ...mehr };
}

function oeffnen(p: Partial<TermindialogProps> = {}) {
  const props: TermindialogProps = {
    termin: null, tag: new Date(2024, 2, 10, 14).getTime(), art: 'termin', konto: KONTO, kalendername: 'Anna Berger',
    onSchliessen: vi.fn(), onGespeichert: vi.fn(), ...p,
  };
  render(<Termindialog {...props} />);
  return props;
}

const feld = (name: string) => screen.getByLabelText(name) as HTMLInputElement;
const tippen = (name: string, wert: string) => fireEvent.change(feld(name), { target: { value: wert } });
const speichern = () => fireEvent.click(screen.getByRole('button', { name: 'Speichern' }));

beforeEach(() => {
  zoneSetzen('Europe/Berlin');
  localStorage.clear();
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  zoneZurueck();
});

describe('Termindialog', { timeout: 30_000 }, () => {
  it('sends a new all-day series with invitations and UNTIL as a date', async () => {
    const senden = vi.spyOn(api, 'terminSpeichern').mockResolvedValue(undefined);
    const p = oeffnen({ art: 'serie' });
    expect(screen.getByRole('dialog', { name: 'Neuer Serientermin' })).toBeTruthy();
    expect(document.activeElement).toBe(feld('Titel'));
    tippen('Titel', '  Urlaub ');
    fireEvent.click(screen.getByRole('switch'));
    tippen('Beginn Datum', '10.03.2024');
    tippen('Letzter Tag', '10.03.2024');
    tippen('Teilnehmende', 'a@x.de; b@x.de,');
    expect(screen.getByText('2 Eingeladene — beim Speichern geht eine Einladung hinaus.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Endet am …' }));
    tippen('Endet am', '31.12.2024');
    // A German sentence; the rule itself is what is saved.
    expect(screen.getByTestId('regel').textContent).toBe('Wöchentlich, bis 31. Dezember 2024');
    expect(screen.getByTestId('regel').getAttribute('data-regel')).toBe('FREQ=WEEKLY;UNTIL=20241231');
    speichern();
    await waitFor(() => expect(p.onSchliessen).toHaveBeenCalled());
    expect(senden).toHaveBeenCalledWith(undefined, 'Urlaub', 1710028800000, 1710115200000, true, undefined, '', ['a@x.de', 'b@x.de'], 'FREQ=WEEKLY;UNTIL=20241231', KONTO);
    expect(p.onGespeichert).toHaveBeenCalled();
  });

  it('keeps the days of an all-day event stored at local midnights when only the title changes', async () => {
    const senden = vi.spyOn(api, 'terminSpeichern').mockResolvedValue(undefined);
    oeffnen({ termin: termin({ ganztaegig: true, beginnMs: 1710025200000, endeMs: 1710111600000, teilnehmer: ['x@y.de'] }) });
    expect([feld('Beginn Datum').value, feld('Letzter Tag').value]).toEqual(['10.03.2024', '10.03.2024']);
    expect(screen.getByText('Der genannte Tag gehört noch dazu. Ein einzelner Tag hat hier zweimal dasselbe Datum.')).toBeTruthy();
    tippen('Titel', 'Urlaub');
    speichern();
    await waitFor(() => expect(senden).toHaveBeenCalled());
    // existing event: no participants, no rule, the place and description as shown
    expect(senden.mock.calls[0]).toEqual(['t1', 'Urlaub', 1710028800000, 1710115200000, true, 'Raum 1', 'Agenda', undefined, undefined, KONTO]);
  });

  // A greyed "Speichern" is never dead: the failing check's text stands beside it at once.
  it.each([
    ['Beginn Datum', '', 'Bitte Datum und Uhrzeit vollständig eintragen.'],
    ['Ende Uhrzeit', '08:00', 'Der Termin endet vor seinem Beginn.'],
    ['Beginn Uhrzeit', '11:00', 'Der Termin endet vor seinem Beginn.'],
    ['Titel', '   ', 'Ein Termin braucht einen Titel.'],
  ])('refuses %s = %j with its text while disabled and sends nothing', (name, wert, text) => {
    const senden = vi.spyOn(api, 'terminSpeichern');
    oeffnen({ termin: termin({ serie: true, serienMaster: 's1' }) });
    tippen(name, wert);
    expect(screen.getByRole('button', { name: 'Speichern' })).toHaveProperty('disabled', true);
    expect(screen.getByRole('alert').textContent).toContain(text);
    fireEvent.keyDown(feld('Ort'), { key: 'Enter' });
    expect(screen.getAllByRole('alert')).toHaveLength(1);
    expect(senden).not.toHaveBeenCalled();
    // mended, the text goes and saving is open again
    tippen(name, name === 'Titel' ? 'Planung' : name === 'Beginn Datum' ? '11.03.2024' : name === 'Ende Uhrzeit' ? '10:00' : '09:00');
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getByRole('button', { name: 'Speichern' })).toHaveProperty('disabled', false);
  });

  it('leaves a new event’s empty title unsaid until a save is tried', () => {
    oeffnen();
    expect(screen.queryByRole('alert')).toBeNull();
    fireEvent.keyDown(feld('Titel'), { key: 'Enter' });
    expect(screen.getByRole('alert').textContent).toContain('Ein Termin braucht einen Titel.');
    tippen('Titel', 'Planung');
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('shows an unreadable all-day date', () => {
    oeffnen();
    fireEvent.click(screen.getByRole('switch'));
    tippen('Letzter Tag', '');
    fireEvent.keyDown(feld('Titel'), { key: 'Enter' });
    expect(screen.getByRole('alert').textContent).toContain('Bitte ein gültiges Datum eintragen.');
  });

  it('reads and shows dates and times in German forms whatever the browser speaks', async () => {
    vi.spyOn(navigator, 'language', 'get').mockReturnValue('en-US');
    const senden = vi.spyOn(api, 'terminSpeichern').mockResolvedValue(undefined);
    oeffnen({ termin: termin() });
    // Text fields, not the browser's own date and time inputs that follow its language.
    expect(['Beginn Datum', 'Beginn Uhrzeit', 'Ende Datum', 'Ende Uhrzeit'].map((n) => [feld(n).type, feld(n).value, feld(n).placeholder])).toEqual([
      ['text', '11.03.2024', 'TT.MM.JJJJ'], ['text', '09:00', 'HH:MM'], ['text', '11.03.2024', 'TT.MM.JJJJ'], ['text', '10:00', 'HH:MM'],
    ]);
    // The English form is refused with a German text naming the form; the field is marked.
    tippen('Beginn Datum', '03/12/2024');
    expect(feld('Beginn Datum').getAttribute('aria-invalid')).toBe('true');
    fireEvent.keyDown(feld('Titel'), { key: 'Enter' });
    expect(screen.getByRole('alert').textContent).toContain('„03/12/2024“ ist kein gültiges Datum. Bitte als TT.MM.JJJJ eintragen, etwa 24.12.2025.');
    tippen('Beginn Uhrzeit', '2:30 PM');
    tippen('Beginn Datum', '12.3.2024');
    fireEvent.keyDown(feld('Titel'), { key: 'Enter' });
    expect(screen.getByRole('alert').textContent).toContain('„2:30 PM“ ist keine gültige Uhrzeit. Bitte als HH:MM eintragen, etwa 09:30.');
    // Short forms are read and written out in full on leaving the field.
    tippen('Beginn Uhrzeit', '9:15');
    fireEvent.blur(feld('Beginn Uhrzeit'));
    fireEvent.blur(feld('Beginn Datum'));
    expect([feld('Beginn Datum').value, feld('Beginn Uhrzeit').value]).toEqual(['12.03.2024', '09:15']);
    tippen('Ende Datum', '12.03.2024');
    speichern();
    await waitFor(() => expect(senden).toHaveBeenCalled());
    expect(senden.mock.calls[0].slice(2, 5)).toEqual([new Date(2024, 2, 12, 9, 15).getTime(), new Date(2024, 2, 12, 10).getTime(), false]);
  });

  it('refuses a series end date it cannot read instead of dropping it from the rule', () => {
    const senden = vi.spyOn(api, 'terminSpeichern');
    oeffnen({ art: 'serie' });
    tippen('Titel', 'Jour fixe');
    fireEvent.click(screen.getByRole('button', { name: 'Endet am …' }));
    expect(feld('Endet am').placeholder).toBe('TT.MM.JJJJ');
    tippen('Endet am', '31.06.2024');
    expect(screen.getByRole('button', { name: 'Speichern' })).toHaveProperty('disabled', true);
    fireEvent.keyDown(feld('Endet am'), { key: 'Enter' });
    expect(screen.getByRole('alert').textContent).toContain('„31.06.2024“ ist kein gültiges Datum. Bitte als TT.MM.JJJJ eintragen, etwa 24.12.2025.');
    tippen('Endet am', '30.6.2024');
    expect(screen.getByTestId('regel').getAttribute('data-regel')).toBe('FREQ=WEEKLY;UNTIL=20240630T235959Z');
    expect(screen.getByRole('button', { name: 'Speichern' })).toHaveProperty('disabled', false);
    expect(senden).not.toHaveBeenCalled();
  });

  it('keeps what was typed when the core refuses', async () => {
    vi.spyOn(api, 'terminSpeichern').mockRejectedValue('Der Server lehnt ab.');
    const p = oeffnen();
    tippen('Titel', 'Mein Termin');
    tippen('Ort', 'Keller');
    speichern();
    await screen.findByText('Der Termin liess sich nicht speichern. Der Server lehnt ab.', { exact: false });
    expect([feld('Titel').value, feld('Ort').value]).toEqual(['Mein Termin', 'Keller']);
    expect(p.onSchliessen).not.toHaveBeenCalled();
    expect(screen.getByRole('button', { name: 'Speichern' })).toHaveProperty('disabled', false);
  });

  it('fetches the description the list left out, and keeps the stored one when that fails', async () => {
    let antworten!: (t: unknown) => void;
    vi.spyOn(api, 'terminHolen').mockReturnValueOnce(new Promise((r) => { antworten = r; }));
    oeffnen({ termin: termin({ nachricht: null }) });
    const text = screen.getByLabelText('Nachricht') as HTMLTextAreaElement;
    expect(text.disabled).toBe(true);
    expect(text.placeholder).toBe('');
    expect(screen.getByRole('status').textContent).toContain('Wird geholt — der Kalender trägt sie nicht mit, dafür wäre sie zu gross.');
    expect(screen.getByRole('button', { name: 'Speichern' })).toHaveProperty('disabled', true);
    await act(async () => antworten(termin({ nachricht: 'Lange Einwahldaten' })));
    expect(text.value).toBe('Lange Einwahldaten');
    expect(text.disabled).toBe(false);
    cleanup();

    vi.spyOn(api, 'terminHolen').mockRejectedValueOnce('weg');
    const senden = vi.spyOn(api, 'terminSpeichern').mockResolvedValue(undefined);
    oeffnen({ termin: termin({ nachricht: null }) });
    await waitFor(() => expect(screen.queryByRole('status')).toBeNull());
    expect((screen.getByLabelText('Nachricht') as HTMLTextAreaElement).disabled).toBe(true);
    speichern();
    await waitFor(() => expect(senden).toHaveBeenCalled());
    expect(senden.mock.calls[0][6]).toBeUndefined();
  });

  it('leaves a rule it cannot write as it is', async () => {
    const senden = vi.spyOn(api, 'terminSpeichern').mockResolvedValue(undefined);
    oeffnen({ termin: termin({ serie: true, wiederholung: 'FREQ=MONTHLY;BYDAY=3FR' }) });
    expect(screen.getByRole('dialog', { name: 'Reihe bearbeiten' })).toBeTruthy();
    expect(screen.getByText('bleibt unverändert')).toBeTruthy();
    expect(screen.queryByRole('group', { name: 'Wiederholung' })).toBeNull();
    speichern();
    await waitFor(() => expect(senden).toHaveBeenCalled());
    expect(senden.mock.calls[0][8]).toBeUndefined();
  });

  it('asks before deleting with the focus on cancel, and reports a failure', async () => {
    vi.spyOn(api, 'terminEntfernen').mockRejectedValue('Keine Verbindung.');
    const p = oeffnen({ termin: termin({ teilnehmer: ['a@x.de'], serie: true, serienMaster: 'm1' }) });
    expect(screen.getByText('Gehört zu einer Wiederholung.', { exact: false })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Löschen' }));
    const frage = screen.getByRole('alertdialog', { name: '„Planung“ löschen?' });
    expect(frage.textContent).toContain('Der Termin geht in den Papierkorb des Postfachs — und alle Eingeladenen bekommen eine Absage.');
    expect(frage.textContent).toContain('Dies ist ein Termin aus einer Reihe. Gelöscht wird, was hier offen steht.');
    expect(document.activeElement?.textContent).toBe('Abbrechen');
    expect(frage.contains(document.activeElement)).toBe(true);
    // Escape answers the question, not the dialog behind it.
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(p.onSchliessen).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'Löschen' }));
    fireEvent.click(screen.getAllByRole('button', { name: 'Löschen' }).at(-1)!);
    await screen.findByText('Der Termin liess sich nicht löschen. Keine Verbindung.', { exact: false });
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });

  it('focuses the participants of a new meeting and closes on Escape without saving', () => {
    const senden = vi.spyOn(api, 'terminSpeichern');
    const p = oeffnen({ art: 'besprechung' });
    expect(document.activeElement).toBe(feld('Teilnehmende'));
    expect(screen.getByText('Leer: ein Eintrag im eigenen Kalender, ohne Einladung.')).toBeTruthy();
    fireEvent.keyDown(feld('Teilnehmende'), { key: 'Escape' });
    expect(p.onSchliessen).toHaveBeenCalled();
    expect(senden).not.toHaveBeenCalled();
  });
});
