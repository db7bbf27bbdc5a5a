import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api, argumenteBilden } from '../api/client';
import { BEFEHLE } from '../api/befehle';
import { gespraechslaenge, passendeBefehle, sendung, SLASHBEFEHLE, verlaufText } from './chat';
import { Chatfenster } from './Chatfenster';
import type { Chatzustand } from './chatzustand';

const grund = (gespraech = 1, teil: Partial<Chatzustand> = {}): Chatzustand => ({
  gespraech, modell: 'mock', status: 'Bereit', wartend: 0, nachrichten: [], aktionen: [], jobs: [], topicCards: [],
  gespraeche: [{ id: 1, titel: 'Allgemein' }], einstellungen: { aktiv: true }, ...teil,
});

let zustand: (g: number) => Chatzustand;
let senden: ReturnType<typeof vi.fn>;

beforeEach(() => {
  localStorage.clear();
  zustand = (g) => grund(g);
  vi.spyOn(api, 'agentStand').mockImplementation(async (g: number) => zustand(g ?? 1));
  senden = vi.fn(async () => ({ awaitingTopic: false, conversationId: 1 }));
  vi.spyOn(api, 'agentSenden').mockImplementation(senden);
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

async function oeffnen(props = {}) {
  render(<Chatfenster anfangsOffen {...props} />);
  await screen.findAllByText(/ich bin Kel\.|Du ·|Kel ·/);
  return screen.getByRole('textbox', { name: 'Nachricht an Kel' }) as HTMLTextAreaElement;
}

function einfuegen(feld: HTMLTextAreaElement, text: string) {
  fireEvent.paste(feld, { clipboardData: { getData: () => text } });
}

describe('Regeln des Chats', () => {
  it('Befehle, Sendung, Länge, Verlauf', () => {
    expect(passendeBefehle('/')).toHaveLength(13);
    expect(passendeBefehle('/W').map((b) => b.befehl)).toEqual(['/wiedervorlagen']);
    expect(passendeBefehle('/ x')).toEqual([]);
    expect(SLASHBEFEHLE.map((b) => b.befehl)).toContain('/pausieren');
    expect(sendung('Hi', 1, null, [])).toEqual({ text: 'Hi' });
    expect(sendung('Hi', 2, null, [])).toEqual({ text: 'Hi', gespraech: 2 });
    expect(sendung('', 1, null, [{ name: 'a.txt', text: 'x' }])).toEqual({ text: '', gespraech: 1, textFiles: [{ name: 'a.txt', text: 'x' }] });
    const schluessel = BEFEHLE.find((b) => b[0] === 'agent_senden')![2];
    expect(JSON.stringify(argumenteBilden('agentSenden', schluessel, ['Hallo']))).toBe('{"text":"Hallo","gespraech":1}');
    expect(gespraechslaenge({ genutzt: 49, grenze: 100 }, true).ring).toBeNull();
    expect(gespraechslaenge({ genutzt: 75, grenze: 100 }, true)).toMatchObject({ ring: 'lang', banner: null, tipp: 'Gesprächslänge: 75 % des Kontexts – bald zusammenfassen' });
    expect(gespraechslaenge({ genutzt: 90, grenze: 100 }, true)).toMatchObject({ ring: 'voll', label: 'Gesprächslänge 90 %' });
    expect(gespraechslaenge({ genutzt: 90, grenze: 100 }, true).banner).toBe('Das Gespräch wird lang (90 %). Damit ich den Überblick behalte, fasse ich das Bisherige zusammen und arbeite damit weiter.');
    expect(gespraechslaenge({ genutzt: 98, grenze: 100 }, true).banner).toMatch(/Sonst mache ich es gleich selbst\.$/);
    expect(gespraechslaenge({ genutzt: 98, grenze: 100 }, false).banner).toBeNull();
    expect(gespraechslaenge({ genutzt: 5, grenze: 0 }, true).ring).toBeNull();
    expect(verlaufText([{ rolle: 'nutzer', zeit: Date.UTC(2026, 0, 2, 3, 4), text: 'a' }, { rolle: 'kel', text: 'b' }])).toMatch(/^nutzer · \d\d\.\d\d\., \d\d:\d\d\na\n\nkel · \nb$/);
  });
});

describe('Chatfenster', () => {
  it('"/" zeigt die 13 Befehle; Pfeil und Enter setzen den Satz ein', async () => {
    const feld = await oeffnen();
    fireEvent.change(feld, { target: { value: '/' } });
    expect(within(screen.getByRole('listbox', { name: 'Befehle' })).getAllByRole('option')).toHaveLength(13);
    fireEvent.keyDown(feld, { key: 'ArrowDown' });
    fireEvent.keyDown(feld, { key: 'Enter' });
    expect(feld.value).toBe('Zeige meinen Arbeitsplan mit offenen Wiedervorlagen und Zusagen.');
    fireEvent.change(feld, { target: { value: '/x' } });
    expect(screen.queryByRole('listbox')).toBeNull();
    expect(senden).not.toHaveBeenCalled();
  });

  it('lange Texte werden Dateien, höchstens fünf', async () => {
    const feld = await oeffnen();
    einfuegen(feld, 'x'.repeat(3999));
    expect(screen.queryByText('Langer Text als Datei angehängt.')).toBeNull();
    einfuegen(feld, 'y'.repeat(4000));
    expect(screen.getByText('Langer Text als Datei angehängt.')).toBeTruthy();
    expect(screen.getByText('Eingefügter Text.txt')).toBeTruthy();
    einfuegen(feld, 'z'.repeat(4000));
    expect(screen.getByText('Eingefügter Text 2.txt')).toBeTruthy();
    for (let i = 0; i < 3; i += 1) einfuegen(feld, 'w'.repeat(4000));
    einfuegen(feld, 'v'.repeat(4000));
    expect(screen.getByRole('alert').textContent).toBe('Du kannst höchstens fünf Texte gleichzeitig anhängen.');
    expect(screen.getAllByRole('button', { name: /entfernen$/ })).toHaveLength(5);
  });

  it('eine Datei ohne Text wird gesendet; Konversation 1 ohne Bezug nur mit Text', async () => {
    const feld = await oeffnen();
    einfuegen(feld, 'd'.repeat(4000));
    fireEvent.keyDown(feld, { key: 'Enter' });
    await vi.waitFor(() => expect(senden).toHaveBeenCalledTimes(1));
    expect(senden.mock.calls[0]).toEqual(['', 1, undefined, [{ name: 'Eingefügter Text.txt', text: 'd'.repeat(4000) }], undefined]);
    await vi.waitFor(() => expect(screen.queryByText('Eingefügter Text.txt')).toBeNull());
    fireEvent.change(feld, { target: { value: 'Hallo' } });
    fireEvent.keyDown(feld, { key: 'Enter', shiftKey: true });
    expect(senden).toHaveBeenCalledTimes(1);
    fireEvent.keyDown(feld, { key: 'Enter' });
    await vi.waitFor(() => expect(senden).toHaveBeenCalledTimes(2));
    expect(senden.mock.calls[1]).toEqual(['Hallo', undefined, undefined, undefined, undefined]);
    await vi.waitFor(() => expect(feld.value).toBe(''));
  });

  it('eine Antwort in einem anderen Gespräch wechselt dorthin mit Hinweis', async () => {
    senden.mockResolvedValue({ awaitingTopic: false, conversationId: 5 });
    zustand = (g) => grund(g, g === 5 ? { gespraeche: [{ id: 1, titel: 'Allgemein' }, { id: 5, titel: 'Rechnung März' }], nachrichten: [{ id: 9, rolle: 'kel', text: 'Hier weiter.' }] } : {});
    const feld = await oeffnen();
    fireEvent.change(feld, { target: { value: 'Wie steht es um die Rechnung?' } });
    fireEvent.keyDown(feld, { key: 'Enter' });
    expect(await screen.findByText('Im passenden Themengespräch fortgesetzt.')).toBeTruthy();
    expect(await screen.findByText('Rechnung März')).toBeTruthy();
    expect(await screen.findByText('Hier weiter.')).toBeTruthy();
  });

  it('Länge bei 90 %: Ring voll und Banner', async () => {
    zustand = (g) => grund(g, { kontext: { genutzt: 90, grenze: 100 }, nachrichten: [{ id: 1, rolle: 'nutzer', text: 'a' }] });
    await oeffnen();
    expect(screen.getByRole('img', { name: 'Gesprächslänge 90 %' }).className).toContain('voll');
    expect(screen.getByRole('note').textContent).toContain('Das Gespräch wird lang (90 %).');
  });

  it('Freigaben im Verlauf: Karte mit Antwort über den Chat, die den Fingerabdruck der Karte mitbringt; ohne argumente Text', async () => {
    const aktion = { id: 3, werkzeug: 'mail.senden', argumente: { an: 'a@x.de', betreff: 'B' }, status: 'freigabe', zeit: Date.now(), fingerabdruck: 'fp3' };
    zustand = (g) => grund(g, {
      aktionen: [aktion],
      nachrichten: [
        { id: 1, rolle: 'nutzer', text: 'Schreib Anna' },
        { id: 2, rolle: 'freigabe', text: JSON.stringify(aktion) },
        { id: 3, rolle: 'freigabe', text: '{"id":4}' },
      ],
    });
    await oeffnen();
    expect(screen.getByText('{"id":4}')).toBeTruthy();
    const karte = screen.getByRole('article', { name: 'Freigabe 3' });
    expect(screen.getByText('wartet auf deine Freigabe')).toBeTruthy();
    fireEvent.click(within(karte).getByRole('button', { name: 'Ja, senden' }));
    await vi.waitFor(() => expect(senden).toHaveBeenCalledWith('Freigabe 3: Ja, bitte senden.', undefined, undefined, undefined, 'fp3'));
    // Typed, the answer carries the fingerprint of the card the panel shows for that number.
    const feld = screen.getByRole('textbox', { name: 'Nachricht an Kel' });
    // Sent once the panel is no longer busy with the button's answer.
    await vi.waitFor(() => {
      fireEvent.change(feld, { target: { value: 'freigabe 3: ja' } });
      fireEvent.keyDown(feld, { key: 'Enter' });
      expect(senden).toHaveBeenLastCalledWith('freigabe 3: ja', undefined, undefined, undefined, 'fp3');
    });
  });

  it('Zustand, Knöpfe und Fehler', async () => {
    zustand = (g) => grund(g, { modell: null, nachrichten: [{ id: 1, rolle: 'kel', text: 'Hallo' }] });
    const feld = await oeffnen();
    expect(screen.getByText('Bitte KI in den Einstellungen verbinden')).toBeTruthy();
    expect(screen.getByText('Ohne verbundene KI kann Kel nicht antworten')).toBeTruthy();
    fireEvent.change(feld, { target: { value: 'x' } });
    expect((screen.getByRole('button', { name: 'Senden' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('wartende Aufträge: Abbrechen bei leerem Komponisten, ein Fehler behält Text', async () => {
    zustand = (g) => grund(g, { wartend: 1, status: 'Kelvo sucht im Postfach …', nachrichten: [{ id: 1, rolle: 'nutzer', text: 'Such' }] });
    const abbruch = vi.spyOn(api, 'agentAbbrechen').mockResolvedValue(null);
    const feld = await oeffnen();
    expect(screen.getByText('Kel sucht im Postfach …')).toBeTruthy();
    expect(document.querySelector('.ma-chat')!.getAttribute('data-stimmung')).toBe('sucht');
    expect(feld.placeholder).toBe('Weitere Nachricht einreihen (Enter) …');
    fireEvent.click(screen.getByRole('button', { name: 'Abbrechen' }));
    await vi.waitFor(() => expect(abbruch).toHaveBeenCalledWith(1));
    senden.mockRejectedValueOnce('Speicher: belegt.');
    fireEvent.change(feld, { target: { value: 'Noch etwas' } });
    const einreihen = screen.getByRole('button', { name: 'Einreihen' }) as HTMLButtonElement;
    await vi.waitFor(() => expect(einreihen.disabled).toBe(false));
    fireEvent.click(einreihen);
    expect((await screen.findByRole('alert')).textContent).toBe('Speicher: belegt.');
    expect(feld.value).toBe('Noch etwas');
  });

  it('geöffnete Mail einbeziehen prüft sie erst', async () => {
    vi.spyOn(api, 'kontoAktuell').mockResolvedValue('');
    const auswahl = { kennung: 'm1', konto: '', titel: '  ' };
    await oeffnen({ auswahl });
    fireEvent.click(screen.getByRole('button', { name: 'Hinzufügen' }));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Geöffnete Mail einbeziehen' }));
    expect((await screen.findByRole('alert')).textContent).toBe('Bitte zuerst ein Postfach verbinden.');
    cleanup();
    vi.spyOn(api, 'message').mockResolvedValue({ id: 'anders' });
    await oeffnen({ auswahl: { ...auswahl, konto: 'a@x.de' } });
    fireEvent.click(screen.getByRole('button', { name: 'Hinzufügen' }));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Geöffnete Mail einbeziehen' }));
    expect((await screen.findByRole('alert')).textContent).toBe('Die ausgewählte Mail ist nicht mehr verfügbar. Bitte öffne sie erneut; es wurde keine Mail einbezogen.');
    cleanup();
    vi.spyOn(api, 'message').mockResolvedValue({ id: 'm1' });
    const feld = await oeffnen({ auswahl: { ...auswahl, konto: 'a@x.de' } });
    fireEvent.click(screen.getByRole('button', { name: 'Hinzufügen' }));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Geöffnete Mail einbeziehen' }));
    expect(await screen.findByRole('button', { name: 'Diese Mail öffnen: Ohne Betreff' })).toBeTruthy();
    fireEvent.change(feld, { target: { value: 'Fasse zusammen' } });
    fireEvent.keyDown(feld, { key: 'Enter' });
    await vi.waitFor(() => expect(senden).toHaveBeenCalled());
    expect(senden.mock.calls[0][2]).toMatchObject({ art: 'mail', kennung: 'm1', konto: 'a@x.de', titel: 'Ohne Betreff' });
  });

  it('lokale Arbeit zeigt ihre Tätigkeitszeile; ohne Kel-Server weder Banner noch Laufkarte', async () => {
    zustand = (g) => grund(g, {
      wartend: 1, status: 'Kel arbeitet', activeJobId: 3, kelServer: {},
      doing: [{ seq: 1, at: Date.now(), phase: 'read', text: 'lese die Mail …' }],
      nachrichten: [{ id: 1, rolle: 'nutzer', text: 'Fasse zusammen' }],
    });
    await oeffnen();
    expect((await screen.findByRole('status', { name: 'Lese die Mail' })).getAttribute('data-phase')).toBe('read');
    expect(screen.queryByText('Kel arbeitet auf dem Kel-Server')).toBeNull();
    expect(screen.queryByText('Kel · auf dem Kel-Server')).toBeNull();
  });

  it('Antworten eines Auftrags tragen seine Kennung und bleiben gewöhnliche Nachrichten', async () => {
    zustand = (g) => grund(g, {
      jobs: [{ id: 1, title: 'Hallo', status: 'erledigt' }],
      nachrichten: [{ id: 1, rolle: 'nutzer', text: 'Hallo', jobId: 1 }, { id: 2, rolle: 'assistent', text: 'Hallo zurück.', jobId: 1 }],
    });
    await oeffnen();
    expect(screen.getByText('Hallo zurück.')).toBeTruthy();
    expect(screen.getByText('Hallo')).toBeTruthy();
  });

  it('unter jeder Antwort eines Auftrags steht sein Journal in den Worten des Programms, nicht denen des Modells', async () => {
    zustand = (g) => grund(g, {
      jobs: [{ id: 1, title: 'Ablage', status: 'erledigt' }],
      nachrichten: [
        { id: 1, rolle: 'nutzer', text: 'Leg die Rechnung ab.', jobId: 1 },
        { id: 2, rolle: 'assistent', text: 'Ich habe nichts verschoben.', jobId: 1, journal: ['Keine Änderung vorgenommen.'] },
        { id: 3, rolle: 'assistent', text: 'Was noch?', jobId: 2 },
      ],
    });
    await oeffnen();
    const panel = screen.getByRole('region', { name: 'Laut Aktionsjournal' });
    expect(panel.textContent).toContain('Keine Änderung vorgenommen.');
    expect(screen.getAllByRole('region', { name: 'Laut Aktionsjournal' })).toHaveLength(1);
  });

  it('nach dem eigenen Senden lädt er alle 200 ms, solange ein Auftrag wartet, höchstens 30 s', async () => {
    vi.useFakeTimers();
    try {
      const stand = vi.mocked(api.agentStand);
      zustand = (g) => grund(g, { wartend: 1 });
      render(<Chatfenster anfangsOffen />);
      await act(async () => { await vi.advanceTimersByTimeAsync(10); });
      const zaehlen = async (ms: number) => {
        const vorher = stand.mock.calls.length;
        await act(async () => { await vi.advanceTimersByTimeAsync(ms); });
        return stand.mock.calls.length - vorher;
      };
      // Before any send: the pace of a waiting job.
      expect(await zaehlen(3000)).toBeLessThanOrEqual(4);
      const feld = screen.getByRole('textbox', { name: 'Nachricht an Kel' });
      fireEvent.change(feld, { target: { value: 'Sende die Antwort.' } });
      fireEvent.keyDown(feld, { key: 'Enter' });
      await act(async () => { await vi.advanceTimersByTimeAsync(10); });
      expect(senden).toHaveBeenCalledTimes(1);
      expect(await zaehlen(2000)).toBeGreaterThanOrEqual(9);
      await zaehlen(28_500);
      expect(await zaehlen(3000)).toBeLessThanOrEqual(4);
      // Nothing waits: no fast loading even right after a send.
      zustand = (g) => grund(g);
      fireEvent.change(feld, { target: { value: 'Danke.' } });
      fireEvent.keyDown(feld, { key: 'Enter' });
      await act(async () => { await vi.advanceTimersByTimeAsync(10); });
      expect(await zaehlen(2000)).toBeLessThanOrEqual(3);
    } finally {
      vi.useRealTimers();
    }
  });

  it('eine Meldung des Kerns lädt den Stand sofort und arbeitet die Änderungen ein', async () => {
    vi.useFakeTimers();
    try {
      let melden: (g: number) => void = () => {};
      vi.spyOn(api, 'agentStandAbonnieren').mockImplementation(async (f: (g: number) => void) => {
        melden = f;
        return async () => {};
      });
      const stand = vi.mocked(api.agentStand);
      const nachricht = { id: 1, rolle: 'assistent', text: 'Hallo, ich bin Kel.' };
      stand.mockImplementation(async (g: number, _lean: boolean, seit?: string) =>
        seit === 's-1'
          ? ({ seit: 's-1', stand: 's-2', listen: { nachrichten: { weg: [], neu: [{ id: 2, rolle: 'assistent', text: 'Die Karte ist da.' }], vorne: false } } } as unknown as Chatzustand)
          : grund(g, { stand: 's-1', nachrichten: [nachricht] }));
      render(<Chatfenster anfangsOffen />);
      await act(async () => { await vi.advanceTimersByTimeAsync(10); });
      expect(screen.queryByText('Die Karte ist da.')).toBeNull();
      const vorher = stand.mock.calls.length;
      await act(async () => {
        melden(2);
        await vi.advanceTimersByTimeAsync(1);
      });
      expect(stand.mock.calls.length).toBe(vorher);
      await act(async () => {
        melden(1);
        await vi.advanceTimersByTimeAsync(1);
      });
      expect(stand.mock.calls.length).toBe(vorher + 1);
      expect(stand.mock.calls.at(-1)).toEqual([1, true, 's-1']);
      expect(screen.getByText('Die Karte ist da.')).toBeTruthy();
      expect(screen.getByText('Hallo, ich bin Kel.')).toBeTruthy();
    } finally {
      vi.useRealTimers();
    }
  });

  it('eine verborgene Seite lädt nicht', async () => {
    vi.useFakeTimers();
    try {
      const stand = vi.mocked(api.agentStand);
      render(<Chatfenster anfangsOffen />);
      await act(async () => { await vi.advanceTimersByTimeAsync(10); });
      const vorher = stand.mock.calls.length;
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
      await act(async () => { await vi.advanceTimersByTimeAsync(7000); });
      expect(stand.mock.calls.length).toBe(vorher);
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => false });
      await act(async () => { await vi.advanceTimersByTimeAsync(2100); });
      expect(stand.mock.calls.length).toBeGreaterThan(vorher);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('Attrappenbetrieb', () => {
  it('zeigt den Stand in der Form des Kerns: Freigaben, Etappenauftrag, Hinweise', async () => {
    vi.restoreAllMocks();
    render(<Chatfenster anfangsOffen />);
    const senden = await screen.findByRole('article', { name: 'Freigabe 41' });
    expect(within(senden).getByText(/Angebot-Q1\.pdf/)).toBeTruthy();
    const verschieben = screen.getByRole('article', { name: 'Freigabe 42' });
    expect((within(verschieben).getByRole('button', { name: 'Ja, verschieben' }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByRole('article', { name: 'Arbeitsauftrag: Rechnungen ablegen' })).toBeTruthy();
    expect(screen.getByRole('region', { name: 'Wiedervorlagen waren fällig' })).toBeTruthy();
    expect(screen.getByText('Bundesfinanzministerium')).toBeTruthy();
    expect(screen.queryByText('lese die Mail …')).toBeNull();
  });
});
