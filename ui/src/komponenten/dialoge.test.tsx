import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { api } from '../api/client';
import { Bestaetigungsdialog } from './Bestaetigungsdialog';
import { Modaldialog } from './Modaldialog';
import { eintraegeZeigen, pickerGroesse, TAG_MS, type Eintrag } from './dateiliste';
import { ExternerLink, Linkbereich, ZU_LANGE } from './Linkpruefung';
import { SpeichernUnter, speicherStatus } from './SpeichernUnter';
import { Erinnerungen } from '../moebel/Erinnerungen';
import { menueLage } from './Auswahlmenue';
import { panelLage, postfachAblegen, postfaecherOrdnen } from './ablage';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe('Bestaetigungsdialog', () => {
  it('focuses cancel, and Escape cancels unless work runs', () => {
    const abbruch = vi.fn();
    const { rerender } = render(<Bestaetigungsdialog titel="Weg?" onBestaetigen={() => {}} onAbbruch={abbruch} />);
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Abbrechen' }));
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(abbruch).toHaveBeenCalledTimes(1);
    rerender(<Bestaetigungsdialog titel="Weg?" laeuft onBestaetigen={() => {}} onAbbruch={abbruch} />);
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(abbruch).toHaveBeenCalledTimes(1);
    expect(screen.getByRole('button', { name: 'Läuft …' })).toHaveProperty('disabled', true);
  });
});

function link(href: string, text: string) {
  render(<Linkbereich schluessel="a"><ExternerLink href={href}>{text}</ExternerLink></Linkbereich>);
  fireEvent.click(screen.getByText(text));
}

describe('Linkpruefung', () => {
  it('opens an excluded domain at once', async () => {
    vi.spyOn(api, 'checkMailLink').mockResolvedValue({ status: 'excluded' });
    const oeffnen = vi.spyOn(api, 'linkOeffnen').mockResolvedValue(null);
    link('https://intern.example/x', 'Intranet');
    await act(async () => {});
    expect(oeffnen).toHaveBeenCalledWith('https://intern.example/x');
    expect(screen.queryByText('Externe Website öffnen?')).toBeNull();
  });

  it('gives up after 8 s and offers to open unchecked', async () => {
    vi.useFakeTimers();
    vi.spyOn(api, 'checkMailLink').mockReturnValue(new Promise(() => {}));
    link('https://langsam.example/', 'Langsam');
    expect(screen.getByRole('status').textContent).toContain('Link wird lokal geprüft …');
    await act(async () => vi.advanceTimersByTime(8000));
    expect(screen.getByText(ZU_LANGE)).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Ungeprüft öffnen' })).toHaveProperty('disabled', false);
  });

  it('checks a list that keeps updating every 2 s, for at most 120 s', async () => {
    vi.useFakeTimers();
    const pruefen = vi.spyOn(api, 'checkMailLink').mockResolvedValue({ status: 'unavailable', updating: true });
    link('https://neu.example/', 'Neu');
    await act(async () => {});
    expect(screen.getByText('Die Liste wird gerade geladen. Bis dahin ist dieser Link ungeprüft.')).toBeTruthy();
    for (let i = 0; i < 70; i++) await act(async () => vi.advanceTimersByTime(2000));
    const anzahl = pruefen.mock.calls.length;
    expect(anzahl).toBeGreaterThan(55);
    expect(anzahl).toBeLessThanOrEqual(61);
    await act(async () => vi.advanceTimersByTime(10_000));
    expect(pruefen.mock.calls.length).toBe(anzahl);
  });

  it('warns about a listed link and opens it only when ticked', async () => {
    vi.spyOn(api, 'checkMailLink').mockResolvedValue({ status: 'listed' });
    link('https://phish.example/', 'www.bank.de');
    await act(async () => {});
    const knopf = screen.getByRole('button', { name: 'Trotz Warnung öffnen' });
    expect(knopf).toHaveProperty('disabled', true);
    fireEvent.click(screen.getByLabelText('Ich möchte den Link trotz der Phishing-Warnung öffnen.'));
    expect(knopf).toHaveProperty('disabled', false);
    expect(screen.getByText('Der Linktext nennt', { exact: false })).toBeTruthy();
  });

  it('with any warning cancelling is the primary answer and Enter cancels', async () => {
    const oeffnen = vi.spyOn(api, 'linkOeffnen').mockResolvedValue(null);
    const faelle: [string, unknown, string, boolean][] = [
      ['https://ruhig.example/', { status: 'clean' }, 'Ruhig', false],
      ['https://alt.example/', { status: 'clean', stale: true }, 'Alt', true],
      ['https://keine.example/', { status: 'unavailable' }, 'Keine', true],
      ['https://phish.example/', { status: 'listed' }, 'www.bank.de', true],
    ];
    for (const [href, ergebnis, text, warnung] of faelle) {
      vi.spyOn(api, 'checkMailLink').mockResolvedValue(ergebnis);
      link(href, text);
      await act(async () => {});
      const abbrechen = screen.getByRole('button', { name: 'Abbrechen' });
      expect(abbrechen.classList.contains('primaer')).toBe(warnung);
      const bestaetigen = within(screen.getByRole('alertdialog')).getAllByRole('button').at(-1)!;
      expect(bestaetigen.classList.contains('primaer')).toBe(!warnung);
      expect(document.activeElement).toBe(abbrechen);
      fireEvent.keyDown(abbrechen, { key: 'Enter' });
      fireEvent.click(abbrechen);
      expect(screen.queryByRole('alertdialog')).toBeNull();
      cleanup();
    }
    expect(oeffnen).not.toHaveBeenCalled();
  });

  it('refuses a link with a right-to-left override', () => {
    render(<Linkbereich schluessel="b"><ExternerLink href={'https://a.example/\u202Eexe'}>x</ExternerLink></Linkbereich>);
    expect(screen.getByText('x').tagName).toBe('SPAN');
  });
});

