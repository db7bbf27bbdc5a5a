import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api } from '../api/client';
import { listeBereinigen, schluesselGiltFuer, schnellste, zeitraumBeginn, type Variante } from './assistent';
import { Modellblock, Rechenblock, Verbrauchsblock } from './Assistenzeinstellungen';
import type { SeitenProps } from './typen';

const variante = (name: string, dauerMs: number, mehr: Partial<Variante> = {}): Variante =>
  ({ name, denken: false, dauerMs, eingabeToken: 10, ausgabeToken: 5, ...mehr });

describe('rules', () => {
  it('starts the usage periods from local midnight, a week, thirty days or the beginning', () => {
    const jetzt = new Date(2026, 4, 20, 15, 30);
    expect(zeitraumBeginn('monat', jetzt)).toBe(new Date(2026, 4, 1, 0, 0).getTime());
    expect(zeitraumBeginn('woche', jetzt)).toBe(jetzt.getTime() - 7 * 86_400_000);
    expect(zeitraumBeginn('dreissig', jetzt)).toBe(jetzt.getTime() - 30 * 86_400_000);
    expect(zeitraumBeginn('immer', jetzt)).toBe(0);
  });

  it('names the fastest variant that worked, the first on a tie, none when all failed', () => {
    const faelle: [Variante[], number][] = [
      [[variante('a', 900), variante('b', 300), variante('c', 300)], 1],
      [[variante('a', 100, { fehler: 'kaputt' }), variante('b', 400)], 1],
      [[variante('a', 100, { fehler: 'x' }), variante('b', 50, { fehler: 'y' })], -1],
      [[], -1],
    ];
    for (const [liste, erwartet] of faelle) expect(schnellste(liste)).toBe(erwartet);
  });

  it('promises the stored key only for the stored endpoint origin', () => {
    const faelle: [string, string, boolean][] = [
      ['https://llm.intern/v1', 'https://llm.intern/v2', true],
      ['https://llm.intern/v1', 'https://LLM.intern:443/v1', true],
      ['https://llm.intern/v1', 'http://llm.intern/v1', false],
      ['https://llm.intern/v1', 'https://andere.intern/v1', false],
      ['https://llm.intern/v1', '', false],
      ['', '', false],
      ['ftp://llm.intern', 'ftp://llm.intern', false],
    ];
    for (const [alt, neu, erwartet] of faelle) expect(schluesselGiltFuer(alt, neu), `${alt} → ${neu}`).toBe(erwartet);
  });

  it('cleans the skip list line by line', () => {
    expect(listeBereinigen('  a@b.de \n\n   \n@x.de\r\n')).toEqual(['a@b.de', '@x.de']);
    expect(listeBereinigen(' \n \n')).toEqual([]);
  });
});

const props = (mehr: Partial<SeitenProps> = {}) => ({ onKontoWechsel: () => {}, konten: [], ...mehr }) as unknown as SeitenProps;

const STAND = { url: 'https://llm.intern/v1', modell: 'qwen3-32b', hatSchluessel: true, bereit: true, denken: false, einbettModell: '', einbettBreite: 0, einbettRueckstand: 0 };

