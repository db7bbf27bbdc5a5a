import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { api } from '../api/client';
import type { Aktion } from './freigabe';
import { chatstand } from './signale';
import { Uebersicht, Uebersichtslader } from './Uebersicht';
import { faelligText, gruppieren, heuteSatz, relativeZeit, type Uebersichtsdaten, zusammenfassung } from './uebersicht';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const JETZT = new Date(2026, 11, 19, 15, 0).getTime();
const TAG = 86_400_000;
const aktion = (teil: Partial<Aktion>): Aktion => ({ id: 1, werkzeug: 'mail.verschieben', argumente: {}, status: 'freigabe', zeit: JETZT, ...teil });
const eintrag = (a: Partial<Aktion>, rest: Record<string, unknown> = {}) => ({ action: aktion(a), origin: { conversationId: 2, conversationTitle: 'Rechnungen' }, ...rest });

describe('Gruppen', () => {
  it('eine Änderung steht in jedem Stand ihres Laufs genau einmal in der Übersicht, nach dem Ja nie unter „Nicht gelungen“', () => {
    // The states one approved move and its chat job pass through, as the program stores them.
    const staende: [string, string, keyof ReturnType<typeof gruppieren>][] = [
      ['freigabe', 'freigabe', 'waiting'],
      ['bestaetigt', 'laeuft', 'running'],
      ['laeuft', 'laeuft', 'running'],
      ['queued', 'pending_actions', 'running'],
      ['erledigt', 'pending_actions', 'done'],
      ['erledigt', 'erledigt', 'done'],
    ];
    for (const [aktionsstand, auftragsstand, gruppe] of staende) {
      const g = gruppieren(
        {
          actions: [eintrag({ id: 21, status: aktionsstand, zeit: JETZT - 60_000 }, { finishedAt: JETZT - 1_000 })],
          jobs: [{ job: { id: 4, status: auftragsstand, title: 'Lieferschein 21', createdAt: JETZT - 70_000 }, origin: { conversationId: 2 } }],
        },
        JETZT,
      );
      const orte = Object.entries(g).filter(([, l]) => l.some((e: { key: string }) => e.key === 'action-21')).map(([n]) => n);
      expect(orte, `${aktionsstand}/${auftragsstand}`).toEqual([gruppe]);
      expect(g.failed, `${aktionsstand}/${auftragsstand}`).toEqual([]);
    }
  });

  it('Freigaben laufen nach 900.000 ms ab; Entwürfe stehen zuletzt; acht Tage alt fehlt', () => {
    const d: Uebersichtsdaten = {
      actions: [
        eintrag({ id: 1, zeit: JETZT - 900_000 }),
        eintrag({ id: 2, zeit: JETZT - 900_001 }),
        eintrag({ id: 3, werkzeug: 'mail.entwurf', status: 'erledigt', zeit: JETZT - 10 }, { finishedAt: JETZT - 5 }),
        eintrag({ id: 4, status: 'failed', zeit: JETZT - 8 * TAG }),
        eintrag({ id: 5, status: 'erledigt', zeit: JETZT - 3 * TAG }),
        eintrag({ id: 6, status: 'queued' }),
        eintrag({ id: 7, status: 'ausgang_unbekannt', zeit: JETZT - TAG }),
      ],
      jobs: [
        { job: { id: 8, status: 'freigabe', title: 'mit Freigabe', createdAt: JETZT }, origin: { conversationId: 2 } },
        { job: { id: 9, status: 'freigabe', title: 'ohne', createdAt: JETZT - 1 }, origin: { conversationId: 3 } },
        { job: { id: 10, status: 'budget', title: 'b', createdAt: JETZT } },
      ],
      followUps: [{ id: 1, status: 'offen', faelligMs: JETZT + 5 }, { id: 2, status: 'erledigt', faelligMs: JETZT }],
      automations: [{ id: 'a', nextDueAt: JETZT + 1 }],
    };
    const g = gruppieren(d, JETZT);
    expect(g.waiting.map((e) => e.key)).toEqual(['job-9', 'action-1', 'draft-3']);
    expect(g.failed.map((e) => [e.key, e.reason])).toEqual([['action-2', 'expired'], ['action-7', 'unclear']]);
    expect(g.done.map((e) => e.key)).toEqual(['action-5']);
    expect(g.running.map((e) => e.key)).toEqual(['action-6', 'job-10']);
    expect(g.planned.map((e) => e.key)).toEqual(['automation-a', 'follow-up-1']);
  });

  it('Zeiten, Fälligkeit, Zusammenfassung', () => {
    expect(relativeZeit(JETZT - 59_999, JETZT)).toBe('gerade eben');
    expect(relativeZeit(JETZT - 61_000, JETZT)).toBe('vor 1 Min.');
    expect(relativeZeit(JETZT - 3 * 3_600_000, JETZT)).toBe('vor 3 Std.');
    expect(relativeZeit(JETZT - 2 * TAG, JETZT)).toMatch(/^\S+, 17\.12\., 15:00$/);
    expect(faelligText(JETZT - 10_000, JETZT)).toBe('überfällig seit 1 Min.');
    expect(faelligText(JETZT - 2 * TAG, JETZT)).toBe('überfällig seit 2 Tagen');
    expect(faelligText(JETZT + 3_600_000, JETZT)).toBe('heute, 16:00');
    expect(faelligText(JETZT + TAG, JETZT)).toBe('morgen, 15:00');
    expect(zusammenfassung(aktion({ werkzeug: 'mail.senden', argumente: { an: ['a@x.de'], betreff: 'Angebot' } }))).toBe('An a@x.de · Angebot');
    expect(zusammenfassung(aktion({ argumente: {}, preview: { subject: 'Rechnung', targetFolder: 'Archiv' } }))).toBe('Rechnung nach „Archiv“');
    expect(zusammenfassung(aktion({ werkzeug: 'mail.markieren', argumente: { gelesen: true, markiert: true }, preview: { subject: 'S' } }))).toBe('S · als gelesen · mit Fähnchen');
    const g = gruppieren({ actions: [eintrag({ id: 5, werkzeug: 'kalender.anlegen', status: 'erledigt', zeit: JETZT - 60_000 })] }, JETZT);
    expect(heuteSatz(g, JETZT)).toBe(' Heute hat Kel 1 Sache von selbst erledigt.');
  });
});

