import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { api } from '../api/client';
import { Antwortinhalt, LivestandKontext } from './Antwortinhalt';
import { Arbeitsplankarte, GespeicherterHinweis } from './Arbeitsplankarte';
import { Auftragskarte } from './Auftragskarte';
import { werkzeugName } from './freigabe';
import { Gespraechsliste } from './Gespraechsliste';
import { budgetStand, livetafel } from './Livetafeln';
import { Sprechblase } from './Sprechblase';
import type { Auftrag, Chatstand } from './stand';
import {
  alsDateiEinfuegen,
  augenmasse,
  auftragsstatus,
  blasenzellen,
  groesseKb,
  schrittname,
  textdateiMachen,
  themenstatus,
  zeigerFolgen,
  zeitInZone,
} from './tafeln';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const JETZT = Date.UTC(2026, 11, 19, 10, 0);
const stand = (teil: Partial<Chatstand> = {}): Chatstand => ({ gespraech: 1, modell: 'm', ...teil });

function gesendet(): { fang: ReturnType<typeof vi.fn>; aus: () => void } {
  const fang = vi.fn();
  const h = (e: Event) => fang((e as CustomEvent).detail.text);
  window.addEventListener('kelvo-vorschlag', h);
  window.addEventListener('kelvo-eingabe', h);
  return { fang, aus: () => { window.removeEventListener('kelvo-vorschlag', h); window.removeEventListener('kelvo-eingabe', h); } };
}

describe('Tabellen der Tafeln', () => {
  it('Status und Schrittnamen', () => {
    expect(themenstatus('stage_wait')).toBe('Wartet auf dich');
    expect(themenstatus('neu')).toBe('neu');
    expect(auftragsstatus('budget')).toBe('Tageslimit erreicht');
    expect(auftragsstatus('hasOwnProperty')).toBe('Status wird geprüft');
    expect(schrittname('mail.lesen')).toBe('Mail lesen');
    expect(schrittname('mail.verschieben')).toBe('Postfach bearbeiten');
    expect(schrittname('dokumente.lesen')).toBe('Dokument bearbeiten');
    expect(schrittname('kalender.liste')).toBe('Arbeitsschritt bearbeiten');
  });

  it('Zeiten in der Zone des Briefings', () => {
    expect(zeitInZone(JETZT, 'Europe/Berlin')).toBe('19.12.26, 11:00');
    expect(zeitInZone(JETZT, undefined)).toBe('19.12.26, 11:00');
    expect(zeitInZone(JETZT, 'Mond/Krater')).toBe('Zeitpunkt nicht lesbar');
    expect(zeitInZone('gestern', 'Europe/Berlin')).toBe('Zeitpunkt nicht lesbar');
  });

  it('eingefügte Texte: Schwelle, Namen, Grenzen', () => {
    expect(alsDateiEinfuegen('x'.repeat(3999), '')).toBe(false);
    expect(alsDateiEinfuegen('x'.repeat(4000), '')).toBe(true);
    expect(alsDateiEinfuegen('x'.repeat(100), 'y'.repeat(19_901))).toBe(true);
    const erste = textdateiMachen('lang', []);
    expect(erste).toEqual({ name: 'Eingefügter Text.txt', text: 'lang' });
    const html1 = textdateiMachen('  <!DOCTYPE html><p>a', [erste as { name: string; text: string }]) as { name: string; text: string };
    expect(html1.name).toBe('Eingefügtes HTML.html');
    expect((textdateiMachen('<DIV>b', [html1]) as { name: string }).name).toBe('Eingefügtes HTML 2.html');
    expect((textdateiMachen('<pre>b', []) as { name: string }).name).toBe('Eingefügter Text.txt');
    expect((textdateiMachen('noch', [erste as { name: string; text: string }]) as { name: string }).name).toBe('Eingefügter Text 2.txt');
    const fuenf = Array.from({ length: 5 }, (_, i) => ({ name: `t${i}.txt`, text: 'a' }));
    expect(textdateiMachen('x', fuenf)).toBe('Du kannst höchstens fünf Texte gleichzeitig anhängen.');
    expect(textdateiMachen('ä'.repeat(1_000_000), [{ name: 'a.txt', text: 'x'.repeat(3_242_881) }])).toBe(
      'Die eingefügten Texte sind zusammen größer als 5 MiB. Bitte teile sie auf mehrere Nachrichten auf.',
    );
    expect(groesseKb('')).toBe('1 KB');
    expect(groesseKb('ä'.repeat(1025))).toBe('3 KB');
    expect(groesseKb('x'.repeat(2_000_000))).toBe('1.954 KB');
  });

  it('Tageslimit 0 gibt einen leeren Balken, ab 90 % voll', () => {
    expect(budgetStand(3, 0)).toEqual({ anteil: 0, voll: false });
    expect(budgetStand(9, 10)).toEqual({ anteil: 0.9, voll: true });
    expect(budgetStand(30, 10)).toEqual({ anteil: 1, voll: true });
  });

  it('Figur: Zellen der Blase und Blick', () => {
    expect(blasenzellen(null)).toEqual(Array(4).fill([38, 38, 24, 24, 12]));
    expect(blasenzellen('reply')[3]).toEqual([27, 52, 18, 26, 9]);
    const b = zeigerFolgen(400, 0, false);
    expect(b).toMatchObject({ koerperX: 5, blickX: 7, k: 1 });
    expect(zeigerFolgen(20, 0, true)).toMatchObject({ koerperX: 0.5, blickX: 0, k: 0 });
    expect(augenmasse(1)).toEqual({ links: 1, rechts: 0.62 });
    expect(augenmasse(-0.5).links).toBeCloseTo(0.81);
  });
});

