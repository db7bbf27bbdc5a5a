import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useState } from 'react';
import { api } from '../api/client';
import { ENDGUELTIG_TEXT, ENDGUELTIG_TITEL, Nachrichtenansicht } from './Nachrichtenansicht';
import { nachrichtenspeicher } from './speicher';
import { toMail } from '../api/hilfen';

const HAUPT = 'anna@beispiel.de';
const MIT_KORB = [{ id: 'INBOX', name: 'Posteingang', role: 'inbox' }, { id: 'Papierkorb', name: 'Papierkorb', role: 'trash' }];
const OHNE_KORB = [{ id: 'INBOX', name: 'Posteingang', role: 'inbox' }];

function zeile(i: number, mehr: Record<string, unknown> = {}) {
  return { id: `m${i}`, folder: 'INBOX', fromLabel: `Absender ${i}`, fromEmail: `a${i}@beispiel.de`, subject: `Betreff ${i}`, receivedAt: 1_700_000_000_000 - i * 60_000, isRead: true, ...mehr };
}

// A fake core: the mail view's commands answer from these lists.
function kern(o: { ordner?: unknown[]; zeilen?: Record<string, unknown>[]; total?: number } = {}) {
  const zeilen = o.zeilen ?? [zeile(1), zeile(2), zeile(3)];
  vi.spyOn(api, 'folders').mockResolvedValue(o.ordner ?? MIT_KORB);
  vi.spyOn(api, 'kontoAktuell').mockResolvedValue(HAUPT);
  vi.spyOn(api, 'konten').mockResolvedValue([]);
  vi.spyOn(api, 'postausgang').mockResolvedValue([]);
  vi.spyOn(api, 'klickLiest').mockResolvedValue(true);
  vi.spyOn(api, 'message').mockImplementation(async (id: string) => ({ ...zeilen.find((z) => z.id === id), body: ['Hallo'], html: null, anhaenge: [] }));
  return vi.spyOn(api, 'messagePage').mockImplementation(async (_f: unknown, _k: unknown, offset = 0, limit = 1000) => ({
    messages: zeilen.slice(offset, offset + limit), total: o.total ?? zeilen.length,
  }));
}

function Ansicht({ start = 'INBOX', stand = 0 }: { start?: string; stand?: number }) {
  const [ordner, setOrdner] = useState<string | null>(start);
  const [mail, setMail] = useState<string | null>(null);
  return <Nachrichtenansicht ordnerKey={ordner} setOrdnerKey={setOrdner} mailKey={mail} setMailKey={setMail} onCompose={() => {}} stand={stand} />;
}

async function zeilenDa(n: number) {
  await waitFor(() => expect(document.querySelectorAll('[data-mail-row]')).toHaveLength(n));
}
function zeileVon(id: string) {
  return document.querySelector(`[data-mail-row="${id}"]`) as HTMLElement;
}