describe('Freigegebene Änderungen', () => {
  it('zählen in Satz und Kachel, die Liste zeigt sie, das Abzeichen zählt wie die Seite', () => {
    const daten: Uebersichtsdaten = {
      actions: [1, 2, 3, 4].map((id) => eintrag({ id, status: 'erledigt', zeit: JETZT - id * 60_000, preview: { subject: `Rechnung ${id}`, targetFolder: 'Archiv' } }, { asked: true })),
    };
    chatstand.setzen({ waiting: 1 });
    render(<Uebersicht jetzt={JETZT} neuLaden={vi.fn()} daten={daten} />);
    expect(screen.getByText('Nichts wartet auf dich. Heute hat Kel 4 Änderungen mit deiner Freigabe ausgeführt.')).toBeTruthy();
    const kachel = screen.getByRole('tab', { name: /Erledigt/ });
    expect(kachel.textContent).toContain('4');
    fireEvent.click(kachel);
    const liste = screen.getByRole('region', { name: 'Erledigt' });
    for (const id of [1, 2, 3, 4]) expect(within(liste).getByText(new RegExp(`Rechnung ${id}`))).toBeTruthy();
    expect(chatstand.lesen().waiting).toBe(0);
  });
});

describe('Uebersicht', () => {
  it('eine abgelaufene Freigabe steht unter "Nicht gelungen"; ein Fehler allein ohne "Alle ausblenden"', () => {
    const ausblenden = vi.spyOn(api, 'agentOverviewDismiss').mockResolvedValue(null);
    render(<Uebersicht jetzt={JETZT} neuLaden={vi.fn()} daten={{ actions: [eintrag({ id: 2, zeit: JETZT - 900_001 })] }} />);
    expect(screen.getByText('Nichts wartet auf dich.')).toBeTruthy();
    fireEvent.click(screen.getByRole('tab', { name: /Nicht gelungen/ }));
    const fehl = screen.getByRole('region', { name: 'Nicht gelungen' });
    expect(within(fehl).getByText('Freigabe abgelaufen')).toBeTruthy();
    expect(within(fehl).queryByRole('button', { name: 'Alle ausblenden' })).toBeNull();
    fireEvent.click(within(fehl).getByRole('button', { name: 'Ausblenden' }));
    expect(ausblenden).toHaveBeenCalledWith([{ kind: 'action', key: '2' }]);
  });

  it('eine mit dem Neustart verfallene Karte sagt das, nicht dass du nicht geantwortet hast', () => {
    render(<Uebersicht jetzt={JETZT} neuLaden={vi.fn()} daten={{
      actions: [
        eintrag({ id: 3, status: 'abgelaufen', zeit: JETZT - 60_000, ergebnis: { verfallen: 'neustart' } }),
        eintrag({ id: 4, status: 'abgelaufen', zeit: JETZT - 120_000, ergebnis: null }),
      ],
    }} />);
    fireEvent.click(screen.getByRole('tab', { name: /Nicht gelungen/ }));
    const fehl = screen.getByRole('region', { name: 'Nicht gelungen' });
    expect(within(fehl).getByText('Mit dem Neustart verfallen')).toBeTruthy();
    expect(within(fehl).getByText(/mit dem Neustart ist die Freigabe verfallen/)).toBeTruthy();
    expect(within(fehl).getAllByText(/nicht rechtzeitig geantwortet/)).toHaveLength(1);
  });

  it('wartende Freigabe: aufgeklappt, Antwort über den Chat des Gesprächs, dann leise Zeile', async () => {
    const senden = vi.spyOn(api, 'agentSenden').mockResolvedValue({ awaitingTopic: false, conversationId: 2 });
    const neu = vi.fn();
    render(<Uebersicht jetzt={JETZT} neuLaden={neu} daten={{
      actions: [
        eintrag({ id: 4, zeit: JETZT - 10, fingerabdruck: 'fp4', preview: { resolved: true, subject: 'Rechnung', targetFolder: 'Archiv' } }),
        eintrag({ id: 5, werkzeug: 'mail.entwurf', status: 'erledigt', zeit: JETZT - 1, argumente: { betreff: 'Antwort', konto: 'a@x.de' }, ergebnis: { entwurf: 'd1' } }),
      ],
    }} />);
    expect(screen.getByText('2 Sachen warten auf dich. Heute hat Kel 1 Entwurf abgelegt.')).toBeTruthy();
    const zeilen = screen.getByRole('region', { name: 'Wartet auf dich' }).querySelectorAll(':scope > .ma-uebersichtszeile');
    expect(zeilen[1].textContent).toContain('Entwurf prüfen');
    fireEvent.click(screen.getByRole('button', { name: 'Ja, verschieben' }));
    await vi.waitFor(() => expect(senden).toHaveBeenCalledWith('Freigabe 4: Ja, bitte ausführen.', 2, undefined, undefined, 'fp4'));
    expect(await screen.findByText('Deine Antwort: „Ja, bitte ausführen.“')).toBeTruthy();
    expect(neu).toHaveBeenCalled();
  });

  it('leer: der Satz ohne Spalten', () => {
    render(<Uebersicht jetzt={JETZT} neuLaden={vi.fn()} daten={{}} />);
    expect(screen.getByText('Noch nichts zu berichten. Sobald Kel etwas vorbereitet, erledigt oder vormerkt, steht es hier.')).toBeTruthy();
  });

  it('der Lader nimmt gelöschte Entwürfe heraus und meldet Änderungen', async () => {
    const d = { actions: [eintrag({ id: 5, werkzeug: 'mail.entwurf', status: 'erledigt', zeit: Date.now(), argumente: { betreff: 'Weg', konto: 'a@x.de' }, ergebnis: { entwurf: 'd1' } })] };
    vi.spyOn(api, 'agentOverview').mockResolvedValue(d);
    const mail = vi.spyOn(api, 'message').mockResolvedValue(null);
    vi.spyOn(api, 'auftragStand').mockResolvedValue({ vorhanden: false, erledigt: false, kennung: '' });
    render(<Uebersichtslader />);
    expect(await screen.findByText('Nichts wartet auf dich.')).toBeTruthy();
    expect(mail).toHaveBeenCalledWith('d1', 'a@x.de');
    expect(screen.queryByText('Weg')).toBeNull();
  });

  // Kel's draft tool answers the outbox token, which is no mail id: the draft stays listed
  // while its order waits, and once it ran it is looked up by the id it got.
  it.each([
    ['wartet noch', { vorhanden: true, erledigt: false, kennung: '' }, null, true],
    ['abgelegt und da', { vorhanden: true, erledigt: true, kennung: 'm9' }, 'm9', true],
    ['abgelegt und gelöscht', { vorhanden: true, erledigt: true, kennung: 'm9' }, 'm9', false],
  ])('der Lader behält Kels Entwurf, dessen Auftrag %s', async (_name, stand, kennung, da) => {
    const d = { actions: [eintrag({ id: 6, werkzeug: 'mail.entwurf', status: 'erledigt', zeit: Date.now(), argumente: { betreff: 'Angebot Nord', konto: 'a@x.de' }, ergebnis: { entwurf: 'kp-entwurf-1-2-0' } })] };
    vi.spyOn(api, 'agentOverview').mockResolvedValue(d);
    vi.spyOn(api, 'auftragStand').mockResolvedValue(stand);
    const mail = vi.spyOn(api, 'message').mockImplementation(async (id: string) => (id === 'm9' && da ? ({ id } as never) : null));
    render(<Uebersichtslader />);
    await vi.waitFor(() => expect(api.auftragStand).toHaveBeenCalledWith('kp-entwurf-1-2-0'));
    if (da) expect(await screen.findAllByText(/Angebot Nord/)).not.toHaveLength(0);
    else expect(await screen.findByText('Nichts wartet auf dich.')).toBeTruthy();
    if (kennung) expect(mail).toHaveBeenCalledWith(kennung, 'a@x.de');
    else expect(mail).not.toHaveBeenCalled();
  });
});
