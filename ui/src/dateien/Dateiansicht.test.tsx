import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api, editorEndungenSetzen } from '../api/client';
import { Dateiansicht } from './Dateiansicht';
import type { Eintrag, Ordnerinhalt } from './ordner';

const eintrag = (name: string, mehr: Partial<Eintrag> = {}): Eintrag => ({ name, pfad: `/home/max/Projekte/${name}`, ordner: false, groesse: 10, geaendert: null, zeigbar: false, ...mehr });

function kern(listen: Record<string, Ordnerinhalt | string>) {
  vi.spyOn(api, 'dateiorte').mockResolvedValue([
    { name: 'System', pfad: '/', laufwerk: true },
    { name: 'Projekte', pfad: '/home/max/Projekte', laufwerk: false },
  ]);
  return vi.spyOn(api, 'ordnerLesen').mockImplementation(async (pfad: string) => {
    const l = listen[pfad];
    if (l === undefined || typeof l === 'string') throw l ?? `„${pfad}“ ist kein Ordner — oder nicht erreichbar.`;
    return l;
  });
}

beforeEach(() => localStorage.clear());
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('Dateiansicht', () => {
  it('öffnet ohne gespeicherten Ordner den ersten Ordnerort, zeigt Krumen, Fuss und die Ordnung', async () => {
    const lesen = kern({
      '/home/max/Projekte': { pfad: '/home/max/Projekte', aufwaerts: '/home/max', gekuerzt: false, eintraege: [
        eintrag('file10'), eintrag('file9'), eintrag('Unterordner', { ordner: true, groesse: null }), eintrag('plan.docx', { zeigbar: true }),
      ] },
      '/home': { pfad: '/home', aufwaerts: '/', gekuerzt: true, eintraege: [] },
    });
    render(<Dateiansicht />);
    await screen.findByText('file10');
    expect(lesen).toHaveBeenCalledWith('/home/max/Projekte');
    expect(lesen).not.toHaveBeenCalledWith('/');
    expect([...document.querySelectorAll('.fv-crumb')].map((k) => k.textContent)).toEqual(['/', 'home', 'max', 'Projekte']);
    expect([...document.querySelectorAll('.fv-row-name')].map((k) => k.textContent)).toEqual(['Unterordner', 'file9', 'file10', 'plan.docx']);
    expect(screen.getByText('Fenra Kelvo liest hier nur — es startet, verschiebt und löscht nichts.')).toBeTruthy();
    expect(screen.getByText('4 Einträge')).toBeTruthy();
    expect(screen.getByText('Im Dateimanager').getAttribute('data-tip')).toBe('Diesen Ordner im Dateimanager öffnen');
    fireEvent.click(screen.getByRole('button', { name: 'home' }));
    await screen.findByText('Der Ordner hat mehr Einträge, als hier stehen — die Liste wurde gekürzt. Eine stillschweigend gekürzte Liste wäre eine falsche.');
    expect(localStorage.getItem('tarvex.dateien.ordner')).toBe('/home');
    expect(screen.getByText('Dieser Ordner ist leer.')).toBeTruthy();
  });

  it('ein Klick auf eine Datei ohne Vorschau markiert nur die Zeile; eine zeigbare öffnet den Betrachter', async () => {
    kern({ '/home/max/Projekte': { pfad: '/home/max/Projekte', aufwaerts: null, gekuerzt: false, eintraege: [eintrag('roh.bin'), eintrag('notiz.txt', { zeigbar: true })] } });
    const lesen = vi.spyOn(api, 'dokumentLesen').mockResolvedValue({ art: 'klartext', name: 'notiz.txt', klartext: { text: 'Notiztext', kodierung: 'utf-8', warnungen: [] } });
    render(<Dateiansicht />);
    fireEvent.click(await screen.findByText('roh.bin'));
    expect(screen.getByText('roh.bin').closest('.fv-row')?.className).toContain(' an');
    expect(screen.getByText('roh.bin').closest('.fv-row')?.getAttribute('data-tip')).toBe('Keine Vorschau verfügbar');
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.getByRole('button', { name: 'Eine Ebene höher' })).toHaveProperty('disabled', true);
    fireEvent.click(screen.getByText('notiz.txt'));
    await screen.findByText('Notiztext');
    expect(lesen).toHaveBeenCalledWith('/home/max/Projekte/notiz.txt');
  });

  it('der Stift einer Office-Datei öffnet das Editorfenster; ein Fehler steht in der Fehlerzeile', async () => {
    editorEndungenSetzen(['docx']);
    kern({ '/home/max/Projekte': { pfad: '/home/max/Projekte', aufwaerts: null, gekuerzt: false, eintraege: [eintrag('plan.docx', { zeigbar: true }), eintrag('a.txt', { zeigbar: true })] } });
    const beginnen = vi.spyOn(api, 'bearbeitungDatei').mockResolvedValueOnce({ schluessel: 'k 1', name: 'plan.docx' }).mockRejectedValueOnce('Die Datei ist gesperrt.');
    const fenster = vi.spyOn(api, 'fensterOeffnen').mockResolvedValue(null);
    const lesen = vi.spyOn(api, 'dokumentLesen');
    render(<Dateiansicht />);
    await screen.findByText('plan.docx');
    const stifte = screen.getAllByRole('button', { name: 'In Fenra Kelvo bearbeiten' });
    expect(stifte).toHaveLength(1);
    fireEvent.click(stifte[0]);
    await waitFor(() => expect(fenster).toHaveBeenCalledWith('index.html?fenster=bearbeiten&schluessel=k%201', 'plan.docx – Fenra Kelvo', 'bearbeiten'));
    expect(beginnen).toHaveBeenCalledWith('/home/max/Projekte/plan.docx');
    expect(lesen).not.toHaveBeenCalled();
    fireEvent.click(stifte[0]);
    expect((await screen.findByRole('alert')).textContent).toBe('Die Datei ist gesperrt.');
    editorEndungenSetzen([]);
  });

  it('ein verschwundener Ordner zeigt den Fehler des Kerns und keine Liste', async () => {
    localStorage.setItem('tarvex.dateien.ordner', '/weg');
    kern({});
    render(<Dateiansicht />);
    expect((await screen.findByRole('alert')).textContent).toBe('„/weg“ ist kein Ordner — oder nicht erreichbar.');
    expect(document.querySelector('.fv-list')).toBeNull();
  });

  it('Filter, Sortiermenü und Kacheln; ein PDF über 8 MB bekommt kein Vorschaubild und keine Anfrage', async () => {
    kern({ '/home/max/Projekte': { pfad: '/home/max/Projekte', aufwaerts: null, gekuerzt: false, eintraege: [
      eintrag('gross.pdf', { groesse: 9_437_184, zeigbar: true, geaendert: 5 }), eintrag('alt.txt', { geaendert: 9 }), eintrag('ohne.txt'),
    ] } });
    const platte = vi.spyOn(api, 'anhangVonPlatte').mockResolvedValue({ daten: '', art: 'image/png' });
    render(<Dateiansicht />);
    await screen.findByText('ohne.txt');
    fireEvent.change(screen.getByLabelText('Im Ordner filtern'), { target: { value: 'zz' } });
    expect(screen.getByText('Kein Treffer')).toBeTruthy();
    expect(screen.getByText('Nichts, das „zz“ enthält.')).toBeTruthy();
    fireEvent.change(screen.getByLabelText('Im Ordner filtern'), { target: { value: '' } });
    fireEvent.click(screen.getByRole('button', { name: 'Sortierung' }));
    fireEvent.click(screen.getByRole('menuitemradio', { name: /Zuletzt geändert/ }));
    expect(localStorage.getItem('tarvex.dateien.ordnung')).toBe('neu');
    expect([...document.querySelectorAll('.fv-row-name')].map((k) => k.textContent)).toEqual(['alt.txt', 'gross.pdf', 'ohne.txt']);
    fireEvent.click(screen.getByRole('button', { name: 'Als Kacheln mit Vorschaubild zeigen' }));
    expect(localStorage.getItem('tarvex.dateien.kacheln')).toBe('an');
    const kachel = screen.getByText('gross.pdf').closest('.fv-tile');
    expect(kachel?.querySelector('.fv-thumb')?.getAttribute('data-tip')).toBe('Zu gross für ein Vorschaubild');
    await act(async () => {});
    expect(platte).not.toHaveBeenCalled();
  });

  it('ein Bild wird erst nahe am sichtbaren Bereich geladen', async () => {
    let melden: (sichtbar: boolean) => void = () => {};
    let beobachtet = false;
    vi.stubGlobal('IntersectionObserver', class {
      constructor(f: (e: { isIntersecting: boolean }[]) => void) { melden = (s) => f([{ isIntersecting: s }]); }
      observe() { beobachtet = true; }
      disconnect() {}
    });
    localStorage.setItem('tarvex.dateien.kacheln', 'an');
    kern({ '/home/max/Projekte': { pfad: '/home/max/Projekte', aufwaerts: null, gekuerzt: false, eintraege: [eintrag('foto.png', { zeigbar: true })] } });
    const platte = vi.spyOn(api, 'anhangVonPlatte').mockResolvedValue({ daten: 'iVBORw0K', art: 'image/png' });
    render(<Dateiansicht />);
    await screen.findByText('foto.png');
    expect(platte).not.toHaveBeenCalled();
    // The tile watches its place once its effect has run; only then can it be told it is near.
    await waitFor(() => expect(beobachtet).toBe(true));
    act(() => melden(true));
    await waitFor(() => expect(document.querySelector('.fv-thumb.bild img')?.getAttribute('src')).toBe('data:image/png;base64,iVBORw0K'));
    expect(platte).toHaveBeenCalledWith('/home/max/Projekte/foto.png');
    vi.unstubAllGlobals();
  });
  it('5.000 Einträge: nur die Zeilen nahe der Sicht stehen im Dokument, beim Rollen die weiteren', async () => {
    // Listed byte by byte, as a folder may come: the rows shown first are already in the order.
    const eintraege = Array.from({ length: 5000 }, (_, i) => eintrag(`datei${i}.txt`)).sort((a, b) => (a.name < b.name ? -1 : 1));
    kern({ '/home/max/Projekte': { pfad: '/home/max/Projekte', aufwaerts: '/home/max', gekuerzt: false, eintraege } });
    render(<Dateiansicht />);
    await screen.findByText('datei0.txt');
    expect([...document.querySelectorAll('.fv-row-name')].slice(0, 3).map((n) => n.textContent)).toEqual(['datei0.txt', 'datei1.txt', 'datei2.txt']);
    expect(screen.getByText('5000 Einträge')).toBeTruthy();
    const gerendert = document.querySelectorAll('.fv-row').length;
    expect(gerendert).toBeGreaterThan(20);
    expect(gerendert).toBeLessThan(200);
    const liste = document.querySelector('.fv-list') as HTMLElement;
    // The rows and the gaps together keep the full height, so the scroll bar is true.
    const luecken = [...document.querySelectorAll<HTMLElement>('.fv-luecke')].reduce((n, l) => n + parseFloat(l.style.height), 0);
    expect(luecken + gerendert * 34).toBe(5000 * 34);
    liste.scrollTop = 4990 * 34;
    fireEvent.scroll(liste);
    expect(await screen.findByText('datei4999.txt')).toBeTruthy();
    expect(screen.queryByText('datei0.txt')).toBeNull();
  });

  it('die Antwort des Kerns steht im Dokument, sobald sie da ist, ohne eine Aufgabe später', async () => {
    let antworten: (l: Ordnerinhalt) => void = () => {};
    vi.spyOn(api, 'dateiorte').mockResolvedValue([{ name: 'Projekte', pfad: '/home/max/Projekte', laufwerk: false }]);
    const lesen = vi.spyOn(api, 'ordnerLesen').mockImplementation(() => new Promise((r) => { antworten = r; }));
    render(<Dateiansicht />);
    await waitFor(() => expect(lesen).toHaveBeenCalledTimes(1));
    // Outside act React renders as in the page: an ordinary update waits for a task of its own.
    const umgebung = globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean };
    const vorher = umgebung.IS_REACT_ACT_ENVIRONMENT;
    umgebung.IS_REACT_ACT_ENVIRONMENT = false;
    try {
      antworten({ pfad: '/home/max/Projekte', aufwaerts: null, gekuerzt: false, eintraege: [eintrag('a.txt')] });
      for (let i = 0; i < 3; i++) await Promise.resolve();
      expect(screen.queryByText('a.txt')).not.toBeNull();
      expect(screen.queryByText('1 Eintrag')).not.toBeNull();
    } finally {
      umgebung.IS_REACT_ACT_ENVIRONMENT = vorher;
    }
  });

  it('eine neue Liste baut vor ihrer ersten Messung die Zeilen, die in die letzte passten, und eine mehr', async () => {
    const melden: (() => void)[] = [];
    vi.stubGlobal('ResizeObserver', class {
      constructor(f: () => void) { melden.push(f); }
      observe() {}
      disconnect() {}
    });
    const hoch = vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockImplementation(function (this: HTMLElement) {
      return this.classList.contains('fv-list') ? 340 : 0;
    });
    const viele = (o: string) => Array.from({ length: 5000 }, (_, i) => ({ ...eintrag(`datei${i}.txt`), pfad: `${o}/datei${i}.txt` }));
    kern({
      '/home/max/Projekte': { pfad: '/home/max/Projekte', aufwaerts: null, gekuerzt: false, eintraege: [eintrag('A', { ordner: true, pfad: '/A' })] },
      '/A': { pfad: '/A', aufwaerts: '/home/max/Projekte', gekuerzt: false, eintraege: viele('/A') },
    });
    render(<Dateiansicht />);
    await screen.findByText('A');
    // The list measures itself: 340 px of the window's height, the rest around it.
    act(() => melden.at(-1)?.());
    fireEvent.click(screen.getByText('A'));
    await screen.findByText('5000 Einträge');
    expect(document.querySelectorAll('.fv-row').length).toBe(340 / 34 + 1);
    // Measured and sorted whole, the rows kept for scrolling follow.
    act(() => melden.at(-1)?.());
    await waitFor(() => expect(document.querySelectorAll('.fv-row').length).toBe(340 / 34 + 20));
    hoch.mockRestore();
    vi.unstubAllGlobals();
  });

  // jsdom lays nothing out: the window's 1,024 px stand for the grid's width (seven columns)
  // and the default heights for the tiles. 40 folders (five rows of folders alone) come first.
  it('5.000 Kacheln: nur die Reihen nahe der Sicht stehen im Dokument, die Lücken halten die ganze Höhe', async () => {
    localStorage.setItem('tarvex.dateien.kacheln', 'an');
    const eintraege = [
      ...Array.from({ length: 40 }, (_, i) => eintrag(`ordner${String(i).padStart(2, '0')}`, { ordner: true, groesse: null })),
      ...Array.from({ length: 4960 }, (_, i) => eintrag(`datei${String(i).padStart(4, '0')}.txt`)),
    ];
    kern({ '/home/max/Projekte': { pfad: '/home/max/Projekte', aufwaerts: null, gekuerzt: false, eintraege } });
    render(<Dateiansicht />);
    await screen.findByText('ordner00');
    const raster = document.querySelector('.fv-grid') as HTMLElement;
    const hoehe = () => [...raster.children].reduce((n, k) => n + (k.classList.contains('fv-luecke') ? parseFloat((k as HTMLElement).style.height) + 10 : 0), 0);
    const kacheln = () => [...raster.querySelectorAll('.fv-tile-name')].map((k) => k.textContent);
    // The rows after the built ones: 5,000 tiles in 715 rows, five of them folders alone.
    const reihen = Math.ceil(5000 / 7);
    const ganz = 5 * (133 + 10) + (reihen - 5) * (151 + 10);
    const gebaut = kacheln().length;
    expect(gebaut % 7).toBe(0);
    expect(gebaut).toBeLessThan(200);
    expect(hoehe() + 5 * 143 + (gebaut / 7 - 5) * 161).toBe(ganz);
    // Far down: row 305 at the top of what is seen, the rows above it as a gap.
    raster.scrollTop = 12 + 5 * 143 + 300 * 161;
    fireEvent.scroll(raster);
    await screen.findByText(`datei${String(305 * 7 - 40).padStart(4, '0')}.txt`);
    expect(screen.queryByText('ordner00')).toBeNull();
    expect(kacheln().length % 7).toBe(0);
    expect(hoehe() + kacheln().length / 7 * 161).toBe(ganz);
    // Past the end of a list that a filter just made shorter: its last rows, never nothing.
    fireEvent.change(screen.getByLabelText('Im Ordner filtern'), { target: { value: 'ordner3' } });
    expect(kacheln()).toEqual(Array.from({ length: 10 }, (_, i) => `ordner3${i}`));
  });
});
