import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api } from '../api/client';
import { Notizansicht } from './Notizansicht';
import { liegengeblieben, zuletztSpeicher } from './speicher';

const live = vi.hoisted(() => ({ wert: true }));
vi.mock('../api/client', async (original) => {
  const m = await original<typeof import('../api/client')>();
  return { ...m, get isLive() { return live.wert; } };
});

const ANNA = 'anna@beispiel.de';
const EX = 'chef@firma.de';
const n = (id: string, titel: string, mehr: Record<string, unknown> = {}) => ({
  id, titel, text: `${titel} Text`, html: '', erstelltMs: 1_700_000_000_000, geaendertMs: 1_700_000_000_000, ordner: '', nurHier: false, ...mehr,
});

function kern(notizen: unknown[] = [n('a', 'Alpha'), n('b', 'Beta', { nurHier: true })], konten = [{ adresse: ANNA, name: 'Anna', verbunden: true, protokoll: 'imap' }]) {
  vi.spyOn(api, 'konten').mockResolvedValue(konten);
  vi.spyOn(api, 'notizordner').mockResolvedValue([]);
  vi.spyOn(api, 'diktatLage').mockResolvedValue({ hier: false, name: '' });
  return vi.spyOn(api, 'notizen').mockResolvedValue(notizen);
}
const zeile = (titel: string) => [...document.querySelectorAll<HTMLElement>('.notes-row')].find((e) => e.querySelector('.notes-row-title')?.textContent === titel)!;
const titelFeld = () => screen.getByLabelText('Titel') as HTMLInputElement;

