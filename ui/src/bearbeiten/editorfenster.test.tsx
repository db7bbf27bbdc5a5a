import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { api } from '../api/client';
import { BEREIT, Editorfenster, KEL_GEAENDERT } from './Editorfenster';

const URSPRUNG = 'http://editor.localhost:4711';

function vorbereiten(stand: { name: string; nachricht?: string | null; konto?: string | null }, kann = ['ueberarbeiten', 'auftrag']) {
  vi.spyOn(api, 'pluginEditor').mockResolvedValue({ da: true, klage: '', kann, ursprung: URSPRUNG, einstieg: `${URSPRUNG}/bearbeiten.html` });
  vi.spyOn(api, 'bearbeitungStand').mockResolvedValue(stand);
  vi.spyOn(api, 'hasModel').mockResolvedValue(true);
  return {
    melden: vi.spyOn(api, 'officeRegister').mockResolvedValue(null),
    holen: vi.spyOn(api, 'officeRequests').mockResolvedValue([]),
    fertig: vi.spyOn(api, 'officeComplete').mockResolvedValue(null),
    abmelden: vi.spyOn(api, 'officeUnregister').mockResolvedValue(null),
  };
}

function nachricht(source: MessageEventSource | null | undefined, origin: string, data: unknown) {
  act(() => {
    window.dispatchEvent(new MessageEvent('message', { source: source ?? null, origin, data }));
  });
}

async function oeffnen() {
  const lauscher = vi.spyOn(window, 'addEventListener');
  const r = render(<Editorfenster schluessel="k" />);
  const rahmen = await waitFor(() => {
    const f = r.container.querySelector('iframe');
    if (!f) throw new Error('kein Rahmen');
    return f;
  });
  // The frame shows before its effect listens; messages count only after that.
  await waitFor(() => expect(lauscher).toHaveBeenCalledWith('message', expect.any(Function)));
  const seite = rahmen.contentWindow as Window;
  const gepostet = vi.spyOn(seite, 'postMessage');
  const editor = (d: object) => nachricht(seite, URSPRUNG, { quelle: 'tarvex-editor', ...d });
  return { ...r, rahmen, seite, gepostet, editor };
}

const knopf = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;
const zeile = () => document.querySelector('.ef-zeile')?.textContent;

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  localStorage.clear();
});

