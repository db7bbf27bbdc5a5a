import { act, cleanup, configure, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api } from '../api/client';
import { Mailfenster, Verfassenfenster, WEG, ZWISCHENSTAND_WEG } from '../fenster/Nebenfenster';
import { fernbildAusnahmen } from './bausteine';
import { Listensuchfeld, useListensuche } from './Listensuche';
import { Suchpalette } from './Suchpalette';
import { Verfassen } from './Verfassen';

// A loaded machine renders slowly; the answers still come.
configure({ asyncUtilTimeout: 5000 });

const ANNA = 'anna@beispiel.de';
const TEAM = 'team@beispiel.de';
const BEZUG = {
  id: 'm1', subject: 'Angebot', fromLabel: 'Jonas Keller', fromEmail: 'jonas@beispiel.de', receivedAt: Date.UTC(2025, 0, 15, 9),
  html: '<p>Preise</p><img src="https://zaehler.example/p.png">', body: ['Preise'], anListe: [{ email: ANNA }], ccListe: [], isRead: false,
};

function kern(mehr: Partial<Record<keyof typeof api, unknown>> = {}) {
  const antworten: Record<string, unknown> = {
    kontoAktuell: ANNA,
    // The first connected account is not the main one: the sender must still travel.
    konten: [{ adresse: TEAM, verbunden: true }, { adresse: ANNA, verbunden: true }],
    signaturen: [],
    kelMailDisclosure: { enabled: true, html: '<div data-kel-mail-disclosure="">Kel</div>' },
    adressen: [],
    message: BEZUG,
    senden: null,
    entwurfSpeichern: null,
    beantwortet: null,
    loeschen: null,
    ...mehr,
  };
  const spione: Record<string, ReturnType<typeof vi.spyOn>> = {};
  for (const [name, wert] of Object.entries(antworten)) {
    spione[name] = vi.spyOn(api, name as never).mockImplementation((() => (typeof wert === 'function' ? (wert as () => unknown)() : Promise.resolve(wert))) as never);
  }
  return spione;
}

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.useRealTimers();
  localStorage.clear();
});