describe('Gespraechsliste', () => {
  const karten = [
    { id: 1, conversationId: 4, title: 'Rechnung', kind: 'topic', status: 'fehler', source: { titel: 'Rechnung März', senderEmail: 'r@x.de', konto: 'a@x.de' } },
    { id: 2, conversationId: 5, title: 'Bericht', kind: 'job', status: 'freigabe' },
  ];
  it('Karten, Knöpfe, Fuß und Escape', () => {
    const h = { onOeffnen: vi.fn(), onArchivieren: vi.fn(), onErledigt: vi.fn(), onSchliessen: vi.fn(), onHome: vi.fn() };
    render(<Gespraechsliste karten={karten} aktuell={4} {...h} />);
    const liste = screen.getByRole('complementary', { name: 'Offene Aufgaben und Themen' });
    fireEvent.click(within(liste).getByRole('button', { name: 'Gespräch öffnen: Rechnung März' }));
    expect(h.onOeffnen).toHaveBeenCalledWith(4);
    expect(within(liste).getByText('r@x.de · a@x.de')).toBeTruthy();
    expect(within(liste).getByText('Unterbrochen')).toBeTruthy();
    expect(within(liste).getAllByRole('button', { name: 'Archivieren und offene Aufträge beenden' })).toHaveLength(1);
    expect(within(liste).getByText('2 Gespräche warten auf dich.')).toBeTruthy();
    // The heading counts every conversation listed, the general one included.
    const gesamt = within(liste).getAllByRole('button', { name: /^Gespräch öffnen: / }).length;
    expect(within(liste).getByLabelText(`${gesamt} Gespräche`).textContent).toBe(String(gesamt));
    fireEvent.click(within(liste).getByRole('button', { name: 'Gespräch öffnen: Allgemein' }));
    expect(h.onHome).toHaveBeenCalled();
    fireEvent.keyDown(liste, { key: 'Escape' });
    expect(h.onSchliessen).toHaveBeenCalled();
  });
  it('leer ohne Griffe: nichts; beschäftigt: alles gesperrt', () => {
    const { container } = render(<Gespraechsliste karten={[]} aktuell={1} onOeffnen={vi.fn()} onArchivieren={vi.fn()} onErledigt={vi.fn()} />);
    expect(container.innerHTML).toBe('');
    cleanup();
    render(<Gespraechsliste karten={karten} aktuell={1} beschaeftigt onOeffnen={vi.fn()} onArchivieren={vi.fn()} onErledigt={vi.fn()} />);
    expect(screen.getAllByRole('button').every((b) => (b as HTMLButtonElement).disabled)).toBe(true);
  });
});