describe('Editorfenster', () => {
  it('rahmt die Editorseite und trägt Aufträge; nur der eigene Rahmen auf dem Editorursprung zählt', async () => {
    const s = vorbereiten({ name: 'Mappe & Plan.docx' });
    s.holen.mockResolvedValueOnce([{ id: 7, tool: 'office.read_range', arguments: { session: 'k' } }]);
    const { rahmen, seite, gepostet, unmount } = await oeffnen();
    expect(rahmen.getAttribute('src')).toBe(`${URSPRUNG}/bearbeiten.html?schluessel=k&name=Mappe+%26+Plan.docx`);
    expect(rahmen.getAttribute('title')).toBe('Mappe & Plan.docx');
    expect(document.title).toBe('Mappe & Plan.docx – Fenra Kelvo');

    nachricht(window, URSPRUNG, { source: 'kel-office', type: 'capabilities', capabilities: ['office.read_range'] });
    nachricht(seite, 'http://fremd.localhost', { source: 'kel-office', type: 'capabilities', capabilities: ['office.read_range'] });
    nachricht(window, URSPRUNG, { quelle: 'tarvex-editor', art: 'offen' });
    nachricht(seite, 'http://fremd.localhost', { quelle: 'tarvex-editor', art: 'offen' });
    // A cycle after those messages found no abilities and so registered nothing.
    await waitFor(() => expect(gepostet).toHaveBeenCalledWith({ type: 'kel-office-capabilities' }, URSPRUNG), { timeout: 5000 });
    expect(s.melden).not.toHaveBeenCalled();
    expect(zeile()).toBe('Der Editor wird geladen …');

    nachricht(seite, URSPRUNG, { source: 'kel-office', type: 'capabilities', capabilities: ['office.read_range'] });
    await waitFor(() => expect(s.melden).toHaveBeenCalledWith('k', ['office.read_range'], expect.any(Boolean)), { timeout: 5000 });
    await waitFor(() =>
      expect(gepostet).toHaveBeenCalledWith(
        { type: 'kel-office-request', request: { id: 7, tool: 'office.read_range', arguments: { session: 'k' } } }, URSPRUNG),
    { timeout: 5000 });
    nachricht(seite, URSPRUNG, { source: 'kel-office', type: 'result', id: 7, result: { rows: 1 } });
    await waitFor(() => expect(s.fertig).toHaveBeenCalledWith('k', 7, { rows: 1 }));

    // Ctrl+P prints through the editor and never reaches the window's own printing.
    const druck = vi.spyOn(window, 'print').mockImplementation(() => {});
    const ereignis = new KeyboardEvent('keydown', { key: 'p', ctrlKey: true, cancelable: true });
    act(() => void window.dispatchEvent(ereignis));
    expect(ereignis.defaultPrevented).toBe(true);
    expect(gepostet).toHaveBeenCalledWith({ type: 'kel-office-print' }, URSPRUNG);
    expect(druck).not.toHaveBeenCalled();
    unmount();
    expect(s.abmelden).toHaveBeenCalledWith('k');
  });

  it('Status der Editorseite; Speichern schaltet das Anhängen frei, ohne Herkunftsmail nie als Antwort; Kels Änderung sperrt es wieder', async () => {
    const s = vorbereiten({ name: 'Angebot.docx', nachricht: null });
    s.holen.mockResolvedValueOnce([]).mockResolvedValueOnce([{ id: 9, tool: 'office.write_range' }]);
    const { seite, gepostet, editor } = await oeffnen();
    editor({ art: 'offen' });
    expect(zeile()).toBe(BEREIT);
    expect(knopf('An neue Nachricht anhängen').disabled).toBe(true);

    fireEvent.click(knopf('Speichern'));
    expect(gepostet).toHaveBeenCalledWith({ art: 'speichern' }, URSPRUNG);
    expect(zeile()).toBe('Wird gespeichert …');
    expect(knopf('Speichern').disabled).toBe(true);
    editor({ art: 'gespeichert', groesse: 3072 });
    expect(zeile()).toBe('Gespeichert (3 KB).');
    expect(knopf('An neue Nachricht anhängen').disabled).toBe(false);
    expect(knopf('Speichern unter …').disabled).toBe(false);
    expect(knopf('Als Antwort anhängen').disabled).toBe(true);

    editor({ art: 'warnung', text: 'Makros sind aus.' });
    expect(zeile()).toBe('Hinweis aus dem Editor: Makros sind aus.');

    nachricht(seite, URSPRUNG, { source: 'kel-office', type: 'capabilities', capabilities: ['office.write_range'] });
    await waitFor(() => expect(gepostet).toHaveBeenCalledWith({ type: 'kel-office-request', request: { id: 9, tool: 'office.write_range' } }, URSPRUNG), { timeout: 5000 });
    nachricht(seite, URSPRUNG, { source: 'kel-office', type: 'result', id: 9, result: { ok: true, unsaved: true } });
    await waitFor(() => expect(screen.getByText(KEL_GEAENDERT)).toBeTruthy());
    expect(knopf('An neue Nachricht anhängen').disabled).toBe(true);
    editor({ art: 'fehler', wo: 'Speichern' });
    expect(screen.getByRole('alert').textContent).toBe('Speichern: unbekannter Fehler');
  });

  it('hängt die gespeicherte Fassung an eine Antwort: Übergabe, Verfassenfenster, dann zu', async () => {
    vorbereiten({ name: 'Angebot.docx', nachricht: 'm42', konto: 'anna@beispiel.de' });
    const ende = vi.spyOn(api, 'bearbeitungAbschliessen').mockResolvedValue('uebergabe-1');
    const auf = vi.spyOn(api, 'fensterOeffnen').mockResolvedValue(null);
    const zu = vi.spyOn(api, 'fensterSchliessen').mockResolvedValue(null);
    const { editor } = await oeffnen();
    editor({ art: 'gespeichert', groesse: 10 });
    fireEvent.click(knopf('Als Antwort anhängen'));
    await waitFor(() => expect(zu).toHaveBeenCalled());
    expect(ende).toHaveBeenCalledWith('k');
    const [pfad, titel, art] = auf.mock.calls[0] as [string, string, string];
    expect([titel, art]).toEqual(['Verfassen – Fenra Kelvo', 'verfassen']);
    const token = decodeURIComponent(/token=([^&]+)/.exec(pfad)?.[1] ?? '');
    expect(token).toMatch(/^\d+-[0-9a-z]{6}$/);
    expect(JSON.parse(localStorage.getItem(`kp.fensterdraft.${token}`) ?? 'null')).toEqual({
      an: '', cc: '', bcc: '', betreff: '', html: '', uebernahme: 'uebergabe-1', mailId: 'm42', konto: 'anna@beispiel.de', modus: 'antwort',
    });
  });

  it.each([
    ['Quartal.xlsx', 'Der Assistent überarbeitet bisher nur Textdokumente und Folien. In Tabellen liest der Editor den markierten Zellbereich gar nicht heraus.'],
    ['Plan.odt', 'Der Assistent überarbeitet bisher nur Textdokumente und Folien.'],
    ['Folien.pptx', 'Am markierten Text'],
    ['Brief.docx', 'Am markierten Stück, sonst am ganzen Dokument'],
  ])('die Schreibhilfeleiste für %s', async (name, text) => {
    vorbereiten({ name });
    await oeffnen();
    expect(screen.getByText(text)).toBeTruthy();
    expect(!!screen.queryByRole('button', { name: 'Kürzen' })).toBe(/\.(docx|pptx)$/.test(name));
  });

  it('Schreiben liest, fragt das Modell, setzt ein und warnt vor ungedeckten Zahlen; ein stummer Editor scheitert nach 30 s', async () => {
    vorbereiten({ name: 'Brief.docx', konto: 'anna@beispiel.de' });
    const wunsch = vi.spyOn(api, 'schreibwunsch').mockResolvedValue({ text: 'Neu 17 Stück', ungedeckteZahlen: ['17'] });
    const { gepostet, editor } = await oeffnen();
    fireEvent.change(screen.getByRole('textbox', { name: 'Auftrag an den Assistenten' }), { target: { value: 'Einleitung' } });
    fireEvent.click(knopf('Schreiben'));
    expect(gepostet).toHaveBeenCalledWith({ art: 'ki-lesen', auchLeer: true }, URSPRUNG);
    editor({ art: 'ki-text', woher: 'dokument', text: 'Alt' });
    await waitFor(() => expect(wunsch).toHaveBeenCalledWith('Einleitung', 'Alt', 'anna@beispiel.de'));
    await waitFor(() => expect(gepostet).toHaveBeenCalledWith({ art: 'ki-ersetzen', text: 'Neu 17 Stück' }, URSPRUNG));
    editor({ art: 'ki-ersetzt' });
    expect(await screen.findByText('Eingesetzt — bitte die Zahlen unten nachsehen. Strg+Z nimmt es zurück.')).toBeTruthy();
    expect(screen.getByText('17').tagName).toBe('B');

    vi.useFakeTimers();
    try {
      fireEvent.click(knopf('Schreiben'));
      await act(async () => void vi.advanceTimersByTime(30_000));
    } finally {
      vi.useRealTimers();
    }
    expect(await screen.findByText('Der Auftrag ging nicht durch. Der Editor hat auf „Lesen“ nicht geantwortet.')).toBeTruthy();
  });

  it('eine wegen einer Zahl verworfene Antwort setzt nichts ein und nennt den Grund', async () => {
    vorbereiten({ name: 'Brief.docx', konto: 'anna@beispiel.de' });
    const grund = 'Assistent: Antwort passt nicht zur erwarteten Form: „15“ aus dem eigenen Text fehlt im Ergebnis von „kuerzen“';
    vi.spyOn(api, 'schreibhilfe').mockResolvedValue({ kind: 'verworfen', fehler: grund });
    const { gepostet, editor } = await oeffnen();
    fireEvent.click(knopf('Kürzen'));
    editor({ art: 'ki-text', woher: 'auswahl', text: 'Am 15.03. kommen 40 Stück.' });
    expect(await screen.findByText(`Kürzen ging nicht. ${grund}`)).toBeTruthy();
    expect(gepostet).not.toHaveBeenCalledWith(expect.objectContaining({ art: 'ki-ersetzen' }), URSPRUNG);
  });

  it('zeigt ohne Editorpaket dessen Klage', async () => {
    vi.spyOn(api, 'pluginEditor').mockResolvedValue({ da: false, klage: 'Das Editor-Plugin fehlt.', ursprung: '', einstieg: '' });
    vi.spyOn(api, 'bearbeitungStand').mockResolvedValue({ name: 'x.docx' });
    vi.spyOn(api, 'hasModel').mockResolvedValue(false);
    const { findByRole, container } = render(<Editorfenster schluessel="k" />);
    expect((await findByRole('alert')).textContent).toBe('Der eingebaute Editor steht nicht bereit: Das Editor-Plugin fehlt.');
    expect(container.querySelector('iframe')).toBeNull();
  });
});
