import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { api } from '../api/client';
import { Pruefkreisblock } from './Pruefkreis';
import { ergebnisZeile, fall, kiBeschreibung, laufZeile, pruefenMoeglich, type Pruefstand } from './pruefkreis';

const STAND = (mehr: Partial<Pruefstand> = {}): Pruefstand => ({
  settings: { enabled: false, autoAdopt: false, dailyCalls: 8, dailyTokens: 200000, intervalHours: 24 },
  usage: { calls: 3 }, caseCount: 11, activeProfile: 4, suiteVersion: 2, canRollback: false, lessons: ['memory'], error: null,
  runs: [], incidents: [{ category: 'loop', count: 2 }, { category: 'neu', count: 1 }], ...mehr,
});

describe('rules', () => {
  it('labels case ids by category, the control case by its "-1"', () => {
    const faelle: [string, string, boolean][] = [
      ['calendar-1', 'Kalenderzeiten', true],
      ['calendar-2', 'Kalenderzeiten', false],
      ['mail_preparation-12', 'Vorbereitung einer Mailaktion', false],
      ['unbekannt-1', 'unbekannt', true],
      ['loop', 'Wiederholungsschleifen', false],
    ];
    for (const [id, kategorie, kontrolle] of faelle) expect(fall(id), id).toEqual({ kategorie, kontrolle });
    expect(ergebnisZeile({ passed: true, variant: 'baseline', caseId: 'memory-1', detail: 'ok' }))
      .toBe('Bestanden · Ausgangsstand · Widersprüchliche Erinnerungen (Kontrollfall): ok');
    expect(ergebnisZeile({ passed: false, variant: 'candidate', caseId: 'memory-2', detail: 'falsch' }))
      .toBe('Nicht bestanden · Variante · Widersprüchliche Erinnerungen: falsch');
  });

  it('writes a run with its results against twice the cases', () => {
    const lauf = { id: 5, status: 'running', results: [{ passed: true, variant: 'baseline', caseId: 'loop-1' }] };
    expect(laufZeile(lauf, 11)).toBe('Prüflauf 5: Prüfung läuft · 1/22');
    expect(laufZeile({ ...lauf, status: 'seltsam', results: [] }, 1)).toBe('Prüflauf 5: seltsam · 0/2');
  });

  it('starts a run only with stored settings on and the newest run not running', () => {
    const an = { ...STAND().settings, enabled: true };
    const faelle: [Partial<Pruefstand>, boolean][] = [
      [{}, false],
      [{ settings: an }, true],
      [{ settings: an, runs: [{ id: 9, status: 'running' }, { id: 8, status: 'adopted' }] }, false],
      [{ settings: an, runs: [{ id: 8, status: 'running' }, { id: 9, status: 'rejected' }] }, true],
    ];
    for (const [teil, moeglich] of faelle) expect(pruefenMoeglich(STAND(teil))).toBe(moeglich);
  });
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('Prüfkreislauf und Erfahrungswissen', () => {
  it('keeps "Jetzt prüfen" closed while the newest run runs, also with the box ticked but unsaved', async () => {
    vi.spyOn(api, 'agentEvaluationStatus').mockResolvedValue(STAND({
      runs: [{ id: 3, status: 'running', model: 'qwen3', createdAt: 0, baselineId: 2, results: [{ passed: true, variant: 'baseline', caseId: 'calendar-1', detail: 'ok' }] }],
    }));
    render(<Pruefkreisblock />);
    await screen.findByText('Prüflauf 3: Prüfung läuft · 1/22');
    screen.getByText('Bestanden · Ausgangsstand · Kalenderzeiten (Kontrollfall): ok');
    screen.getByText('Widersprüchliche Erinnerungen');
    screen.getByText('Wiederholungsschleifen: 2');
    screen.getByText('neu: 1');
    fireEvent.click(screen.getByRole('checkbox', { name: 'Regelmäßig im Leerlauf prüfen' }));
    expect((screen.getByRole('button', { name: 'Jetzt prüfen' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('polls every 5,000 ms and leaves the edited settings alone', async () => {
    vi.useFakeTimers();
    const status = vi.spyOn(api, 'agentEvaluationStatus').mockResolvedValue(STAND());
    render(<Pruefkreisblock />);
    await act(async () => {});
    expect(status).toHaveBeenCalledTimes(1);
    const aufrufe = screen.getByLabelText('KI-Aufrufe pro Tag') as HTMLInputElement;
    fireEvent.change(aufrufe, { target: { value: '20' } });
    await act(async () => vi.advanceTimersByTime(4999));
    expect(status).toHaveBeenCalledTimes(1);
    await act(async () => vi.advanceTimersByTime(1));
    expect(status).toHaveBeenCalledTimes(2);
    expect(aufrufe.value).toBe('20');
    screen.getByText(/^Heute 3 von 20 Prüfaufrufen\..*benötigt 22 Aufrufe/);
  });

  it('saves, starts and rolls back with the active profile', async () => {
    const an = STAND({ settings: { ...STAND().settings, enabled: true }, canRollback: true });
    vi.spyOn(api, 'agentEvaluationStatus').mockResolvedValue(an);
    const konfig = vi.spyOn(api, 'agentEvaluationConfigure').mockResolvedValue(null);
    const steuern = vi.spyOn(api, 'agentEvaluationControl').mockResolvedValue(null);
    render(<Pruefkreisblock />);
    // The button stands before the settings arrive, but stays disabled until then.
    const speichern = await screen.findByRole<HTMLButtonElement>('button', { name: 'Einstellungen speichern' });
    await vi.waitFor(() => expect(speichern.disabled).toBe(false));
    fireEvent.click(speichern);
    await screen.findByText('Einstellungen gespeichert.');
    expect(konfig).toHaveBeenCalledWith(an.settings);
    fireEvent.click(screen.getByRole('button', { name: 'Jetzt prüfen' }));
    await screen.findByText('Prüfung vorgemerkt. Sie startet im Leerlauf innerhalb des Tagesbudgets.');
    expect(steuern).toHaveBeenLastCalledWith('run', 4);
    fireEvent.click(screen.getByRole('button', { name: 'Erfahrungsstand zurücknehmen' }));
    await screen.findByText('Vorheriger Erfahrungsstand wiederhergestellt. Automatische Übernahme ist ausgeschaltet.');
    expect(steuern).toHaveBeenLastCalledWith('rollback', 4);
  });
});

describe('the model the self-check names', () => {
  it.each([
    ['http://127.0.0.1:4000/v1', 'gpt-4o-mini', 'über deine eingerichtete KI (gpt-4o-mini bei 127.0.0.1:4000)'],
    ['https://ki.firma.de/v1', '', 'über deine eingerichtete KI bei ki.firma.de'],
    ['ki-server', 'llama', 'über deine eingerichtete KI (llama bei ki-server)'],
    ['  ', 'llama', 'über die KI, sobald unter „Assistent“ ein Endpunkt eingetragen ist'],
  ])('%s / %s', (url, modell, text) => {
    expect(kiBeschreibung(url, modell)).toBe(text);
  });
});