describe('Arbeitsplankarte und gespeicherte Hinweise', () => {
  it('Briefing, fällig und geplant, Chips als Chattexte', () => {
    const weg = gesendet();
    render(
      <Arbeitsplankarte jetzt={JETZT} bedienbar stand={stand({
        einstellungen: { aktiv: true, briefing: { aktiv: true, werktags: true, uhrzeit: '08:00', zeitzone: 'Europe/Berlin', gespraech: 3 } },
        gespraeche: [{ id: 3, titel: 'Morgenrunde', archiviert: true }],
        wiedervorlagen: {
          eintraege: [
            { id: 11, titel: 'Angebot nachfassen', faelligMs: JETZT - 60_000, condition: { kind: 'no_reply', expectedSender: 'k@x.de' }, quelle: { art: 'mail', konto: 'a@x.de', kennung: 'm1' } },
            { id: 12, titel: 'Zusage', art: 'zusage', faelligMs: JETZT + 86_400_000, quelle: { art: 'aufgabe', konto: 'a@x.de' } },
          ],
          weiterNachId: 12,
        },
      })} />,
    );
    expect(screen.getByText('Montag bis Freitag um 08:00 (Europe/Berlin) · Morgenrunde · Gespräch archiviert')).toBeTruthy();
    expect(screen.getByText('Wiedervorlage 11 · 19.12.26, 10:59 · fällig')).toBeTruthy();
    expect(screen.getByText('Zusage 12 · 20.12.26, 11:00 · geplant')).toBeTruthy();
    expect(screen.getByText('Nur bei ausbleibender Antwort von k@x.de.')).toBeTruthy();
    expect(screen.getAllByRole('button', { name: 'Quelle öffnen' })).toHaveLength(1);
    expect(screen.getByText('Weitere Einträge sind vorhanden. Frage im Chat nach der nächsten Seite.')).toBeTruthy();
    fireEvent.click(screen.getAllByRole('button', { name: 'Erledigt' })[0]);
    fireEvent.click(screen.getAllByRole('button', { name: 'Verschieben' })[1]);
    fireEvent.click(screen.getByRole('button', { name: 'Briefing ausschalten' }));
    expect(weg.fang.mock.calls.map((c) => c[0])).toEqual([
      'Markiere Wiedervorlage 11 bitte als erledigt.', 'Verschiebe Wiedervorlage 12 bitte auf ', 'Schalte mein tägliches Briefing bitte aus.',
    ]);
    weg.aus();
  });

  it('gespeicherte Hinweise: unlesbar, Wiedervorlagen, Briefing mit falscher Zone', () => {
    render(<GespeicherterHinweis rolle="briefing" inhalt="[1]" stand={stand()} bedienbar />);
    expect(screen.getByText('Dieser gespeicherte Hinweis ist nicht lesbar. Bitte frage nach dem aktuellen Arbeitsplan.')).toBeTruthy();
    cleanup();
    render(<GespeicherterHinweis rolle="wiedervorlagen" inhalt={JSON.stringify({ eintraege: [{ id: 1, titel: 'A' }, { id: 2, art: 'zusage', titel: 'B' }] })} stand={stand()} bedienbar={false} />);
    expect(screen.getByText('Wiedervorlage 1: A · Zusage 2: B')).toBeTruthy();
    expect(screen.getByText('Bitte den aktuellen Arbeitsplan prüfen; dieser Hinweis ist ein früherer Stand.')).toBeTruthy();
    cleanup();
    render(<GespeicherterHinweis rolle="briefing" bedienbar stand={stand()} inhalt={JSON.stringify({ datum: '19.12.2026', zeitzone: 'Nirgendwo', erstelltMs: JETZT, termine: [{ titel: 7, beginnMs: JETZT }], aufgaben: [] })} />);
    expect(screen.getByText('Termin: Titel nicht verfügbar')).toBeTruthy();
    expect(screen.getAllByText(/Zeitpunkt nicht lesbar/).length).toBeGreaterThanOrEqual(2);
    expect(screen.getAllByText('Keine passenden Einträge im gelesenen Bestand.')).toHaveLength(2);
    expect(screen.getByRole('button', { name: 'Nächsten Schritt vorschlagen' })).toBeTruthy();
  });
});

