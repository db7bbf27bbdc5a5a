import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api } from '../api/client';
import { NUR_AUF_KLICK } from '../api/hilfen';
import { Assistenzleiste, sperreintrag } from './Assistenzleiste';

const MAIL = { id: 'm1', email: 'Max@Beispiel.DE' };
const EINSCHAETZUNG = { priority: 'Hoch', bullets: ['Frist am Freitag'], model: 'qwen3', ausAblage: true };

function verzoegert<T>() {
  let los!: (w: T) => void;
  const p = new Promise<T>((r) => (los = r));
  return { p, los };
}

beforeEach(() => {
  vi.spyOn(api, 'aufgabenZuNachricht').mockResolvedValue([]);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('assessment', () => {
  it('shows a stored assessment without telling the host, a new one tells it', async () => {
    const assist = vi.spyOn(api, 'assist').mockResolvedValueOnce(EINSCHAETZUNG).mockResolvedValueOnce({ ...EINSCHAETZUNG, ausAblage: false });
    const neu = vi.fn();
    const { rerender } = render(<Assistenzleiste mail={MAIL} konto="a" breite={330} onNeueEinschaetzung={neu} />);
    await screen.findByText('qwen3 · gemerkt, kostete nichts');
    expect(screen.getByText('Hoch').getAttribute('title')).toMatch(/^Eilt:/);
    expect(neu).not.toHaveBeenCalled();
    rerender(<Assistenzleiste mail={{ id: 'm2', email: 'x@y.de' }} konto="a" breite={330} onNeueEinschaetzung={neu} />);
    await screen.findByText('qwen3');
    expect(neu).toHaveBeenCalledTimes(1);
    expect(assist).toHaveBeenLastCalledWith('m2', 'a', false);
  });

  it('a mailbox on click-only asks again with force', async () => {
    const assist = vi.spyOn(api, 'assist').mockResolvedValueOnce({ uebergangen: NUR_AUF_KLICK }).mockResolvedValueOnce(EINSCHAETZUNG);
    render(<Assistenzleiste mail={MAIL} konto={null} breite={330} />);
    fireEvent.click(await screen.findByRole('button', { name: 'Jetzt einschätzen' }));
    await screen.findByText('Frist am Freitag');
    expect(assist).toHaveBeenLastCalledWith('m1', null, true);
  });

  it('without a mail asks nothing', () => {
    const assist = vi.spyOn(api, 'assist');
    render(<Assistenzleiste mail={null} konto={null} breite={330} />);
    expect(screen.getByText(/Öffne eine Nachricht/)).toBeTruthy();
    expect(assist).not.toHaveBeenCalled();
  });
});

describe('excluding the sender', () => {
  it('moves the domain to the end of the list and shows it as the reason', async () => {
    vi.spyOn(api, 'assist').mockResolvedValue(EINSCHAETZUNG);
    vi.spyOn(api, 'kiGesperrt').mockResolvedValue(['@beispiel.de', 'a@b.de']);
    const setzen = vi.spyOn(api, 'kiGesperrtSetzen').mockResolvedValue(null);
    render(<Assistenzleiste mail={MAIL} konto="a" breite={330} />);
    await screen.findByText('Frist am Freitag');
    fireEvent.click(screen.getByTitle('Für solche Nachrichten keine KI mehr'));
    expect(screen.getByRole('menu')).toBeTruthy();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();
    fireEvent.click(screen.getByTitle('Für solche Nachrichten keine KI mehr'));
    fireEvent.click(screen.getByRole('menuitem', { name: /alle von dieser Stelle/ }));
    await screen.findByText('@beispiel.de steht auf der Sperrliste');
    expect(setzen).toHaveBeenCalledWith(['a@b.de', '@beispiel.de']);
    expect(screen.getByTitle('Für diesen Absender rechnet der Assistent nicht mehr')).toBeTruthy();
  });

  it('takes the address or the domain, nothing without one', () => {
    expect(sperreintrag(' Max@Beispiel.DE ', false)).toBe('max@beispiel.de');
    expect(sperreintrag('Max@Beispiel.DE', true)).toBe('@beispiel.de');
    expect(sperreintrag('ohne-at', true)).toBe('');
    expect(sperreintrag('max@', true)).toBe('@');
  });
});

describe('tasks', () => {
  beforeEach(() => {
    vi.spyOn(api, 'assist').mockResolvedValue(EINSCHAETZUNG);
  });

  it('asks only when opened, once; saves a label once and retries only the failed ones', async () => {
    const task = vi.spyOn(api, 'assistTask').mockResolvedValue({
      kind: 'tasks', tasks: [{ title: 'Angebot prüfen', due: 'ohne Frist' }, { title: 'Angebot prüfen', due: null }, { title: 'Rückruf', due: 'bis Freitag' }],
    });
    const merken = vi.spyOn(api, 'aufgabeMerken')
      .mockResolvedValueOnce({ id: 't1' })
      .mockRejectedValueOnce(new Error('Speicher: voll'))
      .mockResolvedValueOnce({ id: 't2' });
    render(<Assistenzleiste mail={MAIL} konto="a" breite={330} />);
    await screen.findByText('Frist am Freitag');
    expect(task).not.toHaveBeenCalled();
    const kopf = screen.getByRole('button', { name: /Aufgaben/ });
    fireEvent.keyDown(kopf, { key: 'Enter' });
    await screen.findByText('Rückruf (bis Freitag)');
    fireEvent.keyDown(kopf, { key: ' ' });
    fireEvent.keyDown(kopf, { key: ' ' });
    await screen.findByText('Rückruf (bis Freitag)');
    expect(task).toHaveBeenCalledTimes(1);
    // Both boxes of one label are one choice.
    const boxen = screen.getAllByRole('checkbox') as HTMLInputElement[];
    fireEvent.click(boxen[0]);
    expect(boxen[1].checked).toBe(true);
    fireEvent.click(boxen[2]);
    fireEvent.click(screen.getByRole('button', { name: '2 Aufgaben übernehmen' }));
    await screen.findByText('1 von 2 eingetragen, 1 nicht: „Rückruf (bis Freitag)“: Speicher: voll — ein zweiter Versuch nimmt nur die fehlenden.');
    expect(merken).toHaveBeenCalledTimes(2);
    expect(merken).toHaveBeenCalledWith(null, 'Angebot prüfen', null, false, 'm1', null, 'a');
    fireEvent.click(screen.getByRole('button', { name: '1 ausgewählte erneut versuchen' }));
    await screen.findByText('1 Aufgabe in der Aufgabenliste');
    expect(merken).toHaveBeenLastCalledWith(null, 'Rückruf (bis Freitag)', null, false, 'm1', null, 'a');
  });

  it('drops a late answer after another mail was opened', async () => {
    const spaet = verzoegert<unknown>();
    vi.spyOn(api, 'assistTask').mockReturnValueOnce(spaet.p as Promise<never>).mockResolvedValueOnce({ kind: 'tasks', tasks: [] });
    const { rerender } = render(<Assistenzleiste mail={MAIL} konto="a" breite={330} />);
    fireEvent.click(screen.getByRole('button', { name: /Aufgaben/ }));
    rerender(<Assistenzleiste mail={{ id: 'm2', email: 'x@y.de' }} konto="a" breite={330} />);
    await act(async () => spaet.los({ kind: 'tasks', tasks: [{ title: 'Alt', due: null }] }));
    expect(screen.queryByText('Alt')).toBeNull();
    // Another mail starts with every section closed.
    expect(screen.getByRole('button', { name: /Aufgaben/ }).getAttribute('aria-expanded')).toBe('false');
  });

  it('shows a failure in the section and asks again on the next opening', async () => {
    const task = vi.spyOn(api, 'assistTask').mockRejectedValueOnce(new Error('Der Assistent erfindet keine Angaben.')).mockResolvedValueOnce({ kind: 'tasks', tasks: [] });
    render(<Assistenzleiste mail={MAIL} konto="a" breite={330} />);
    const kopf = screen.getByRole('button', { name: /Aufgaben/ });
    fireEvent.click(kopf);
    await screen.findByText(/erfindet keine Angaben/);
    fireEvent.click(kopf);
    fireEvent.click(kopf);
    await screen.findByText('Keine Aufgaben erkannt.');
    await waitFor(() => expect(task).toHaveBeenCalledTimes(2));
  });
});

describe('meeting', () => {
  beforeEach(() => {
    vi.spyOn(api, 'assist').mockResolvedValue(EINSCHAETZUNG);
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(2026, 4, 20, 9, 0));
  });
  afterEach(() => vi.useRealTimers());

  it('reads the chosen slot, enters it once per session and proposes it in a reply', async () => {
    vi.spyOn(api, 'assistTask').mockResolvedValue({ kind: 'meeting', title: 'Abstimmung', note: 'Gern auch per Video.', slots: ['Dienstag, 14.5., 10 Uhr', 'Freitag 9:30–10:15'] });
    const speichern = vi.spyOn(api, 'terminSpeichern').mockResolvedValue('t1');
    const entwerfen = vi.fn();
    const { rerender } = render(<Assistenzleiste mail={MAIL} konto="a" breite={330} onEntwerfen={entwerfen} />);
    fireEvent.click(screen.getByRole('button', { name: /Termin/ }));
    fireEvent.click(await screen.findByRole('button', { name: 'Dienstag, 14.5., 10 Uhr' }));
    screen.getByText('Wird angelegt am Fr. 14.05.2027 — Datum aus dem Vorschlag, Jahr 2027 ergänzt, doch der Vorschlag nennt Dienstag. Stimmt das nicht, oben ändern.');
    screen.getByText(/^Ein Ende nennt der Vorschlag nicht/);
    fireEvent.click(screen.getByRole('button', { name: 'Antwort mit Terminvorschlag' }));
    expect(entwerfen).toHaveBeenCalledWith('Vorschlag für „Abstimmung“:\nDienstag, 14.5., 10 Uhr (Fr. 14.05.2027, 10:00 Uhr)\n\nGern auch per Video.');
    fireEvent.click(screen.getByRole('button', { name: 'Termin anlegen' }));
    await screen.findByText(/^Im Kalender: Fr\. 14\.05\.2027, 10:00–11:00 Uhr/);
    expect(speichern).toHaveBeenCalledWith(null, 'Abstimmung', new Date(2027, 4, 14, 10).getTime(), new Date(2027, 4, 14, 11).getTime(), false, null, null, null, null, 'a');
    // Another mail and back: the panel still knows the slot is entered.
    rerender(<Assistenzleiste mail={{ id: 'm2', email: 'x@y.de' }} konto="a" breite={330} onEntwerfen={entwerfen} />);
    rerender(<Assistenzleiste mail={MAIL} konto="a" breite={330} onEntwerfen={entwerfen} />);
    fireEvent.click(screen.getByRole('button', { name: /Termin/ }));
    fireEvent.click(await screen.findByRole('button', { name: 'Dienstag, 14.5., 10 Uhr' }));
    screen.getByText('Dieses Zeitfenster steht schon im Kalender — in dieser Sitzung eingetragen.');
  });

  it('without a chosen slot proposes every slot; a vague slot gives no day', async () => {
    vi.spyOn(api, 'assistTask').mockResolvedValue({ kind: 'meeting', title: 'Messe', note: ' ', slots: ['nächste Woche Mittwoch', 'KW 23, 10:00'] });
    const entwerfen = vi.fn();
    render(<Assistenzleiste mail={MAIL} konto="a" breite={330} onEntwerfen={entwerfen} />);
    fireEvent.click(screen.getByRole('button', { name: /Termin/ }));
    fireEvent.click(await screen.findByRole('button', { name: 'Antwort mit Terminvorschlag' }));
    expect(entwerfen).toHaveBeenCalledWith('Vorschlag für „Messe“:\n- nächste Woche Mittwoch\n- KW 23, 10:00');
    fireEvent.click(screen.getByRole('button', { name: 'KW 23, 10:00' }));
    screen.getByText(/Der Vorschlag nennt eine Kalenderwoche, und gerechnet wird hier nur der nächste Wochentag/);
    fireEvent.click(screen.getByRole('button', { name: 'Termin anlegen' }));
    screen.getByText('Datum, Beginn und Ende müssen vollständig dastehen — geraten wird hier nichts.');
  });
});

describe('contact', () => {
  const SIGNATUR = { kind: 'contact', kontakt: { name: 'Max Muster', email: 'max@beispiel.de', rolle: 'Einkauf', telefon: '+49 30 1234' } };
  const ABGLEICH = {
    kontakt: { name: 'Max Muster' },
    felder: [
      { schluessel: 'name', wert: 'Max Muster', vorhanden: 'Max Muster', lage: 'vorhanden' },
      { schluessel: 'rolle', wert: 'Einkauf', vorhanden: '', lage: 'kein' },
      { schluessel: 'email', wert: 'max@beispiel.de', vorhanden: 'max@beispiel.de', lage: 'vorhanden' },
      { schluessel: 'telefon', wert: '+49 30 1234', vorhanden: '', lage: 'neu' },
    ],
  };
  const gruppe = (name: string) => screen.getByRole('group', { name });
  const oeffnen = async () => fireEvent.click(await screen.findByRole('button', { name: /Kontakt/ }));

  it('groups the fields by the comparison, sends the chosen ones with the known address and is remembered for the session', async () => {
    vi.spyOn(api, 'assist').mockResolvedValue(EINSCHAETZUNG);
    vi.spyOn(api, 'assistTask').mockResolvedValue(SIGNATUR);
    const abgleich = vi.spyOn(api, 'signaturkontaktAbgleich').mockResolvedValue(ABGLEICH);
    const ueber = vi.spyOn(api, 'signaturkontaktUebernehmen').mockResolvedValue(
      { angelegt: false, kontakt: { name: 'Max Muster' }, ergaenzt: ['Telefon +49 30 1234'], uebergangen: ['Funktion'] });
    const { rerender } = render(<Assistenzleiste mail={MAIL} konto="a" breite={330} />);
    await oeffnen();
    await screen.findByRole('button', { name: 'Max Muster aktualisieren' });
    expect(abgleich).toHaveBeenCalledWith({ name: 'Max Muster', rolle: 'Einkauf', email: 'max@beispiel.de', telefon: '+49 30 1234' }, 'm1', 'a');
    expect(gruppe('Neue Informationen').textContent).toContain('Telefon');
    expect(gruppe('Bereits vorhanden').textContent).toMatch(/Name.*E-Mail/);
    const rolle = screen.getByRole('checkbox', { name: 'Funktion übernehmen' }) as HTMLInputElement;
    expect([rolle.disabled, rolle.title]).toEqual([true, 'Dafür hat der Kontakt kein Feld']);
    expect((screen.getByRole('checkbox', { name: 'Telefon übernehmen' }) as HTMLInputElement).checked).toBe(true);
    expect((screen.getByRole('checkbox', { name: 'Name übernehmen' }) as HTMLInputElement).checked).toBe(false);
    // An edited value is new information.
    fireEvent.change(screen.getByRole('textbox', { name: 'Name' }), { target: { value: 'Dr. Max Muster' } });
    expect(gruppe('Neue Informationen').textContent).toContain('Name');
    expect(screen.queryByRole('textbox', { name: 'Fax' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Weitere Felder …' }));
    const fax = screen.getByRole('checkbox', { name: 'Fax übernehmen' }) as HTMLInputElement;
    expect([fax.disabled, fax.title]).toEqual([true, 'Leer — es gibt nichts zu übernehmen']);

    fireEvent.click(screen.getByRole('button', { name: 'Max Muster aktualisieren' }));
    await screen.findByText('Ergänzt: Max Muster');
    expect(ueber).toHaveBeenCalledWith({ email: 'max@beispiel.de', telefon: '+49 30 1234' }, 'm1', null, 'a');
    expect(screen.getByText('Telefon +49 30 1234')).toBeTruthy();
    expect(screen.getByText('Funktion', { selector: 'li' })).toBeTruthy();

    rerender(<Assistenzleiste mail={{ id: 'm2', email: 'x@y.de' }} konto="a" breite={330} />);
    rerender(<Assistenzleiste mail={MAIL} konto="a" breite={330} />);
    await oeffnen();
    await screen.findByText('In dieser Sitzung schon ins Adressbuch übernommen.');
  });

  it('keeps the choice closed until the address book has answered, also when it fails', async () => {
    vi.spyOn(api, 'assist').mockResolvedValue(EINSCHAETZUNG);
    vi.spyOn(api, 'assistTask').mockResolvedValue(SIGNATUR);
    for (const scheitert of [false, true]) {
      let antworten: () => void = () => {};
      vi.spyOn(api, 'signaturkontaktAbgleich').mockReturnValue(new Promise((gut, schlecht) => {
        antworten = () => (scheitert ? schlecht(new Error('Speicher: gesperrt')) : gut(ABGLEICH));
      }));
      render(<Assistenzleiste mail={MAIL} konto="a" breite={330} />);
      await oeffnen();
      const telefon = (await screen.findByRole('checkbox', { name: 'Telefon übernehmen' })) as HTMLInputElement;
      const name = screen.getByRole('checkbox', { name: 'Name übernehmen' }) as HTMLInputElement;
      expect([telefon.disabled, name.disabled, (screen.getByRole('button', { name: /^Max Muster/ }) as HTMLButtonElement).disabled]).toEqual([true, true, true]);
      await act(async () => antworten());
      await waitFor(() => expect(telefon.disabled).toBe(false));
      // The comparison's choice, or every filled field after a failure.
      expect([telefon.checked, name.checked]).toEqual([true, scheitert]);
      expect((screen.getByRole('button', { name: scheitert ? 'Max Muster erstellen' : 'Max Muster aktualisieren' }) as HTMLButtonElement).disabled).toBe(false);
      cleanup();
    }
  });

  it('a failed comparison preselects every filled field; empty and missing signatures say so; a failed takeover keeps the form', async () => {
    vi.spyOn(api, 'assist').mockResolvedValue(EINSCHAETZUNG);
    const frage = vi.spyOn(api, 'assistTask').mockResolvedValueOnce({ kind: 'contact', kontakt: { name: 'Eva Berg', firma: 'Berg GmbH' } })
      .mockResolvedValueOnce({ kind: 'contact', kontakt: {} }).mockResolvedValueOnce({ kind: 'meeting', title: '', note: '', slots: [] });
    vi.spyOn(api, 'signaturkontaktAbgleich').mockRejectedValue(new Error('Speicher: gesperrt'));
    vi.spyOn(api, 'signaturkontaktUebernehmen').mockRejectedValue(new Error('Adressbuch: nicht erreichbar'));
    const { rerender } = render(<Assistenzleiste mail={MAIL} konto="a" breite={330} />);
    await oeffnen();
    await waitFor(() => expect((screen.getByRole('checkbox', { name: 'Firma übernehmen' }) as HTMLInputElement).checked).toBe(true));
    expect((screen.getByRole('checkbox', { name: 'Name übernehmen' }) as HTMLInputElement).checked).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Eva Berg erstellen' }));
    await screen.findByText('Der Kontakt liess sich nicht übernehmen. Adressbuch: nicht erreichbar');
    expect(screen.getByRole('button', { name: 'Eva Berg erstellen' })).toBeTruthy();

    rerender(<Assistenzleiste mail={{ id: 'm2', email: 'x@y.de' }} konto="a" breite={330} />);
    await oeffnen();
    await screen.findByText('Keine Signatur erkannt — unter dieser Nachricht standen keine Angaben zur Person.');
    rerender(<Assistenzleiste mail={{ id: 'm3', email: 'x@y.de' }} konto="a" breite={330} />);
    await oeffnen();
    await screen.findByText('Der Assistent hat zu dieser Nachricht keine Signaturangaben geliefert.');
    expect(frage).toHaveBeenCalledTimes(3);
  });
});