describe('SpeichernUnter', () => {
  it('asks before replacing and repeats the save once with overwrite', async () => {
    vi.spyOn(api, 'dateiorte').mockResolvedValue([{ name: 'Dokumente', pfad: '/d', laufwerk: false }]);
    vi.spyOn(api, 'ordnerLesen').mockResolvedValue({ pfad: '/d', aufwaerts: null, eintraege: [], gekuerzt: false });
    const ablegen = vi.fn().mockRejectedValueOnce('SCHON_DA:/d/a.pdf').mockResolvedValueOnce('/d/a.pdf');
    const fertig = vi.fn();
    render(<SpeichernUnter offen vorschlag="a.pdf" ablegen={ablegen} onFertig={fertig} onSchliessen={() => {}} />);
    await act(async () => {});
    // Like the attach dialog it says how folders open.
    expect(screen.getByText('Ordner öffnen mit einem Klick', { exact: false })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Hier speichern' }));
    await act(async () => {});
    expect(screen.getByText('„a.pdf“ gibt es dort schon')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Ersetzen' }));
    await act(async () => {});
    expect(ablegen.mock.calls).toEqual([['/d', 'a.pdf', false], ['/d', 'a.pdf', true]]);
    expect(fertig).toHaveBeenCalledWith('/d/a.pdf');
  });

  it('names how long a save runs', () => {
    expect(speicherStatus(0)).toBe('Speichern läuft …');
    expect(speicherStatus(3)).toBe('Speichern läuft … Seit 3 Sekunden.');
    expect(speicherStatus(8)).toContain('Bitte nicht erneut speichern.');
  });
});

describe('Erinnerungen', () => {
  it('brings a reminder back in start order when snoozing fails', async () => {
    const liste = [
      { konto: 'a@b.de', schluessel: '1', titel: 'Früh', beginnMs: 1000, ganztaegig: false, ort: '' },
      { konto: 'a@b.de', schluessel: '2', titel: 'Spät', beginnMs: 2000, ganztaegig: false, ort: 'Raum' },
    ];
    vi.spyOn(api, 'erinnerungen').mockResolvedValue(liste);
    vi.spyOn(api, 'erinnerungQuittieren').mockRejectedValue('Keine Verbindung.');
    render(<Erinnerungen />);
    await act(async () => {});
    fireEvent.click(screen.getAllByRole('button', { name: 'In 5 Minuten' })[0]);
    await act(async () => {});
    expect(screen.getByRole('alert').textContent).toBe('Die Erinnerung konnte nicht zurückgestellt werden. Keine Verbindung.');
    expect(screen.getAllByText(/Früh|Spät/).map((e) => e.textContent)).toEqual(['Früh', 'Spät']);
  });
});

describe('picker list', () => {
  const jetzt = 100 * TAG_MS;
  const e = (name: string, ordner: boolean, tage: number | null, groesse: number | null = null): Eintrag =>
    ({ name, pfad: `/x/${name}`, ordner, geaendert: tage === null ? null : jetzt - tage * TAG_MS, groesse });
  const liste = [e('Bild.png', false, 1), e('Alt.pdf', false, 30), e('Neu.docx', false, 2), e('ordner', true, 90), e('Ohne.txt', false, null)];

  it('shows all folders and only recent documents', () => {
    const namen = eintraegeZeigen(liste, { filter: '', typ: 'dokumente', tage: 7, nach: 'name', ab: false, jetzt }).map((x) => x.name);
    expect(namen).toEqual(['ordner', 'Neu.docx']);
  });

  it('sorts folders first, then by the key with missing values as -1', () => {
    const namen = eintraegeZeigen(liste, { filter: '', typ: 'alle', tage: null, nach: 'datum', ab: true, jetzt }).map((x) => x.name);
    expect(namen).toEqual(['ordner', 'Bild.png', 'Neu.docx', 'Alt.pdf', 'Ohne.txt']);
  });

  it.each([[null, ''], [900, '900 B'], [2048, '2 KB'], [5 * 1048576, '5,0 MB'], [15 * 1048576, '15 MB']])('size %s', (n, t) => {
    expect(pickerGroesse(n)).toBe(t);
  });
});

describe('placement', () => {
  it('opens a select menu above when it would reach the bottom', () => {
    expect(menueLage({ left: 10, top: 700, bottom: 730, width: 100 }, 5, { breite: 1000, hoehe: 800 }).top).toBe(700 - 4 - 158);
    expect(menueLage({ left: 990, top: 10, bottom: 40, width: 100 }, 20, { breite: 1000, hoehe: 800 })).toEqual({ top: 44, left: 1000 - 8 - 168, breite: 168, hoehe: 260 });
  });

  it('ignores a panel position beyond the window and centres instead', () => {
    expect(panelLage('{"x":900,"y":10,"w":300,"h":200}', { w: 300, h: 200 }, { breite: 1000, hoehe: 800 })).toEqual({ x: 350, y: 300, w: 300, h: 200 });
    expect(panelLage('{"x":20,"y":30,"w":300,"h":200}', { w: 1, h: 1 }, { breite: 1000, hoehe: 800 })).toEqual({ x: 20, y: 30, w: 300, h: 200 });
    expect(panelLage('kaputt', { w: 2000, h: 100 }, { breite: 1000, hoehe: 800 }).x).toBe(8);
  });

  it('orders and drops mailboxes', () => {
    expect(postfaecherOrdnen(['a', 'b', 'c'], ['c', 'x'])).toEqual(['c', 'a', 'b']);
    expect(postfachAblegen(['a', 'b', 'c'], ['x', 'b'], 'a', 'c', true)).toEqual(['x', 'b', 'c', 'a']);
    expect(postfachAblegen(['a', 'b', 'c'], [], 'c', 'a', false)).toEqual(['c', 'a', 'b']);
  });
});

describe('Modaldialog', () => {
  it('takes the focus in, keeps Tab inside and closes by Escape or a click beside it', () => {
    const zu = vi.fn();
    render(<><button>Dahinter</button><Modaldialog label="Wohin?" onSchliessen={zu}><button>Eins</button><button>Zwei</button></Modaldialog></>);
    expect(document.activeElement?.textContent).toBe('Eins');
    fireEvent.keyDown(document.activeElement!, { key: 'Tab' });
    expect(document.activeElement?.textContent).toBe('Zwei');
    fireEvent.keyDown(document.activeElement!, { key: 'Tab' });
    expect(document.activeElement?.textContent).toBe('Eins');
    fireEvent.keyDown(document.activeElement!, { key: 'Tab', shiftKey: true });
    expect(document.activeElement?.textContent).toBe('Zwei');
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(zu).toHaveBeenCalledTimes(1);
    fireEvent.mouseDown(screen.getByRole('dialog', { name: 'Wohin?' }).parentElement!);
    expect(zu).toHaveBeenCalledTimes(2);
  });
});