describe('Livetafeln über den Kontext', () => {
  it('Routinen und Hintergrund aus dem Stand', () => {
    const s = stand({
      status: 'Bereit', wartend: 1, aufrufe: 3,
      einstellungen: { aktiv: false, tageslimit: 0, proaktiv: true, persoenlichkeit: 'knapp' },
      wissen: [{ id: 1, art: 'regel', text: 'Melde Versand', quelle: 'Chat', zeit: JETZT }],
      aktionen: Array.from({ length: 7 }, (_, i) => ({ id: i, werkzeug: i === 6 ? 'mail.senden' : 'x.y', argumente: {}, status: 'erledigt', zeit: JETZT + i })),
    });
    const weg = gesendet();
    render(
      <LivestandKontext.Provider value={{ stand: s, werkzeugName, tafel: livetafel }}>
        <Antwortinhalt text={'Hier:\n```regeln\n```\n```hintergrund\n```'} />
      </LivestandKontext.Provider>,
    );
    expect(screen.getByText('1 Routine · 0 Erinnerungen')).toBeTruthy();
    expect(screen.getByText('Noch nichts gemerkt.')).toBeTruthy();
    expect(screen.getByText('knapp')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Vergessen' }));
    const hg = screen.getByRole('region', { name: 'Hintergrundarbeit' });
    expect(within(hg).getByText('3 von 0')).toBeTruthy();
    expect(within(hg).getByText('pausiert')).toBeTruthy();
    expect(within(hg).getAllByRole('listitem')).toHaveLength(5);
    expect(within(hg).getAllByRole('listitem')[0].textContent).toContain('E-Mail senden');
    fireEvent.click(within(hg).getByRole('button', { name: 'Fortsetzen' }));
    expect(weg.fang.mock.calls.map((c) => c[0])).toEqual(['Vergiss bitte: „Melde Versand“', 'Setze deine Hintergrundarbeit bitte fort.']);
    weg.aus();
  });
});

describe('Auftragskarte', () => {
  const auftrag = (teil: Partial<Auftrag>): Auftrag => ({ id: 9, title: 'Rechnungen ablegen', status: 'laeuft', ...teil });

  it('Etappenpause mit Etappe: der Chip genau einmal', () => {
    render(<Auftragskarte gespraech={2} aktualisieren={vi.fn()} auftrag={auftrag({
      status: 'stage_wait', completedActions: 2,
      stage: { number: 2, completed: ['A', 'B'], remaining: ['C'], next: 'C prüfen', issues: ['Konto?'], stepsUsed: 4, stepLimit: 16 },
    })} />);
    const karte = screen.getByRole('article', { name: 'Arbeitsauftrag: Rechnungen ablegen' });
    expect(karte.id).toBe('kelvo-job-9');
    expect(within(karte).getByText('2 Änderungen bestätigt · Etappe 2')).toBeTruthy();
    expect(within(karte).getByRole('progressbar', { name: '2 von 3 Punkten erledigt' })).toBeTruthy();
    expect(within(karte).getAllByRole('button', { name: 'Nächste Etappe starten' })).toHaveLength(1);
    expect(within(karte).getByText('Etappenpause · Deine Antwort fehlt')).toBeTruthy();
    expect(within(karte).getByText(/4 von 16 Schritten genutzt/)).toBeTruthy();
  });

  it('ohne Etappe: nächste Zeile, außer beim ursprünglichen Auftrag; erledigt zählt voll', () => {
    render(<Auftragskarte gespraech={1} aktualisieren={vi.fn()} auftrag={auftrag({ next: 'Den ursprünglichen Auftrag anhand der Mail prüfen' })} />);
    expect(screen.queryByText(/Den ursprünglichen Auftrag/)).toBeNull();
    cleanup();
    render(<Auftragskarte gespraech={1} aktualisieren={vi.fn()} auftrag={auftrag({ status: 'erledigt', steps: ['mail.lesen', 'mail.verschieben'], completedActions: 1 })} />);
    expect(screen.getByRole('progressbar', { name: '1 von 1 Punkten erledigt' })).toBeTruthy();
    expect(screen.getByText('1 Aktion ist als abgeschlossen protokolliert.')).toBeTruthy();
    expect(screen.getByText('2 Werkzeugschritte angefragt.')).toBeTruthy();
    expect(screen.getAllByRole('listitem').map((l) => l.textContent)).toEqual(['Mail lesen', 'Postfach bearbeiten']);
  });

  it('Erneut versuchen ruft den Kern und zeigt einen Fehler an der Karte', async () => {
    const retry = vi.spyOn(api, 'agentRetryJob').mockResolvedValueOnce(null).mockRejectedValueOnce('Dieser Auftrag kann nicht erneut versucht werden.');
    const aktualisieren = vi.fn();
    render(<Auftragskarte gespraech={3} aktualisieren={aktualisieren} jetzt={JETZT} auftrag={auftrag({ status: 'fehler', error: 'Zeitüberschreitung', retryable: true, uncertainActions: 1 })} />);
    expect(screen.getByText('Zeitüberschreitung')).toBeTruthy();
    expect(screen.getByText(/Sie wird nicht automatisch erneut ausgeführt/)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Erneut versuchen' }));
    await vi.waitFor(() => expect(aktualisieren).toHaveBeenCalled());
    expect(retry).toHaveBeenCalledWith(9, 3);
    fireEvent.click(screen.getByRole('button', { name: 'Erneut versuchen' }));
    expect((await screen.findByRole('alert')).textContent).toBe('Dieser Auftrag kann nicht erneut versucht werden.');
  });
});

describe('Sprechblase', () => {
  it('öffnet den Chat oder wird ausgeblendet; Links bleiben Text', () => {
    const h = { onOeffnen: vi.fn(), onAusblenden: vi.fn() };
    const { container } = render(<Sprechblase text="Neue Mail von [Anna](https://x.de)" {...h} />);
    expect(container.querySelector('a')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Meldung im Chat öffnen' }));
    fireEvent.click(screen.getByRole('button', { name: 'Meldung ausblenden' }));
    expect(h.onOeffnen).toHaveBeenCalled();
    expect(h.onAusblenden).toHaveBeenCalled();
  });
});