describe('Verfassen', () => {
  it('sends from another account with its address, from the main account without', async () => {
    const k = kern();
    const zu = vi.fn();
    render(<Verfassen onSchliessen={zu} />);
    await screen.findByRole('option', { name: TEAM });
    const von = screen.getByTitle('Als welches Postfach gesendet wird') as HTMLSelectElement;
    await waitFor(() => expect(von.value).toBe(ANNA));
    fireEvent.change(screen.getByLabelText('An'), { target: { value: 'a@x.de; b@x.de' } });
    fireEvent.change(screen.getByLabelText('Betreff'), { target: { value: 'Hallo' } });
    fireEvent.click(screen.getByRole('button', { name: 'Senden' }));
    await waitFor(() => expect(zu).toHaveBeenCalled());
    expect(k.senden.mock.calls[0][0]).toMatchObject({ an: ['a@x.de', 'b@x.de'], cc: [], bcc: [], betreff: 'Hallo', anhaenge: [] });
    expect(k.senden.mock.calls[0][1]).toBeNull();

    cleanup();
    render(<Verfassen onSchliessen={zu} />);
    await screen.findByRole('option', { name: TEAM });
    fireEvent.change(screen.getByTitle('Als welches Postfach gesendet wird'), { target: { value: TEAM } });
    fireEvent.change(screen.getByLabelText('An'), { target: { value: 'a@x.de' } });
    fireEvent.click(screen.getByRole('button', { name: 'Senden' }));
    await waitFor(() => expect(k.senden).toHaveBeenCalledTimes(2));
    expect(k.senden.mock.calls[1][1]).toBe(TEAM);
  });

  it('a new mail starts in "An" unless an address is given', async () => {
    kern();
    render(<Verfassen onSchliessen={() => {}} modus="antwort" />);
    await waitFor(() => expect(document.activeElement).toBe(screen.getByLabelText('An')));
    cleanup();
    render(<Verfassen onSchliessen={() => {}} modus="antwort" an="bea@beispiel.de" />);
    const an = await screen.findByLabelText('An');
    expect((an as HTMLInputElement).value).toBe('bea@beispiel.de');
    expect(document.activeElement).not.toBe(an);
  });

  it('a reply starts in the text, a forward with nobody to write to in "An"', async () => {
    kern({ weiterleitungVorbereiten: { marke: 'v1', laeuft: false, klage: '', anhaenge: [] }, weiterleitungFreigeben: null });
    render(<Verfassen onSchliessen={() => {}} mailId="m1" konto="" modus="antwort" />);
    const feld = await screen.findByRole('textbox', { name: 'Nachricht' });
    await waitFor(() => expect(feld.querySelector('blockquote')).not.toBeNull());
    expect(document.activeElement).toBe(feld);
    cleanup();
    render(<Verfassen onSchliessen={() => {}} mailId="m1" konto="" modus="weiter" />);
    const zweites = await screen.findByRole('textbox', { name: 'Nachricht' });
    await waitFor(() => expect((screen.getByLabelText('Betreff') as HTMLInputElement).value).toBe('WG: Angebot'));
    await waitFor(() => expect(zweites.innerHTML).not.toBe(''));
    expect(document.activeElement).toBe(screen.getByLabelText('An'));
  });

  it('keeps the quote’s remote pictures inert and sends them unchanged; marks the reply', async () => {
    const k = kern();
    render(<Verfassen onSchliessen={() => {}} mailId="m1" konto="" modus="antwort" />);
    await screen.findByText('Antwort an Jonas Keller');
    const feld = screen.getByRole('textbox', { name: 'Nachricht' });
    await waitFor(() => expect(feld.querySelector('blockquote')).not.toBeNull());
    expect(feld.querySelector('img')!.hasAttribute('src')).toBe(false);
    expect((screen.getByLabelText('Betreff') as HTMLInputElement).value).toBe('Re: Angebot');
    fireEvent.click(screen.getByRole('button', { name: 'Senden' }));
    await waitFor(() => expect(k.beantwortet).toHaveBeenCalledWith('m1', '', 'geantwortet'));
    const html = (k.senden.mock.calls[0][0] as { html: string }).html;
    expect(html).toContain('<img src="https://zaehler.example/p.png">');
    expect(k.senden.mock.calls[0][0]).toMatchObject({ an: ['Jonas Keller <jonas@beispiel.de>'] });

    // Pictures the user always loads for this sender load in the reply too.
    cleanup();
    fernbildAusnahmen.setzen({ senders: ['@beispiel.de'], messages: [] });
    render(<Verfassen onSchliessen={() => {}} mailId="m1" konto="" modus="allen" />);
    const zweites = await screen.findByRole('textbox', { name: 'Nachricht' });
    await waitFor(() => expect(zweites.querySelector('img')?.getAttribute('src')).toBe('https://zaehler.example/p.png'));
    fernbildAusnahmen.setzen({ senders: [], messages: [] });
  });

  // The editor is typable before its start-up answers; a late answer fills only what is still untouched.
  it.each([
    ['a reply whose mail answers late', { mailId: 'm1', modus: 'antwort' as const }, 'message', BEZUG, 'Preise', 'Jonas Keller <jonas@beispiel.de>'],
    ['a handed-over draft whose accounts answer late', { start: { an: 'eva@beispiel.de, ', betreff: 'Alt', html: '<p>Alter Text</p>' } }, 'konten',
      [{ adresse: ANNA, verbunden: true }], 'Alter Text', 'eva@beispiel.de'],
  ])('keeps what was typed before %s', async (_, props, spaet, antwort, fuellung, empfaenger) => {
    let antworten: () => void = () => {};
    const k = kern({ [spaet]: () => new Promise((gut) => (antworten = () => gut(antwort))) });
    render(<Verfassen onSchliessen={() => {}} {...props} />);
    fireEvent.change(screen.getByLabelText('Betreff'), { target: { value: 'Meine Zeile' } });
    const feld = screen.getByRole('textbox', { name: 'Nachricht' });
    feld.innerHTML = '<div>Vorab getippt</div>';
    fireEvent.input(feld);
    await waitFor(() => expect(k[spaet]).toHaveBeenCalled());
    await act(async () => antworten());
    await waitFor(() => expect(feld.textContent).toContain(fuellung));
    expect(feld.firstElementChild!.outerHTML).toBe('<div>Vorab getippt</div>');
    expect((screen.getByLabelText('Betreff') as HTMLInputElement).value).toBe('Meine Zeile');
    // Untouched, the recipient comes from the answer.
    screen.getByRole('button', { name: `${empfaenger} entfernen` });
  });

  it('closes an untouched editor on Escape and asks once something is typed', async () => {
    const k = kern();
    const zu = vi.fn();
    render(<Verfassen onSchliessen={zu} />);
    await screen.findByRole('option', { name: TEAM });
    expect(screen.getByText('Geht über den Postausgang')).toBeTruthy();
    fireEvent.change(screen.getByLabelText('Betreff'), { target: { value: 'x' } });
    fireEvent.keyDown(window, { key: 'Escape' });
    const frage = screen.getByRole('alertdialog', { name: 'Entwurf behalten?' });
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Speichern' }));
    fireEvent.keyDown(frage, { key: 'Tab', shiftKey: true });
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Weiterschreiben' }));
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(zu).not.toHaveBeenCalled();
    fireEvent.keyDown(window, { key: 'Escape' });
    fireEvent.click(screen.getByRole('button', { name: 'Speichern' }));
    await waitFor(() => expect(zu).toHaveBeenCalledTimes(1));
    expect(k.entwurfSpeichern.mock.calls[0][0]).toMatchObject({ betreff: 'x' });

    cleanup();
    const zu2 = vi.fn();
    render(<Verfassen onSchliessen={zu2} />);
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(zu2).toHaveBeenCalledTimes(1);
  });

  it('refuses a dropped file that would be over 30 MB when sent and takes one that fits', async () => {
    kern();
    render(<Verfassen onSchliessen={() => {}} />);
    const datei = (name: string, size: number) => ({ name, size, type: '', arrayBuffer: async () => new Uint8Array([104, 105]).buffer });
    const ziel = screen.getByRole('dialog');
    fireEvent.dragEnter(ziel, { dataTransfer: { types: ['Files'] } });
    expect(screen.getByText('Dateien hier ablegen und anhängen')).toBeTruthy();
    fireEvent.drop(ziel, { dataTransfer: { types: ['Files'], files: [datei('a.bin', 26_214_400), datei('b.bin', 22_988_010)] } });
    expect(await screen.findByText('„a.bin“ wird beim Versand 34,3 MB groß (Anhänge wachsen um ein Drittel) — mehr als 30 MB nimmt kaum ein Server an.')).toBeTruthy();
    expect(await screen.findByText('b.bin')).toBeTruthy();
    expect(screen.queryByText('a.bin')).toBeNull();
    expect(screen.queryByText('Dateien hier ablegen und anhängen')).toBeNull();
  });

  it('waits for the disclosure before sending co-worker mail; the second try sends it', async () => {
    let geben: (h: unknown) => void = () => {};
    const k = kern({ kelMailDisclosure: () => new Promise((r) => { geben = r; }) });
    render(<Verfassen onSchliessen={() => {}} start={{ an: 'a@x.de', betreff: 'B', html: '<p>Text</p>', kelAuthored: true }} />);
    await screen.findByRole('option', { name: TEAM });
    fireEvent.click(screen.getByRole('button', { name: 'Senden' }));
    expect(await screen.findByText('Der Kel-Hinweis wird noch geladen. Bitte gleich noch einmal senden.')).toBeTruthy();
    expect(k.senden).not.toHaveBeenCalled();
    await act(async () => geben({ enabled: true, html: '<div data-kel-mail-disclosure="">Kel</div>' }));
    fireEvent.click(screen.getByRole('button', { name: 'Senden' }));
    await waitFor(() => expect(k.senden).toHaveBeenCalled());
    expect((k.senden.mock.calls[0][0] as { html: string }).html).toBe('<p>Text</p><div data-kel-mail-disclosure="">Kel</div>');
  });

  it('keeps a forward’s attachments, re-reads while they come and releases the reserve once', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const stand = (zustand: string, laeuft: boolean) => ({
      marke: 'v1', laeuft, klage: '', anhaenge: [{ anhang: 'a1', name: 'Angebot.pdf', groesse: 2048, zustand, klage: zustand === 'fehler' ? 'Server weg' : '' }],
    });
    const k = kern({ weiterleitungVorbereiten: stand('holt', true), weiterleitungFreigeben: null });
    const nachfrage = vi.spyOn(api, 'weiterleitungStand').mockResolvedValueOnce(stand('fehler', false));
    const erneut = vi.spyOn(api, 'weiterleitungErneut').mockResolvedValue(stand('bereit', false));
    render(<Verfassen onSchliessen={() => {}} mailId="m1" modus="weiter" />);
    expect(await screen.findByText('wird geholt …')).toBeTruthy();
    expect((screen.getByLabelText('Betreff') as HTMLInputElement).value).toBe('WG: Angebot');
    await act(async () => vi.advanceTimersByTimeAsync(700));
    expect(nachfrage).toHaveBeenCalledWith('v1');
    expect(await screen.findByText('kam nicht')).toBeTruthy();
    expect(screen.getByText('Angebot.pdf: Server weg')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Noch einmal versuchen' }));
    expect(await screen.findByText('übernommen')).toBeTruthy();
    expect(erneut).toHaveBeenCalledWith('v1');
    fireEvent.change(screen.getByLabelText('An'), { target: { value: 'x@y.de' } });
    fireEvent.click(screen.getByRole('button', { name: 'Senden' }));
    await waitFor(() => expect(k.beantwortet).toHaveBeenCalledWith('m1', '', 'weitergeleitet'));
    expect(k.senden.mock.calls[0][2]).toBe('v1');
    cleanup();
    expect(k.weiterleitungFreigeben).toHaveBeenCalledTimes(1);
  });

  it('a detached forward reserves its attachments again in the new window', async () => {
    const k = kern({ weiterleitungVorbereiten: { marke: 'v2', laeuft: false, klage: '', anhaenge: [] } });
    render(<Verfassen onSchliessen={() => {}} mailId="m1" modus="weiter" start={{ mailId: 'm1', modus: 'weiter', betreff: 'WG: Angebot', html: '<p>x</p>' }} />);
    await waitFor(() => expect(k.weiterleitungVorbereiten).toHaveBeenCalledWith('m1', ''));
    expect((screen.getByLabelText('Betreff') as HTMLInputElement).value).toBe('WG: Angebot');
  });

  it('shows the core’s refusal and stays open', async () => {
    kern({ senden: () => Promise.reject('Es fehlt ein Empfänger.') });
    const zu = vi.fn();
    render(<Verfassen onSchliessen={zu} />);
    await screen.findByRole('option', { name: TEAM });
    fireEvent.click(screen.getByRole('button', { name: 'Senden' }));
    expect(await screen.findByText('Es fehlt ein Empfänger.')).toBeTruthy();
    expect(zu).not.toHaveBeenCalled();
    expect(screen.getByRole('button', { name: 'Senden' })).toHaveProperty('disabled', false);
  });
});