beforeEach(() => {
  localStorage.clear();
  zuletztSpeicher.setzen({});
  liegengeblieben.clear();
  live.wert = true;
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('Notizansicht', { timeout: 30_000 }, () => {
  it('saves a new note 800 ms after typing with id null, and the next save names the answered id', async () => {
    kern([]);
    const merken = vi.spyOn(api, 'notizMerken').mockResolvedValue('n1a-2b');
    render(<Notizansicht />);
    fireEvent.click((await screen.findAllByRole('button', { name: /Neue Notiz/ }))[0]);
    await waitFor(() => expect(titelFeld()).toBeTruthy());
    fireEvent.change(titelFeld(), { target: { value: 'Einkauf' } });
    await waitFor(() => expect(merken).toHaveBeenCalledTimes(1));
    expect(merken).toHaveBeenCalledWith(null, 'Einkauf', '', '', null, false);
    // A local id shows "nur hier" at once.
    await waitFor(() => expect(within(screen.getByRole('region', { name: 'Notiz' })).getByText('nur hier')).toBeTruthy());
    expect(zuletztSpeicher.lesen()[ANNA]).toBe('n1a-2b');
    fireEvent.change(titelFeld(), { target: { value: 'Einkauf Samstag' } });
    fireEvent.keyDown(titelFeld(), { key: 's', ctrlKey: true });
    await waitFor(() => expect(merken).toHaveBeenCalledTimes(2));
    expect(merken.mock.calls[1][0]).toBe('n1a-2b');
    expect(document.querySelectorAll('.notes-row[data-notiz]').length).toBe(1);
  });

  it('drops an empty new note without a request when another note opens', async () => {
    kern();
    const merken = vi.spyOn(api, 'notizMerken').mockResolvedValue('x');
    render(<Notizansicht />);
    await waitFor(() => expect(zeile('Alpha')).toBeTruthy());
    fireEvent.click(screen.getAllByRole('button', { name: /Neue Notiz/ })[0]);
    await waitFor(() => expect(titelFeld()).toBeTruthy());
    fireEvent.click(zeile('Alpha'));
    await waitFor(() => expect(titelFeld().value).toBe('Alpha'));
    expect(merken).not.toHaveBeenCalled();
  });

  it('refuses to switch after a failed save, and refuses an emptied note', async () => {
    kern();
    vi.spyOn(api, 'notizMerken').mockRejectedValue('Der Kern ist beschäftigt.');
    render(<Notizansicht />);
    await waitFor(() => expect(zeile('Alpha')).toBeTruthy());
    fireEvent.click(zeile('Alpha'));
    await waitFor(() => expect(titelFeld().value).toBe('Alpha'));
    fireEvent.change(titelFeld(), { target: { value: 'Alpha 2' } });
    fireEvent.click(zeile('Beta'));
    await waitFor(() => expect(screen.getByTestId('notizstatus').textContent).toContain('Die Notiz liess sich nicht speichern. Der Kern ist beschäftigt.'));
    expect(titelFeld().value).toBe('Alpha 2');
    expect(screen.getByRole('button', { name: 'Nochmal versuchen' })).toBeTruthy();
    fireEvent.change(titelFeld(), { target: { value: '' } });
    const editor = screen.getByRole('textbox', { name: 'Text' });
    editor.innerHTML = '';
    fireEvent.input(editor);
    fireEvent.click(screen.getByRole('button', { name: 'Nochmal versuchen' }));
    await waitFor(() => expect(screen.getByTestId('notizstatus').textContent).toBe(
      'Eine Notiz ohne Titel und ohne Text nimmt der Kern nicht an. Schreib etwas hinein — oder lösch sie in der Liste.'));
  });

  it('keeps a note whose save failed as the view went away, and reopens it changed', async () => {
    kern();
    vi.spyOn(api, 'notizMerken').mockRejectedValue('weg');
    const { unmount } = render(<Notizansicht />);
    await waitFor(() => expect(zeile('Alpha')).toBeTruthy());
    fireEvent.click(zeile('Alpha'));
    await waitFor(() => expect(titelFeld().value).toBe('Alpha'));
    fireEvent.change(titelFeld(), { target: { value: 'Alpha geändert' } });
    unmount();
    await waitFor(() => expect(liegengeblieben.size).toBe(1));
    render(<Notizansicht />);
    await waitFor(() => expect(titelFeld().value).toBe('Alpha geändert'));
    expect(screen.getByTestId('notizstatus').textContent).toContain('Die Notiz liess sich nicht speichern. weg');
  });

  it('forgets a deleted open note as last note, and words the question by where the note lives', async () => {
    kern();
    zuletztSpeicher.setzen({ [ANNA]: 'b' });
    const loeschen = vi.spyOn(api, 'notizLoeschen').mockResolvedValue({ weg: true, hinweis: null });
    render(<Notizansicht />);
    await waitFor(() => expect(titelFeld().value).toBe('Beta'));
    fireEvent.click(screen.getByRole('button', { name: 'Notiz löschen' }));
    const frage = await screen.findByRole('alertdialog');
    expect(within(frage).getByText('Notizen liegen nur auf diesem Rechner. Kein Abgleich holt sie zurück.')).toBeTruthy();
    expect(document.activeElement?.textContent).toBe('Abbrechen');
    fireEvent.click(within(frage).getByRole('button', { name: 'Löschen' }));
    await waitFor(() => expect(loeschen).toHaveBeenCalledWith('b', null));
    expect(zuletztSpeicher.lesen()[ANNA]).toBeUndefined();
    expect(screen.getByText('Keine Notiz gewählt')).toBeTruthy();
    fireEvent.click(within(zeile('Alpha')).getByRole('button', { name: 'Löschen' }));
    expect(within(await screen.findByRole('alertdialog')).getByText('Die Notiz wird beim Anbieter gelöscht — Outlook und jedes andere Gerät sehen sie danach auch nicht mehr.')).toBeTruthy();
  });

  it('files a new note into the chosen folder and keeps one note under the id filing answers', async () => {
    const konten = [{ adresse: EX, name: 'Chef', verbunden: true, protokoll: 'ews' }];
    kern([], konten);
    vi.spyOn(api, 'notizordner').mockResolvedValue([{ id: 'std', name: 'Notizen', standard: true, anzahl: 0 }, { id: 'proj', name: 'Projekte', standard: false, anzahl: 0 }]);
    vi.spyOn(api, 'notizMerken').mockResolvedValue('AAA1');
    const ablegen = vi.spyOn(api, 'notizAblegen').mockResolvedValue('BBB2');
    render(<Notizansicht />);
    fireEvent.click(await screen.findByRole('button', { name: /Projekte/ }));
    fireEvent.click(screen.getAllByRole('button', { name: /Neue Notiz/ })[0]);
    await waitFor(() => expect(titelFeld()).toBeTruthy());
    fireEvent.change(titelFeld(), { target: { value: 'Plan' } });
    fireEvent.keyDown(titelFeld(), { key: 's', ctrlKey: true });
    await waitFor(() => expect(ablegen).toHaveBeenCalledWith('AAA1', 'proj', EX));
    await waitFor(() => expect([...document.querySelectorAll('.notes-row[data-notiz]')].map((e) => e.getAttribute('data-notiz'))).toEqual(['BBB2']));
    expect(zuletztSpeicher.lesen()[EX]).toBe('BBB2');
  });

  it('shows a rename warning with "Schließen" and keeps the new name', async () => {
    kern([], [{ adresse: EX, name: 'Chef', verbunden: true, protokoll: 'ews' }]);
    vi.spyOn(api, 'notizordner').mockResolvedValue([{ id: 'std', name: 'Notizen', standard: true, anzahl: 0 }, { id: 'proj', name: 'Projekte', standard: false, anzahl: 0 }]);
    vi.spyOn(api, 'renameNoteFolder').mockResolvedValue({ applied: true, warning: 'Outlook zeigt den neuen Namen erst nach dem nächsten Abgleich.' });
    render(<Notizansicht />);
    fireEvent.contextMenu(await screen.findByRole('button', { name: /Projekte/ }));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Ordner umbenennen …' }));
    const feld = screen.getByLabelText('Neuer Ordnername');
    fireEvent.change(feld, { target: { value: 'Vorhaben' } });
    fireEvent.keyDown(feld, { key: 'Enter' });
    const hinweis = await screen.findByRole('alertdialog');
    expect(hinweis.textContent).toContain('Outlook zeigt den neuen Namen erst nach dem nächsten Abgleich.');
    fireEvent.click(within(hinweis).getByRole('button', { name: 'Schließen' }));
    expect(screen.getByRole('button', { name: /Vorhaben/ })).toBeTruthy();
  });

  it('creates, pins, reorders and deletes folders of an Exchange mailbox', async () => {
    kern([], [{ adresse: EX, name: 'Chef', verbunden: true, protokoll: 'ews' }]);
    vi.spyOn(api, 'notizordner').mockResolvedValue([
      { id: 'std', name: 'Notizen', standard: true, anzahl: 0 }, { id: 'a', name: 'Akten', standard: false, anzahl: 1 }, { id: 'b', name: 'Belege', standard: false, anzahl: 2 },
    ]);
    const anlegen = vi.spyOn(api, 'notizordnerAnlegen').mockResolvedValue({ id: 'c', name: 'Chroniken', standard: false, anzahl: 0 });
    const rang = vi.spyOn(api, 'notizordnerRang').mockResolvedValue(undefined);
    const entfernen = vi.spyOn(api, 'notizordnerEntfernen').mockResolvedValue(undefined);
    render(<Notizansicht />);
    const kopf = await screen.findByRole('button', { name: /^Chef/ });
    fireEvent.contextMenu(kopf);
    fireEvent.click(screen.getByRole('menuitem', { name: 'Neuer Ordner' }));
    const feld = await screen.findByPlaceholderText('Name des Ordners');
    fireEvent.keyDown(feld, { key: 'Escape' });
    expect(screen.queryByPlaceholderText('Name des Ordners')).toBeNull();
    fireEvent.contextMenu(kopf);
    fireEvent.click(screen.getByRole('menuitem', { name: 'Neuer Ordner' }));
    fireEvent.change(await screen.findByPlaceholderText('Name des Ordners'), { target: { value: ' Chroniken ' } });
    fireEvent.blur(screen.getByPlaceholderText('Name des Ordners'));
    await waitFor(() => expect(anlegen).toHaveBeenCalledWith('Chroniken', EX));
    await waitFor(() => expect(screen.getByRole('button', { name: /Chroniken/ }).getAttribute('aria-pressed')).toBe('true'));
    // Pinned: the folder moves into "Favoriten".
    fireEvent.click(within(document.querySelector<HTMLElement>('[data-notizordner="b"]')!).getByRole('button', { name: 'Oben anheften' }));
    expect(within(screen.getByRole('region', { name: 'Favoriten' })).getByRole('button', { name: /Belege/ })).toBeTruthy();
    // Reordered: Akten before Notizen (jsdom's drop counts as the upper half).
    const ziel = document.querySelector<HTMLElement>('[data-notizordner="std"]')!;
    fireEvent.dragStart(within(document.querySelector<HTMLElement>('[data-notizordner="a"]')!).getByRole('button', { name: /Akten/ }), { dataTransfer: { setData() {}, types: ['text/plain'] } });
    fireEvent.dragOver(ziel, { dataTransfer: { types: ['text/plain'] } });
    fireEvent.drop(ziel, { dataTransfer: { types: ['text/plain'], getData: () => '' } });
    await waitFor(() => expect(rang).toHaveBeenCalledWith(['a', 'std', 'b', 'c'], EX));
    fireEvent.contextMenu(screen.getByRole('button', { name: /Akten/ }));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Ordner löschen …' }));
    fireEvent.click(screen.getByRole('button', { name: 'Löschen' }));
    await waitFor(() => expect(entfernen).toHaveBeenCalledWith('a', EX));
    await waitFor(() => expect(screen.queryByRole('button', { name: /Akten/ })).toBeNull());
  });

  it('a rewrite refused for a number leaves the note as it was and names the reason', async () => {
    kern([n('a', 'Lieferung', { text: 'Am 15.03. kommen 40 Stück.' })]);
    const grund = 'Assistent: Antwort passt nicht zur erwarteten Form: „15“ aus dem eigenen Text fehlt im Ergebnis von „kuerzen“';
    const hilfe = vi.spyOn(api, 'schreibhilfe').mockResolvedValue({ kind: 'verworfen', fehler: grund });
    const merken = vi.spyOn(api, 'notizMerken').mockResolvedValue('a');
    render(<Notizansicht />);
    await waitFor(() => expect(zeile('Lieferung')).toBeTruthy());
    fireEvent.click(zeile('Lieferung'));
    await waitFor(() => expect(titelFeld().value).toBe('Lieferung'));
    fireEvent.click(screen.getByRole('button', { name: /Kürzen/ }));
    expect((await screen.findByRole('alert')).textContent).toBe(`Kürzen ging nicht. ${grund}`);
    expect(hilfe).toHaveBeenCalledTimes(1);
    expect(merken).not.toHaveBeenCalled();
  });

  it('shows the note about the missing core outside the application', async () => {
    live.wert = false;
    kern();
    render(<Notizansicht />);
    expect(await screen.findByText('Ohne die Fenra Kelvo-Hülle gibt es keinen Kern. Hier lässt sich nichts speichern.')).toBeTruthy();
  });
});