beforeEach(() => {
  const c = nachrichtenspeicher();
  c.nachrichten.clear();
  c.messageTotals.clear();
  c.details.clear();
  c.ordner = [];
  c.ordnerGeholt = false;
  c.konto = null;
  localStorage.clear();
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('Nachrichtenansicht', () => {
  it('loads as many mails as the cache holds, then the rest by the button', async () => {
    const zeilen = Array.from({ length: 1500 }, (_, i) => zeile(i));
    const seite = kern({ zeilen });
    const c = nachrichtenspeicher();
    c.konto = HAUPT;
    c.nachrichten.set('INBOX', zeilen.slice(0, 1200).map((z) => toMail(z)));
    c.messageTotals.set('INBOX', 1500);
    render(<Ansicht />);
    // Plain selectors: text queries over 1,500 rows are slow in jsdom.
    const text = (sel: string) => document.querySelector(sel)?.textContent;
    await waitFor(() => expect(text('.kp-zaehler')).toBe('1.200 von 1.500 geladen'));
    expect(seite.mock.calls[0]).toEqual(['INBOX', null, 0, 1200]);
    fireEvent.click(document.querySelector('.kp-mehr')!);
    await waitFor(() => expect(text('.kp-ende')).toBe('Alle lokal vorhandenen Nachrichten geladen'), { timeout: 10_000 });
    expect(seite.mock.calls.at(-1)).toEqual(['INBOX', null, 0, 2200]);
    expect(text('.kp-zaehler')).toBe('1.500 von 1.500 geladen');
    expect(document.querySelector('.kp-mehr')).toBeNull();
  }, 60_000);

  it('keeps a further page asked for while sync passes reload the list', async () => {
    const zeilen = Array.from({ length: 2500 }, (_, i) => zeile(i));
    const seite = kern({ zeilen });
    // Each load waits until the test lets it go, as a slow core would.
    const offen: (() => void)[] = [];
    seite.mockImplementation((_f: unknown, _k: unknown, offset = 0, limit = 1000) =>
      new Promise((fertig) => offen.push(() => fertig({ messages: zeilen.slice(offset, offset + limit), total: zeilen.length }))));
    const loslassen = async () => {
      await waitFor(() => expect(offen.length).toBeGreaterThan(0));
      await act(async () => offen.shift()!());
    };
    const text = (sel: string) => document.querySelector(sel)?.textContent;
    const { rerender } = render(<Ansicht stand={0} />);
    await loslassen();
    await waitFor(() => expect(text('.kp-zaehler')).toBe('1.000 von 2.500 geladen'));
    // A sync pass starts a reload; the button is pressed while it runs, and two
    // further passes follow before anything answers.
    rerender(<Ansicht stand={1} />);
    fireEvent.click(document.querySelector('.kp-mehr')!);
    rerender(<Ansicht stand={2} />);
    rerender(<Ansicht stand={3} />);
    expect(offen).toHaveLength(1);
    await loslassen();
    await loslassen();
    await waitFor(() => expect(text('.kp-zaehler')).toBe('2.000 von 2.500 geladen'), { timeout: 10_000 });
    expect(offen).toHaveLength(0);
    expect(seite.mock.calls.map((c) => c.slice(2))).toEqual([[0, 1000], [0, 1000], [0, 2000]]);
  }, 60_000);

  it('deletes two selected mails as one undo entry and takes them back with Ctrl+Z', async () => {
    kern();
    const loeschen = vi.spyOn(api, 'loeschen').mockImplementation(async (id: string) => `job-${id}`);
    let freigeben!: () => void;
    const halt = new Promise<void>((ok) => (freigeben = ok));
    vi.spyOn(api, 'auftragStand').mockImplementation(async () => {
      await halt;
      return { vorhanden: true, erledigt: false, kennung: '' };
    });
    vi.spyOn(api, 'auftragVerwerfen').mockResolvedValue(true);
    const zurueck = vi.spyOn(api, 'nachrichtZurueckholen').mockResolvedValue(true);
    render(<Ansicht />);
    await zeilenDa(3);
    await waitFor(() => expect(nachrichtenspeicher().ordnerGeholt).toBe(true));
    fireEvent.click(zeileVon('m1'), { ctrlKey: true });
    fireEvent.click(zeileVon('m2'), { ctrlKey: true });
    expect(screen.getByText('2 ausgewählt')).toBeTruthy();
    fireEvent.keyDown(document.body, { key: 'Delete' });
    await zeilenDa(1);
    expect(loeschen.mock.calls.map((c) => c[0])).toEqual(['m1', 'm2']);

    // Ctrl+Z inside a field does nothing.
    const feld = document.createElement('input');
    document.body.append(feld);
    feld.focus();
    fireEvent.keyDown(feld, { key: 'z', ctrlKey: true });
    expect(api.auftragStand).not.toHaveBeenCalled();
    feld.remove();

    fireEvent.keyDown(document.body, { key: 'z', ctrlKey: true });
    await screen.findByText('Löschen (2) wird zurückgenommen …');
    await act(async () => freigeben());
    await screen.findByText('Zurückgenommen: Löschen (2).');
    expect(zurueck.mock.calls.map((c) => c[0])).toEqual(['m1', 'm2']);
  });

  it('asks before deleting for good in a mailbox without a known trash folder', async () => {
    kern({ ordner: OHNE_KORB });
    const loeschen = vi.spyOn(api, 'loeschen').mockResolvedValue(null);
    render(<Ansicht />);
    await zeilenDa(3);
    await waitFor(() => expect(nachrichtenspeicher().ordnerGeholt).toBe(true));
    fireEvent.click(zeileVon('m1'));
    fireEvent.keyDown(document.body, { key: 'Delete' });
    expect(screen.getByText(ENDGUELTIG_TITEL)).toBeTruthy();
    expect(screen.getByText(ENDGUELTIG_TEXT)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Abbrechen' }));
    expect(loeschen).not.toHaveBeenCalled();
    expect(zeileVon('m1')).toBeTruthy();
    fireEvent.keyDown(document.body, { key: 'Delete' });
    fireEvent.click(screen.getByRole('button', { name: 'Endgültig löschen' }));
    await zeilenDa(2);
    expect(loeschen).toHaveBeenCalledWith('m1', null);
    // The undo says what happened and restores nothing.
    fireEvent.keyDown(document.body, { key: 'z', ctrlKey: true });
    await screen.findByText('Löschen liess sich nicht zurücknehmen. Fenra Kelvo kennt den Papierkorb dieses Postfachs noch nicht und hat deshalb wirklich gelöscht.');
  });

  it('deletes nothing while a compose editor is open', async () => {
    kern();
    const loeschen = vi.spyOn(api, 'loeschen').mockResolvedValue('j');
    render(<Ansicht />);
    await zeilenDa(3);
    fireEvent.click(zeileVon('m1'));
    const editor = document.createElement('div');
    editor.setAttribute('data-mail-composer', '');
    document.body.append(editor);
    fireEvent.keyDown(document.body, { key: 'Delete' });
    editor.remove();
    expect(loeschen).not.toHaveBeenCalled();
  });

  it('reverts a read mark the core refused', async () => {
    kern({ zeilen: [zeile(1, { isRead: false })] });
    vi.spyOn(api, 'gelesen').mockRejectedValue('Speicher: voll.');
    render(<Ansicht />);
    await zeilenDa(1);
    fireEvent.click(screen.getByRole('button', { name: 'Als gelesen markieren' }));
    await screen.findByText('Als gelesen markieren ging nicht. Speicher: voll.');
    expect(zeileVon('m1').querySelector('.kp-lesemarke')?.getAttribute('data-ungelesen')).toBe('1');
  });

  it('leaves an opened mail unread when opening does not mark read', async () => {
    kern({ zeilen: [zeile(1, { isRead: false })] });
    vi.spyOn(api, 'klickLiest').mockResolvedValue(false);
    const gelesen = vi.spyOn(api, 'gelesen').mockResolvedValue(null);
    render(<Ansicht />);
    await zeilenDa(1);
    await waitFor(() => expect(api.klickLiest).toHaveBeenCalled());
    await act(async () => {});
    fireEvent.click(zeileVon('m1'));
    await screen.findByRole('heading', { name: 'Betreff 1' });
    expect(gelesen).not.toHaveBeenCalled();
  });

  it('a mail opened before the mark-on-open setting is known waits for it', async () => {
    for (const an of [false, true]) {
      kern({ zeilen: [zeile(1, { isRead: false })] });
      let antworten: (wert: boolean) => void = () => {};
      vi.spyOn(api, 'klickLiest').mockReturnValue(new Promise((gut) => { antworten = gut; }));
      const gelesen = vi.spyOn(api, 'gelesen').mockResolvedValue(null);
      render(<Ansicht />);
      await zeilenDa(1);
      fireEvent.click(zeileVon('m1'));
      await screen.findByRole('heading', { name: 'Betreff 1' });
      expect(gelesen).not.toHaveBeenCalled();
      await act(async () => antworten(an));
      if (an) await waitFor(() => expect(gelesen).toHaveBeenCalledTimes(1));
      else expect(gelesen).not.toHaveBeenCalled();
      cleanup();
      vi.restoreAllMocks();
    }
  });

  it('after the main account changed, opens its inbox instead of an empty folder of the old one', async () => {
    kern();
    const { rerender } = render(<Ansicht />);
    await zeilenDa(3);
    fireEvent.click(zeileVon('m2'));
    await screen.findByRole('heading', { name: 'Betreff 2' });
    // Another account is the main one now: its inbox has another id and other mails.
    vi.spyOn(api, 'kontoAktuell').mockResolvedValue('max@example.org');
    vi.spyOn(api, 'folders').mockResolvedValue([{ id: 'mb-eingang', name: 'Posteingang', role: 'inbox' }]);
    const seite = vi.spyOn(api, 'messagePage').mockImplementation(async (f: unknown) => ({
      messages: f === 'mb-eingang' ? [{ ...zeile(7), folder: 'mb-eingang' }] : [], total: f === 'mb-eingang' ? 1 : 0,
    }));
    vi.spyOn(api, 'message').mockResolvedValue(null);
    rerender(<Ansicht stand={1} />);
    await zeilenDa(1);
    expect(zeileVon('m7')).not.toBeNull();
    expect(seite).toHaveBeenLastCalledWith('mb-eingang', null, 0, 1000);
    expect(screen.queryByText('Noch nichts hier')).toBeNull();
    expect(screen.queryByText('Diese Nachricht gibt es nicht mehr.')).toBeNull();
  });

  // A reload clears the notices of the load failures it mends, found by their kind: a notice of
  // another cause stays, though its text reads like one.
  it('clears a load failure on the next load, and no other notice that reads alike', async () => {
    const seite = kern();
    const ordner = vi.mocked(api.folders);
    seite.mockRejectedValueOnce(new Error('Liste weg'));
    const { rerender } = render(<Ansicht stand={0} />);
    await screen.findByText('Die Nachrichten liessen sich nicht laden. Liste weg');
    ordner.mockRejectedValueOnce(new Error('Ordner weg'));
    rerender(<Ansicht stand={1} />);
    await zeilenDa(3);
    await screen.findByText('Die Ordner liessen sich nicht laden. Ordner weg');
    expect(screen.queryByText(/Die Nachrichten liessen sich nicht laden/)).toBeNull();
    rerender(<Ansicht stand={2} />);
    await waitFor(() => expect(screen.queryByText(/liessen sich nicht laden/)).toBeNull());

    const aehnlich = 'Die Nachrichten liessen sich nicht laden. Fenster';
    vi.spyOn(api, 'fensterOeffnen').mockRejectedValue(new Error(aehnlich));
    fireEvent.doubleClick(zeileVon('m1'));
    await screen.findByText(aehnlich);
    const aufrufe = seite.mock.calls.length;
    rerender(<Ansicht stand={3} />);
    await waitFor(() => expect(seite.mock.calls.length).toBeGreaterThan(aufrufe));
    await act(async () => { await seite.mock.results.at(-1)?.value; });
    expect(screen.getByText(aehnlich)).toBeTruthy();
  });

  it('reports a mail that is gone', async () => {
    kern();
    vi.spyOn(api, 'message').mockResolvedValue(null);
    render(<Ansicht />);
    await zeilenDa(3);
    fireEvent.click(zeileVon('m2'));
    await screen.findByText('Diese Nachricht gibt es nicht mehr.');
  });

  it('shows where the reply lies and jumps to a single hit', async () => {
    kern({ zeilen: [zeile(1, { antwort: 'geantwortet' }), zeile(2)] });
    const suchen = vi.spyOn(api, 'antwortSuchen').mockResolvedValueOnce({
      treffer: [
        { id: 's1', folder: 'Gesendet', folderName: 'Gesendet', subject: 'Re: Betreff 1', receivedAt: new Date(2025, 2, 5, 9, 7).getTime(), woher: 'eigen', an: 'a1@beispiel.de' },
        { id: 's2', folder: 'Archiv', folderName: 'Archiv', subject: '', receivedAt: new Date(2025, 2, 6, 10, 0).getTime(), woher: 'gesendet', an: '' },
      ],
      hinweis: '',
    });
    render(<Ansicht />);
    await zeilenDa(2);
    fireEvent.click(screen.getByRole('button', { name: 'Geantwortet — anklicken zeigt die Antwort' }));
    await screen.findByText('05.03.2025, 09:07 · Gesendet · von dir · an a1@beispiel.de');
    expect(screen.getByText('(ohne Betreff)')).toBeTruthy();
    expect(suchen).toHaveBeenCalledWith('m1', null);

    suchen.mockResolvedValueOnce({ treffer: [{ id: 's1', folder: 'Gesendet', folderName: 'Gesendet', subject: 'Re: Betreff 1', receivedAt: 1, woher: 'eigen', an: '' }], hinweis: '' });
    const geholt = vi.spyOn(api, 'message').mockResolvedValue({ ...zeile(9), id: 's1', subject: 'Re: Betreff 1', body: ['x'], anhaenge: [] });
    fireEvent.keyDown(document.body, { key: 'Escape' });
    fireEvent.click(document.body);
    fireEvent.click(screen.getByRole('button', { name: 'Geantwortet — anklicken zeigt die Antwort' }));
    await waitFor(() => expect(geholt).toHaveBeenCalledWith('s1', null));
    await waitFor(() => expect(api.messagePage).toHaveBeenCalledWith('Gesendet', null, 0, 1000));
  });
});