function treffer(n: number, quelle: 'volltext' | 'bedeutung') {
  return Array.from({ length: n }, (_, i) => ({
    id: `${quelle}${i}`, konto: null, ordner: 'INBOX', ordnerName: 'Posteingang', subject: `Angebot ${i}`, fromLabel: 'Jonas',
    receivedAt: 0, hatAnhang: false, gelesen: true, ausschnitt: 'ein \u000eAngebot\u000f', quelle,
  }));
}

describe('writing help in Verfassen', () => {
  /** A reply with own text above the quote; resolves to the body. */
  async function antwortMitText(eigen: string) {
    render(<Verfassen onSchliessen={() => {}} mailId="m1" konto="" modus="antwort" />);
    const feld = await screen.findByRole('textbox', { name: 'Nachricht' });
    await waitFor(() => expect(feld.querySelector('blockquote')).not.toBeNull());
    feld.insertAdjacentHTML('afterbegin', eigen);
    fireEvent.input(feld);
    return feld;
  }
  const markieren = (von: Node, a: number, bis: Node, b: number) => {
    document.getSelection()!.setBaseAndExtent(von, a, bis, b);
    act(() => void document.dispatchEvent(new Event('selectionchange')));
  };
  const eigenerTeil = (feld: HTMLElement) => feld.innerHTML.slice(0, feld.innerHTML.indexOf('<div data-kp-zitat'));

  it('a selection reaching into the quote works on the own text; a subject answer to a text request changes nothing', async () => {
    const k = kern({ hasModel: true });
    const hilfe = vi.spyOn(api, 'schreibhilfe').mockResolvedValueOnce({ kind: 'betreff', betreff: 'Falsch' })
      .mockResolvedValueOnce({ kind: 'text', text: 'Danke.\n\nBis bald.' });
    const feld = await antwortMitText('<div>danke&nbsp;für die preise</div><div><br></div><div><br></div><div><br></div><div>gruss</div>');
    markieren(feld.firstChild!.firstChild!, 2, feld.querySelector('blockquote')!.firstChild!, 0);
    expect(screen.getByText('Am eigenen Text')).toBeTruthy();
    const vorher = feld.innerHTML;
    fireEvent.click(screen.getByRole('button', { name: 'Kürzen' }));
    expect((await screen.findByRole('alert')).textContent).toBe('„Kürzen“ hat eine Betreffzeile zurückgegeben. Der Auftrag kam nicht durch.');
    expect(hilfe).toHaveBeenCalledWith({ art: 'kuerzen' }, 'danke für die preise\n\ngruss', 'Re: Angebot', 'Jonas Keller <jonas@beispiel.de>', null);
    expect(feld.innerHTML).toBe(vorher);
    expect(screen.queryByText('Kel-Hinweis · wird vor der Signatur eingefügt')).toBeNull();

    fireEvent.click(screen.getByRole('button', { name: 'Kürzen' }));
    await screen.findByText('Kel-Hinweis · wird vor der Signatur eingefügt');
    expect(eigenerTeil(feld)).toBe('<div>Danke.</div><div><br></div><div>Bis bald.</div><div><br></div>');
    expect(feld.querySelector('blockquote')!.textContent).toBe('Preise');
    expect(k.message).toHaveBeenCalled();
  });

  it('a marked piece is replaced alone; a refused answer says the text is untouched and the call paid', async () => {
    kern({ hasModel: true });
    const worte = 'Der Assistent erfindet keine Angaben: „30 %“ stand nicht im Text';
    const hilfe = vi.spyOn(api, 'schreibhilfe')
      .mockResolvedValueOnce({ kind: 'verworfen', fehler: worte })
      .mockRejectedValueOnce(new Error(worte))
      .mockResolvedValueOnce({ kind: 'text', text: 'Sehr geehrte Frau Vogt' });
    const feld = await antwortMitText('<div>hallo frau vogt, anbei alles</div>');
    const text = feld.firstChild!.firstChild!;
    markieren(text, 0, text, 15);
    expect(screen.getByText('Am markierten Stück')).toBeTruthy();
    fireEvent.change(screen.getByLabelText('Wie viel aus einem Stichpunkt werden soll'), { target: { value: 'lang' } });
    fireEvent.click(screen.getByRole('button', { name: 'Ausformulieren' }));
    expect((await screen.findByRole('alert')).textContent).toBe(
      `Die Antwort wurde verworfen, dein Text ist unberührt — ${worte}. Gerechnet hat das Modell trotzdem: Der Aufruf ist gebucht.`);
    expect(hilfe).toHaveBeenLastCalledWith({ art: 'ausformulieren', laenge: 'lang' }, 'hallo frau vogt', 'Re: Angebot', 'Jonas Keller <jonas@beispiel.de>', null);
    // A failure is told apart by the answer's kind, never by its words.
    fireEvent.click(screen.getByRole('button', { name: 'Ausformulieren' }));
    await waitFor(() => expect(screen.getByRole('alert').textContent).toBe(`Ausformulieren: ${worte}`));
    fireEvent.click(screen.getByRole('button', { name: 'Ausformulieren' }));
    await waitFor(() => expect(feld.firstChild!.textContent).toBe('Sehr geehrte Frau Vogt, anbei alles'));
  });

  it('without a model shows the note and no subject button; with one the subject comes from the model', async () => {
    kern({ hasModel: false });
    await antwortMitText('<div>x</div>');
    await screen.findByText(/rechnen erst, wenn in den Einstellungen unter „Assistent“ ein Endpunkt und ein Modell stehen\./);
    expect(screen.queryByRole('button', { name: 'Betreff vorschlagen' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Kürzen' })).toBeNull();

    cleanup();
    vi.restoreAllMocks();
    kern({ hasModel: true });
    const hilfe = vi.spyOn(api, 'schreibhilfe').mockResolvedValue({ kind: 'betreff', betreff: 'Preise bestätigt' });
    await antwortMitText('<div>die preise passen</div>');
    fireEvent.click(await screen.findByRole('button', { name: 'Betreff vorschlagen' }));
    await waitFor(() => expect((screen.getByLabelText('Betreff') as HTMLInputElement).value).toBe('Preise bestätigt'));
    expect(hilfe).toHaveBeenCalledWith({ art: 'betreff' }, 'die preise passen', 'Re: Angebot', 'Jonas Keller <jonas@beispiel.de>', null);
    screen.getByText('Kel-Hinweis · wird vor der Signatur eingefügt');
  });

  it('reply suggestions in the chosen tone go to the caret; an answer of another kind is refused', async () => {
    kern({ hasModel: true });
    const frage = vi.spyOn(api, 'assistTask').mockResolvedValueOnce({ kind: 'tasks', tasks: [] })
      .mockResolvedValueOnce({ kind: 'drafts', drafts: [{ title: 'Zusage', preview: 'Gern.\nBis Montag.' }] });
    const feld = await antwortMitText('');
    fireEvent.click(screen.getByRole('button', { name: 'Knapp' }));
    fireEvent.click(screen.getByRole('button', { name: 'Entwurf schreiben' }));
    expect((await screen.findByRole('alert')).textContent).toBe('„Entwurf schreiben“ hat „tasks“ zurückgegeben statt Entwürfe. Der Auftrag kam nicht durch.');
    fireEvent.click(screen.getByRole('button', { name: 'Entwurf schreiben' }));
    expect(frage).toHaveBeenLastCalledWith('m1', { art: 'drafts', tone: 'Knapp' }, null);
    // A caret inside the quote: the suggestion goes to the start, the quote stays as it was.
    document.getSelection()!.collapse(feld.querySelector('blockquote')!.firstChild!, 0);
    fireEvent.click(await screen.findByRole('button', { name: /Zusage/ }));
    expect(feld.innerHTML.startsWith('<div>Gern.</div><div>Bis Montag.</div><div><br></div>')).toBe(true);
    expect(feld.querySelector('blockquote')!.textContent).toBe('Preise');
    screen.getByText('Kel-Hinweis · wird vor der Signatur eingefügt');
    fireEvent.click(screen.getByRole('button', { name: 'Vorschläge wegräumen' }));
    expect(screen.queryByRole('button', { name: /Zusage/ })).toBeNull();
  });
});

describe('Suchpalette', () => {
  beforeEach(() => {
    vi.spyOn(api, 'kontakte').mockResolvedValue([{ name: 'Zora', adressen: ['z@x.de'] }, { name: 'Ärger', adressen: ['a@x.de', 'b@x.de'] }]);
    vi.spyOn(api, 'folders').mockResolvedValue([{ id: 'INBOX', name: 'Posteingang' }]);
    vi.spyOn(api, 'suchjahre').mockResolvedValue([new Date().getFullYear()]);
  });

  it('offers only the years the core finds mail in, for the scope chosen', async () => {
    const jahre = vi.spyOn(api, 'suchjahre').mockImplementation(async (bereich: unknown) => (bereich === 'alles' ? [2026, 2021, 2019] : [2024]));
    render(<Suchpalette ordner="INBOX" konto="b@x.de" onOeffnen={() => {}} onSchliessen={() => {}} />);
    const angeboten = () => [...(screen.getByLabelText('Jahr') as HTMLSelectElement).options].map((o) => o.text);
    await waitFor(() => expect(angeboten()).toEqual(['Jedes Jahr', '2024']));
    expect(jahre).toHaveBeenLastCalledWith('ordner', 'b@x.de', 'INBOX');
    fireEvent.change(screen.getByLabelText(/Suchen in/), { target: { value: 'alles' } });
    await waitFor(() => expect(angeboten()).toEqual(['Jedes Jahr', '2026', '2021', '2019']));
    // The folder counts only in the folder's scope.
    expect(jahre).toHaveBeenLastCalledWith('alles', 'b@x.de', null);
    jahre.mockRejectedValue('Die Ablage ist gerade nicht lesbar.');
    fireEvent.change(screen.getByLabelText(/Suchen in/), { target: { value: 'postfach' } });
    await waitFor(() => expect(angeboten()).toEqual(['Jedes Jahr']));
  });

  it('sends one search 120 ms after the fifth quick letter', async () => {
    vi.useFakeTimers();
    const suche = vi.spyOn(api, 'suche').mockResolvedValue({ treffer: treffer(60, 'volltext').concat(treffer(3, 'bedeutung')), gesamt: 63 });
    render(<Suchpalette ordner="INBOX" konto={null} onOeffnen={() => {}} onSchliessen={() => {}} />);
    const feld = screen.getByLabelText('Suchbegriff');
    for (const q of ['A', 'An', 'Ang', 'Ange', 'Angeb']) {
      fireEvent.change(feld, { target: { value: q } });
      await act(async () => vi.advanceTimersByTimeAsync(40));
    }
    await act(async () => vi.advanceTimersByTimeAsync(79));
    expect(suche).not.toHaveBeenCalled();
    await act(async () => vi.advanceTimersByTimeAsync(1));
    expect(suche).toHaveBeenCalledTimes(1);
    expect(suche.mock.calls[0].slice(0, 4)).toEqual(['Angeb', 'ordner', null, 'INBOX']);
    await act(async () => vi.advanceTimersByTimeAsync(0));
    expect(screen.getByTestId('trefferzahl').textContent).toBe('über 60 Treffer');
    expect(screen.getAllByText('Vektor')).toHaveLength(3);
  });

  it('lets the month wait for a year and counts the filters', async () => {
    vi.spyOn(api, 'suche').mockResolvedValue({ treffer: treffer(2, 'volltext'), gesamt: 2 });
    render(<Suchpalette ordner={null} konto={null} onOeffnen={() => {}} onSchliessen={() => {}} />);
    expect(screen.getByText('kein Ordner offen')).toBeTruthy();
    const monat = screen.getByLabelText('Monat') as HTMLSelectElement;
    expect(monat.disabled).toBe(true);
    const jahr = String(new Date().getFullYear());
    await screen.findByRole('option', { name: jahr });
    fireEvent.change(screen.getByLabelText('Jahr'), { target: { value: jahr } });
    fireEvent.change(monat, { target: { value: '3' } });
    fireEvent.click(screen.getByText('Nur Betreff'));
    expect(screen.getByRole('button', { name: '3 Filter aufheben' })).toBeTruthy();
    fireEvent.change(screen.getByLabelText('Jahr'), { target: { value: '' } });
    expect(monat.value).toBe('');
    expect(screen.getByRole('button', { name: 'Filter aufheben' })).toBeTruthy();
    // Senders sorted by name in German order.
    await waitFor(() => expect([...(screen.getByLabelText('Absender') as HTMLSelectElement).options].map((o) => o.text)).toEqual(['Von jedem', 'Ärger', 'Ärger', 'Zora']));
    fireEvent.change(screen.getByLabelText('Suchbegriff'), { target: { value: 'Angebot' } });
    expect(await screen.findByText('2 Treffer')).toBeTruthy();
  });

  it('goes through the hits by the arrows, opens one by Enter and keeps Tab inside', async () => {
    vi.spyOn(api, 'suche').mockResolvedValue({ treffer: treffer(3, 'volltext'), gesamt: 3 });
    const oeffnen = vi.fn();
    const befehl = vi.fn();
    render(<Suchpalette ordner={null} konto={null} onOeffnen={oeffnen} onSchliessen={() => {}} befehle={[{ titel: 'Übersicht', ausfuehren: befehl }]} />);
    const feld = screen.getByLabelText('Suchbegriff');
    fireEvent.change(feld, { target: { value: 'Ü' } });
    await screen.findByText('3 Treffer');
    const hits = [...document.querySelectorAll<HTMLButtonElement>('.suchtreffer')];
    expect(hits).toHaveLength(4);
    const taste = (key: string, mehr: object = {}) => fireEvent.keyDown(document.activeElement!, { key, ...mehr });
    taste('ArrowDown');
    expect(document.activeElement).toBe(hits[0]);
    taste('ArrowDown');
    taste('ArrowDown');
    expect(document.activeElement).toBe(hits[2]);
    taste('ArrowUp');
    taste('ArrowUp');
    taste('ArrowUp');
    expect(document.activeElement).toBe(feld);
    // Tab from the last control of the palette comes round to its first.
    const ziele = [...screen.getByRole('dialog', { name: 'Suche' }).querySelectorAll<HTMLElement>('input, select, button')].filter((e) => !(e as HTMLButtonElement).disabled);
    ziele.at(-1)!.focus();
    taste('Tab');
    expect(document.activeElement).toBe(ziele[0]);
    // from a hit the arrows go on; a hit opens its mail, Enter in the field the first hit
    hits[0].focus();
    taste('ArrowDown');
    expect(document.activeElement).toBe(hits[1]);
    fireEvent.click(document.activeElement!);
    expect(oeffnen).toHaveBeenCalledTimes(1);
    feld.focus();
    taste('Enter');
    expect(befehl).toHaveBeenCalledTimes(1);
  });

  it('shows a failure in place of the list and drops a superseded answer', async () => {
    let erste: (a: unknown) => void = () => {};
    const suche = vi.spyOn(api, 'suche')
      .mockImplementationOnce(() => new Promise((r) => { erste = r; }))
      .mockRejectedValueOnce('Die Suche ist gerade nicht möglich.');
    render(<Suchpalette ordner={null} konto={null} onOeffnen={() => {}} onSchliessen={() => {}} />);
    fireEvent.change(screen.getByLabelText('Suchbegriff'), { target: { value: 'eins' } });
    await waitFor(() => expect(suche).toHaveBeenCalledTimes(1));
    fireEvent.change(screen.getByLabelText('Suchbegriff'), { target: { value: 'zwei' } });
    expect(await screen.findByText('Die Suche ist gerade nicht möglich.')).toBeTruthy();
    await act(async () => erste({ treffer: treffer(1, 'volltext') }));
    expect(screen.queryByText('1 Treffer')).toBeNull();
  });
});

describe('secondary windows', () => {
  it('a compose window takes its record once; reloaded it says the state is gone', async () => {
    kern();
    localStorage.setItem('kp.fensterdraft.t1', JSON.stringify({ betreff: 'Übergeben', an: 'a@x.de', modus: 'weiter' }));
    const schliessen = vi.spyOn(api, 'fensterSchliessen').mockResolvedValue(null);
    render(<Verfassenfenster token="t1" />);
    await waitFor(() => expect((screen.getByLabelText('Betreff') as HTMLInputElement).value).toBe('Übergeben'));
    expect(localStorage.getItem('kp.fensterdraft.t1')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Schließen' }));
    expect(schliessen).toHaveBeenCalledTimes(1);
    cleanup();
    render(<Verfassenfenster token="t1" />);
    expect(screen.getByText(ZWISCHENSTAND_WEG)).toBeTruthy();
  });

  it('asks the core for an "mcp-" record once per token', async () => {
    kern();
    const frage = vi.spyOn(api, 'mcpFensterinhalt').mockResolvedValue(null);
    const { unmount } = render(<Verfassenfenster token="mcp-1" />);
    expect(screen.getByText('Vorbereitete Nachricht wird geladen …')).toBeTruthy();
    expect(await screen.findByText(ZWISCHENSTAND_WEG)).toBeTruthy();
    unmount();
    render(<Verfassenfenster token="mcp-1" />);
    expect(await screen.findByText(ZWISCHENSTAND_WEG)).toBeTruthy();
    expect(frage).toHaveBeenCalledTimes(1);
  });

  it('a mail window shows a deleted mail as gone and keeps polling', async () => {
    vi.useFakeTimers();
    let stempel = 1;
    const stand = vi.spyOn(api, 'syncStand').mockImplementation(async () => stempel);
    vi.spyOn(api, 'kontoAktuell').mockResolvedValue(ANNA);
    const gelesen = vi.spyOn(api, 'gelesen').mockResolvedValue(null);
    const nachricht = vi.spyOn(api, 'message').mockResolvedValueOnce(BEZUG).mockResolvedValue(null);
    render(<Mailfenster id="m1" konto={null} />);
    await act(async () => vi.advanceTimersByTimeAsync(0));
    expect(screen.getByRole('heading', { name: 'Angebot' })).toBeTruthy();
    expect(gelesen).toHaveBeenCalledWith('m1', null, true);
    await act(async () => vi.advanceTimersByTimeAsync(3_000));
    expect(nachricht).toHaveBeenCalledTimes(1);
    stempel = 2;
    await act(async () => vi.advanceTimersByTimeAsync(1_000));
    expect(screen.getByText(WEG)).toBeTruthy();
    const bisher = stand.mock.calls.length;
    await act(async () => vi.advanceTimersByTimeAsync(3_000));
    expect(stand.mock.calls.length).toBe(bisher + 3);
  });
});

describe('list search mode', () => {
  function Liste({ konto, nachDatum, neu }: { konto: string | null; nachDatum: boolean; neu: number }) {
    const s = useListensuche(konto, nachDatum, neu);
    return (
      <>
        <Listensuchfeld suche={s} />
        <output data-testid="zahl">{s.zaehltext}</output>
        <ul>{s.zeilen.map((m) => <li key={m.id} data-ungelesen={m.unread} data-ordner={m.herkunft}>{m.subject}</li>)}</ul>
        {s.fehler && <div role="alert">{s.fehler}</div>}
        <button onClick={() => s.entfernen([s.zeilen[0].id])}>weg</button>
      </>
    );
  }

  it('searches on Enter, again when the order changes, and counts what is left after a move', async () => {
    const suche = vi.spyOn(api, 'suche').mockResolvedValue({
      treffer: [{ ...treffer(1, 'volltext')[0], id: 't', subject: 'Erster', konto: TEAM, gelesen: false }, ...treffer(2, 'volltext')], gesamt: 1500, bedeutung: 'besetzt', aufbauOffen: 12,
    });
    const { rerender } = render(<Liste konto={null} nachDatum neu={0} />);
    const feld = screen.getByLabelText('Suche in der Liste');
    fireEvent.change(feld, { target: { value: '  Angebot ' } });
    expect(suche).not.toHaveBeenCalled();
    fireEvent.keyDown(feld, { key: 'Enter' });
    await screen.findByText('Angebot 1');
    expect(suche.mock.calls[0]).toEqual(['Angebot', 'alles', null, null, null, null, null, null, null, true]);
    expect(screen.getByTestId('zahl').textContent).toBe('3 von 1.500 Treffern');
    expect(screen.getByText('12 Nachrichten stehen noch nicht im Volltext · Bedeutungssuche übersprungen — der Kern gleicht gerade ab')).toBeTruthy();
    const erste = screen.getByText('Erster');
    expect(erste.getAttribute('data-ungelesen')).toBe('true');
    expect(erste.getAttribute('data-ordner')).toBe('INBOX');
    expect(screen.getByText('Angebot 1').getAttribute('data-ungelesen')).toBe('false');
    // "Älteste zuerst" searches again without the date order.
    rerender(<Liste konto={null} nachDatum={false} neu={0} />);
    await waitFor(() => expect(suche).toHaveBeenCalledTimes(2));
    expect(suche.mock.calls[1][9]).toBe(false);
    await screen.findByText('Angebot 1');
    fireEvent.click(screen.getByRole('button', { name: 'weg' }));
    expect(screen.getByTestId('zahl').textContent).toBe('2 von 1.499 Treffern');
    fireEvent.keyDown(feld, { key: 'Escape' });
    expect(screen.getByTestId('zahl').textContent).toBe('');
    expect(screen.queryByText('Angebot 1')).toBeNull();
  });

  it('shows a failure in the list', async () => {
    vi.spyOn(api, 'suche').mockRejectedValue('Die Suche ging nicht.');
    render(<Liste konto="team@beispiel.de" nachDatum neu={0} />);
    fireEvent.change(screen.getByLabelText('Suche in der Liste'), { target: { value: 'x' } });
    fireEvent.keyDown(screen.getByLabelText('Suche in der Liste'), { key: 'Enter' });
    expect(await screen.findByRole('alert')).toHaveProperty('textContent', 'Die Suche ging nicht.');
  });
});