beforeEach(() => {
  vi.spyOn(api, 'modellLesen').mockResolvedValue(STAND);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('model block', () => {
  it('keeps the fields closed until the stored setting has answered, also when it fails', async () => {
    for (const scheitert of [false, true]) {
      let antworten: (gut: boolean) => void = () => {};
      vi.spyOn(api, 'modellLesen').mockReturnValue(new Promise((gut, schlecht) => {
        antworten = (g) => (g ? gut(STAND) : schlecht(new Error('Kern: belegt')));
      }));
      render(<Modellblock {...props()} />);
      const endpunkt = screen.getByLabelText('Endpunkt') as HTMLInputElement;
      screen.getByText('Wird gelesen …');
      expect(endpunkt.disabled).toBe(true);
      expect((screen.getByRole('button', { name: 'Einrichten' }) as HTMLButtonElement).disabled).toBe(true);
      antworten(!scheitert);
      await waitFor(() => expect(endpunkt.disabled).toBe(false));
      expect(endpunkt.value).toBe(scheitert ? '' : STAND.url);
      expect((screen.getByLabelText('Modell') as HTMLInputElement).value).toBe(scheitert ? '' : STAND.modell);
      screen.getByText(scheitert ? 'Noch nicht eingerichtet' : 'Angeschlossen');
      cleanup();
    }
  });

  it('shows the key placeholder only while the endpoint keeps the stored origin', async () => {
    render(<Modellblock {...props()} />);
    const feld = await screen.findByLabelText('Schlüssel');
    await screen.findByText('Angeschlossen');
    expect(feld.getAttribute('placeholder')).toBe('•••••••• — hinterlegt, zum Ändern neu eingeben');
    fireEvent.change(screen.getByLabelText('Endpunkt'), { target: { value: 'https://anderswo.intern/v1' } });
    expect(feld.getAttribute('placeholder')).toBe('falls der Endpunkt einen verlangt');
  });

  it('a blank endpoint switches the assistant off, reloads and tells the frame', async () => {
    const setzen = vi.spyOn(api, 'modellSetzen').mockResolvedValue(null);
    const wechsel = vi.fn();
    render(<Modellblock {...props({ onKontoWechsel: wechsel })} />);
    await screen.findByText('Angeschlossen');
    fireEvent.change(screen.getByLabelText('Endpunkt'), { target: { value: '  ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Einrichten' }));
    await screen.findByText('Der Assistent ist abgeschaltet.');
    expect(setzen).toHaveBeenCalledWith('  ', 'qwen3-32b', null);
    expect(wechsel).toHaveBeenCalledTimes(1);
    expect(api.modellLesen).toHaveBeenCalledTimes(2);
  });

  it('marks no variant fastest when every one failed, and the one in use otherwise', async () => {
    vi.spyOn(api, 'modellVergleichen').mockResolvedValueOnce([
      variante('Ohne Denken', 100, { fehler: 'Zeitüberschreitung\nDetails' }),
      variante('Mit Denken', 50, { denken: true, fehler: 'Abgelehnt' }),
    ]).mockResolvedValueOnce([variante('Ohne Denken', 1234, { probe: 'ok' }), variante('Mit Denken', 800, { denken: true })]);
    render(<Modellblock {...props()} />);
    await screen.findByText('Angeschlossen');
    fireEvent.click(screen.getByRole('button', { name: 'Vergleich starten' }));
    const liste = await screen.findByRole('list', { name: 'Varianten' });
    expect(liste.textContent).not.toContain('schnellste');
    expect(within(liste).getByText('Zeitüberschreitung')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Noch einmal messen' }));
    await screen.findByText('Mit Denken · schnellste');
    expect(screen.getByText('1,2 s · 10 ein · 5 aus · ok')).toBeTruthy();
    expect(screen.getByText('in Gebrauch')).toBeTruthy();
    expect(screen.getAllByRole('button', { name: 'Diese nehmen' })).toHaveLength(1);
  });
});

describe('what the assistant works on', () => {
  beforeEach(() => {
    vi.spyOn(api, 'kiAutomatisch').mockResolvedValue(true);
    vi.spyOn(api, 'kiLaenge').mockResolvedValue('mittel');
    vi.spyOn(api, 'kiGesperrt').mockResolvedValue([]);
  });

  it('a click on the own level returns the mailbox to following the general setting', async () => {
    const umfaenge = vi.spyOn(api, 'kiUmfaenge')
      .mockResolvedValueOnce([{ konto: 'a@x.de', wirksam: 'voll', eigen: true }])
      .mockResolvedValueOnce([{ konto: 'a@x.de', wirksam: 'voll', eigen: false }]);
    let gespeichert: (wert: null) => void = () => {};
    const setzen = vi.spyOn(api, 'kiUmfangSetzen')
      .mockReturnValueOnce(new Promise((gut) => { gespeichert = gut; }))
      .mockResolvedValue(null);
    render(<Rechenblock />);
    const gruppe = await screen.findByRole('group', { name: 'Umfang für a@x.de' });
    expect(screen.queryByText('folgt oben')).toBeNull();
    const voll = within(gruppe).getByRole('button', { name: 'Voll' }) as HTMLButtonElement;
    fireEvent.click(voll);
    // A second click before the list is read again would act on the old row.
    expect(voll.disabled).toBe(true);
    fireEvent.click(voll);
    expect(setzen).toHaveBeenCalledTimes(1);
    gespeichert(null);
    await screen.findByText('folgt oben');
    await waitFor(() => expect(voll.disabled).toBe(false));
    expect(setzen).toHaveBeenCalledWith('a@x.de', null);
    fireEvent.click(within(gruppe).getByRole('button', { name: 'Aus' }));
    await waitFor(() => expect(setzen).toHaveBeenLastCalledWith('a@x.de', 'aus'));
    expect(umfaenge).toHaveBeenCalledTimes(3);
  });

  it('a length that fails to save returns to the previous choice', async () => {
    vi.spyOn(api, 'kiUmfaenge').mockResolvedValue([]);
    vi.spyOn(api, 'kiLaengeSetzen').mockRejectedValue(new Error('Speicher: voll'));
    render(<Rechenblock />);
    const kurz = screen.getByRole('radio', { name: /Kurz/ }) as HTMLInputElement;
    // Closed until the stored length has arrived.
    expect(kurz.disabled).toBe(true);
    await waitFor(() => expect(kurz.disabled).toBe(false));
    fireEvent.click(kurz);
    await screen.findByText('Die Länge liess sich nicht speichern. Speicher: voll');
    expect(kurz.checked).toBe(false);
    expect((screen.getByRole('radio', { name: /Mittel/ }) as HTMLInputElement).checked).toBe(true);
  });

  it('a list of blank lines stores an empty list', async () => {
    vi.spyOn(api, 'kiUmfaenge').mockResolvedValue([]);
    const setzen = vi.spyOn(api, 'kiGesperrtSetzen').mockResolvedValue(null);
    render(<Rechenblock />);
    const feld = screen.getByRole('textbox', { name: 'Diese Absender übergeht der Assistent' }) as HTMLTextAreaElement;
    const knopf = screen.getByRole('button', { name: 'Liste merken' }) as HTMLButtonElement;
    expect(knopf.disabled).toBe(true);
    expect(feld.disabled).toBe(true);
    await waitFor(() => expect(feld.disabled).toBe(false));
    fireEvent.change(feld, { target: { value: '  \n\n ' } });
    fireEvent.click(knopf);
    await screen.findByText('Die Liste ist leer.');
    expect(setzen).toHaveBeenCalledWith([]);
    expect(feld.value).toBe('');
    fireEvent.change(feld, { target: { value: ' Max@Beispiel.DE \n@x.de' } });
    fireEvent.click(knopf);
    await screen.findByText('2 Einträge gemerkt.');
    expect(setzen).toHaveBeenLastCalledWith(['Max@Beispiel.DE', '@x.de']);
  });
});

describe('usage', () => {
  it('shows dashes while loading, then the figures or the empty period', async () => {
    const verbrauch = vi.spyOn(api, 'verbrauch')
      .mockResolvedValueOnce({ eingabeToken: 12000, ausgabeToken: 345, aufrufe: 3, zeilen: [{ konto: 'a@x.de', anlass: 'entwuerfe', aufrufe: 3, eingabeToken: 12000, ausgabeToken: 345 }] })
      .mockResolvedValueOnce({ eingabeToken: 0, ausgabeToken: 0, aufrufe: 0, zeilen: [] });
    render(<Verbrauchsblock />);
    expect(screen.getAllByText('–')).toHaveLength(4);
    await screen.findByText('12.000');
    expect(screen.getAllByText('12.345')).toHaveLength(2);
    expect(screen.getByText('Antwortentwürfe')).toBeTruthy();
    expect(screen.getByText('3×')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Seit jeher' }));
    await screen.findByText('In diesem Zeitraum hat der Assistent nichts gerechnet.');
    expect(verbrauch).toHaveBeenLastCalledWith(0);
  });
});
