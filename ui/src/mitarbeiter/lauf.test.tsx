import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { api } from '../api/client';
import { Laufkarte, Serverbanner, Serverfreigabekarte, Taetigkeitsanzeige } from './Laufkarte';
import {
  abgerufenEinmischen,
  dahinterText,
  ereignisEinmischen,
  gezeigterLauf,
  type Lauf,
  serverfreigabeKopf,
  type Taetigkeit,
  taetigkeitstext,
  Ticker,
} from './lauf';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

const lauf = (teil: Partial<Lauf> = {}): Lauf => ({ run: 'r1', seq: 7, text: '0123456789', approvals: [], ...teil });

describe('Ereignisse eines Laufs', () => {
  it('Deltas: anhängen, Wiederholung ignorieren, Lücke holt', () => {
    const a = ereignisEinmischen(lauf(), { type: 'delta', run: 'r1', seq: 8, base: 10, text: 'AB' });
    expect(a).toMatchObject({ lauf: { text: '0123456789AB', seq: 8 }, holen: false });
    const b = ereignisEinmischen(a.lauf, { type: 'delta', run: 'r1', seq: 8, base: 10, text: 'AB' });
    expect(b).toMatchObject({ lauf: { text: '0123456789AB' }, holen: false });
    const c = ereignisEinmischen(lauf(), { type: 'delta', run: 'r1', seq: 9, base: 12, text: 'x' });
    expect(c.holen).toBe(true);
    expect(ereignisEinmischen(lauf(), { type: 'delta', run: 'r2', seq: 1, base: 0, text: 'x' }).holen).toBe(true);
  });

  it('Stand: ein älterer ändert nichts, unbekannte Freigaben holen', () => {
    const l = lauf();
    expect(ereignisEinmischen(l, { type: 'state', run: 'r1', seq: 5, status: 'running' }).lauf).toBe(l);
    const neu = ereignisEinmischen(l, { type: 'state', run: 'r1', seq: 9, status: 'waiting_approval', approvalIds: ['f1'] });
    expect(neu).toMatchObject({ lauf: { status: 'waiting_approval', text: '0123456789', seq: 9 }, holen: true });
    const bekannt = ereignisEinmischen(lauf({ approvals: [{ id: 'f1', tool: 't' }] }), { type: 'state', run: 'r1', seq: 9, approvalIds: ['f1'] });
    expect(bekannt.holen).toBe(false);
    expect(ereignisEinmischen(l, { type: 'gone' }).weg).toBe(true);
  });

  it('Reset, Abruf und was gezeigt wird', () => {
    expect(ereignisEinmischen(lauf(), { type: 'reset', run: 'r1', seq: 6, text: 'alt' }).lauf!.text).toBe('0123456789');
    expect(ereignisEinmischen(lauf(), { type: 'reset', run: 'r1', seq: 7, text: 'neu' }).lauf!.text).toBe('neu');
    const geholt = lauf({ seq: 5, text: 'kurz', approvals: [{ id: 'f2', tool: 't' }] });
    expect(abgerufenEinmischen(lauf(), geholt)).toMatchObject({ text: '0123456789', seq: 7, approvals: [{ id: 'f2' }] });
    expect(abgerufenEinmischen(lauf(), lauf({ seq: 9, text: 'neuer' }))!.text).toBe('neuer');
    expect(abgerufenEinmischen(lauf(), null)).toBeNull();
    expect(gezeigterLauf(lauf({ seq: 7 }), lauf({ seq: 6, text: 'stand' }))!.text).toBe('0123456789');
    expect(gezeigterLauf(lauf({ seq: 5 }), lauf({ seq: 6, text: 'stand' }))!.text).toBe('stand');
    expect(gezeigterLauf(lauf(), null)).toBeNull();
  });
});

describe('Tätigkeitsticker', () => {
  const eintrag = (seq: number, at: number, text = `Schritt ${seq}`): Taetigkeit => ({ seq, at, phase: 'search', text });

  it('zehn Einträge auf einmal: die letzten drei, je 700 ms', () => {
    const t = new Ticker();
    const spur = Array.from({ length: 10 }, (_, i) => eintrag(i + 1, 1000));
    expect(t.aufnehmen('job-1-4', spur, 1000)).toBe(700);
    expect(t.aktuell?.seq).toBe(8);
    expect(t.weiter(1500)).toBe(200);
    expect(t.weiter(1700)).toBe(700);
    expect(t.aktuell?.seq).toBe(9);
    expect(t.weiter(2400)).toBeNull();
    expect(t.aktuell?.seq).toBe(10);
  });

  it('alte Einträge fallen weg, der letzte nie; ein neuer Schlüssel beginnt neu', () => {
    const t = new Ticker();
    t.aufnehmen('a', [eintrag(1, 0), eintrag(2, 100)], 10_000);
    expect(t.aktuell?.seq).toBe(2);
    expect(t.anzeige([])).toEqual(eintrag(2, 100));
    expect(t.aufnehmen('b', [], 10_000)).toBeNull();
    expect(t.anzeige([])).toBeNull();
    expect(t.anzeige([eintrag(5, 0)])).toEqual(eintrag(5, 0));
  });

  it('Zeile: großer Anfang, laufendes …', () => {
    expect(taetigkeitstext('durchsuche das Postfach …')).toEqual({ text: 'Durchsuche das Postfach', laeuft: true });
    expect(taetigkeitstext('fertig')).toEqual({ text: 'Fertig', laeuft: false });
  });

  it('lokale Arbeit: jeder Eintrag mindestens 700 ms', () => {
    vi.useFakeTimers({ now: 50_000 });
    const spur = [eintrag(1, 50_000, 'lese Mail …'), eintrag(2, 50_000, 'suche Termine'), eintrag(3, 50_000, 'schreibe Antwort')];
    render(<Taetigkeitsanzeige schluessel="job-1-9" spur={spur} />);
    expect(screen.getByRole('status').getAttribute('aria-label')).toBe('Lese Mail');
    expect(screen.getByRole('status').getAttribute('data-running')).toBe('true');
    act(() => { vi.advanceTimersByTime(699); });
    expect(screen.getByRole('status').getAttribute('aria-label')).toBe('Lese Mail');
    act(() => { vi.advanceTimersByTime(1); });
    expect(screen.getByRole('status').getAttribute('aria-label')).toBe('Suche Termine');
    act(() => { vi.advanceTimersByTime(700); });
    expect(screen.getByRole('status').getAttribute('aria-label')).toBe('Schreibe Antwort');
    expect(screen.getByRole('status').getAttribute('data-phase')).toBe('search');
  });
});

describe('Freigaben am Kel-Server', () => {
  it.each([
    ['plugin_exchange_mail_send', undefined, 'E-Mail versenden', 'mail', 'paper-plane-tilt'],
    ['plugin_exchange_mail_reply', undefined, 'Auf E-Mail antworten', 'mail', 'arrow-bend-up-left'],
    ['plugin_exchange_mail_create', undefined, 'Mailentwurf anlegen', 'mail', 'pencil-simple'],
    ['plugin_exchange_calendar_delete', undefined, 'Termin absagen', 'loeschen', 'trash'],
    ['plugin_exchange_tasks_move', 'Eigener Titel', 'Eigener Titel', 'aufgabe', 'folder-open'],
    ['plugin_exchange_calendar_send', undefined, 'Exchange calendar send', 'allgemein', 'shield'],
    ['plugin_', undefined, 'Werkzeug', 'allgemein', 'shield'],
  ])('%s', (tool, title, titel, familie, icon) => {
    expect(serverfreigabeKopf({ id: 1, tool, title })).toMatchObject({ titel, familie, icon });
  });

  it('Karte einer Mail: Zeilen, Hinweis, Knöpfe; ohne Recht der Hinweis auf den Server', () => {
    const entscheiden = vi.fn();
    render(<Serverfreigabekarte canDecide busy={false} onDecide={entscheiden}
      freigabe={{ id: 'f1', tool: 'plugin_exchange_mail_reply', args: { to: ['a@x.de'], item_subject: 'Angebot', subject: 'AW: Angebot', body: 'Danke', access_token: 'geheim' } }} />);
    expect(screen.getByRole('article', { name: 'Freigabe am Kel-Server: Auf E-Mail antworten' })).toBeTruthy();
    expect(screen.getByText('Dein Standardpostfach')).toBeTruthy();
    expect(screen.getByText('Antwort auf')).toBeTruthy();
    expect(screen.getByText('Nach deiner Freigabe geht diese Mail sofort hinaus.')).toBeTruthy();
    expect(screen.queryByText('geheim')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Freigeben und senden' }));
    expect(entscheiden).toHaveBeenCalledWith(true);
    cleanup();
    render(<Serverfreigabekarte canDecide={false} busy={false} onDecide={entscheiden}
      freigabe={{ id: 'f2', tool: 'plugin_exchange_calendar_delete', args: { item_subject: 'Jour fixe', mailbox: 'b@x.de' } }} />);
    expect(screen.getByText('Der Termin „Jour fixe“ wird abgesagt und in den Papierkorb gelegt.')).toBeTruthy();
    expect(screen.getByText('Freigabe am Kel-Server · b@x.de')).toBeTruthy();
    expect(screen.getByText('Eingeladene werden benachrichtigt.')).toBeTruthy();
    expect(screen.getByText('Entscheiden kann das ein Operator oder Administrator des Kel-Servers. Der Auftrag wartet dort.')).toBeTruthy();
  });

  it('Laufkarte: Schlüssel abgelehnt als Alarm, Entscheidung mit Fehler', async () => {
    const entscheiden = vi.spyOn(api, 'kelServerDecide').mockRejectedValue('Kel-Server: abgelehnt.');
    render(<Laufkarte canDecide onDecided={vi.fn()} lauf={lauf({ waiting: 'key', behind: 2, status: 'waiting_approval', approvals: [{ id: 'f1', tool: 'plugin_exchange_notes_create', args: { subject: 'Idee' } }] })} />);
    expect(screen.getAllByRole('alert')[0].textContent).toContain('Der Kel-Server lehnt den Zugang ab.');
    expect(screen.getByText('Deine nächsten 2 Nachrichten warten dahinter. Kel bearbeitet sie erst, wenn diese Freigabe entschieden ist.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Freigeben' }));
    await vi.waitFor(() => expect(entscheiden).toHaveBeenCalledWith('f1', true));
    expect(await screen.findByText('Kel-Server: abgelehnt.')).toBeTruthy();
    expect(dahinterText(1, false)).toBe('Deine nächste Nachricht wartet dahinter. Kel bearbeitet sie, sobald dieser Auftrag fertig ist.');
  });

  it('Banner nur, wenn der Server verbunden, aber nicht nutzbar ist', () => {
    const { container } = render(<Serverbanner k={{}} />);
    expect(container.innerHTML).toBe('');
    cleanup();
    render(<Serverbanner k={{ connected: true, reachable: false, name: 'Anna', server: 'https://kel.example:8443/api' }} />);
    expect(screen.getByText('Anna · kel.example:8443 · ohne Zugriff auf Postfach, Kalender und Dateien dieses Rechners')).toBeTruthy();
    expect(screen.getByText('Nicht erreichbar')).toBeTruthy();
  });
});
