import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { api } from '../api/client';
import { Quarantaeneseite } from '../spam/Quarantaeneseite';
import { Erweiterungen } from './Erweiterungen';
import { entferntText, fortschritt, laufText, schriftenText, uebergangenText } from './erweiterungen';
import { Ueber } from './Ueber';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

const SCHRIFTEN = { da: false, familien: 0, dateien: 0, quellen: [], ordner: '', klagen: [] };
const RUHIG = { laeuft: false, phase: '', geholt: 0, gesamt: 0, text: '', klage: '', fassung: '', neustart: false, bestaetigung: null };
const PAKET = { kennung: 'testplugin', name: 'Testplugin', fassung: '1.0.0', lizenz: 'MIT', klage: '', laeuft: true, endungen: ['docx', 'xlsx'], ordner: '/p/testplugin', nachschub: '', quelltext: '', lizenzdateien: [] };

describe('package texts', () => {
  it('reports a removal in rounded megabytes, and without versions', () => {
    expect(entferntText('testplugin', ['1.0.0'], 1_572_864)).toBe('„testplugin" ist entfernt (1.0.0, 2 MB frei).');
    expect(entferntText('x', [], 0)).toBe('„x" ist entfernt (keine Fassung, 0 MB frei).');
  });
  it('says what a package opens, progress and the catalogue', () => {
    expect(laufText(PAKET)).toBe('Läuft. Öffnet .docx, .xlsx.');
    expect(laufText({ ...PAKET, laeuft: false })).toBe('Eingespielt, aber noch nicht geladen — dafür muss Fenra Kelvo einmal neu starten.');
    expect([fortschritt({ geholt: 5, gesamt: 0 }), fortschritt({ geholt: 1, gesamt: 3 }), fortschritt({ geholt: 9, gesamt: 4 })]).toEqual([null, 33, 100]);
    expect(schriftenText({ ...SCHRIFTEN, da: true, familien: 1, dateien: 1 }).rest).toBe(' Familie über den Grundstock hinaus, aus 1 Datei.');
    expect(uebergangenText(['a', 'b', 'c', 'd', 'e', 'f', 'g'])).toBe('Übergangen: a · b · c · d · e … und 2 weitere');
  });
});

describe('Erweiterungen', () => {
  it('without packages says what is missing', async () => {
    vi.spyOn(api, 'pluginListe').mockResolvedValue([]);
    vi.spyOn(api, 'pluginHolStand').mockResolvedValue(RUHIG);
    vi.spyOn(api, 'schriftenStand').mockResolvedValue(SCHRIFTEN);
    render(<Erweiterungen />);
    await screen.findByText('Es ist keine Erweiterung installiert. Ohne den Editor lassen sich Anhänge nur ansehen, nicht bearbeiten — und die Knöpfe dafür erscheinen gar nicht.');
    await screen.findByText('Kein Schriftordner gefunden.');
  });

  it('names a few font folders in the line and folds many into one that opens', async () => {
    vi.spyOn(api, 'pluginListe').mockResolvedValue([]);
    vi.spyOn(api, 'pluginHolStand').mockResolvedValue(RUHIG);
    const ordner = Array.from({ length: 25 }, (_, i) => `/usr/share/fonts/truetype/familie-${i}`);
    vi.spyOn(api, 'schriftenStand').mockResolvedValue({ ...SCHRIFTEN, quellen: ordner.slice(0, 2) });
    render(<Erweiterungen />);
    await screen.findByText(ordner.slice(0, 2).join(' · '));
    cleanup();
    vi.mocked(api.schriftenStand).mockResolvedValue({ ...SCHRIFTEN, quellen: ordner });
    render(<Erweiterungen />);
    const zu = await screen.findByText('25 Schriftordner');
    expect(zu.closest('details')?.open).toBe(false);
    expect(zu.closest('details')?.textContent).toContain(ordner[24]);
  });

  it('removes a package after asking and reports what was freed', async () => {
    const liste = vi.spyOn(api, 'pluginListe').mockResolvedValue([PAKET]);
    vi.spyOn(api, 'pluginHolStand').mockResolvedValue(RUHIG);
    vi.spyOn(api, 'schriftenStand').mockResolvedValue(SCHRIFTEN);
    const entfernen = vi.spyOn(api, 'pluginEntfernen').mockResolvedValue({ kennung: 'testplugin', fassungen: ['1.0.0'], bytes: 1_572_864 });
    render(<Erweiterungen />);
    await screen.findByText('Läuft. Öffnet .docx, .xlsx.');
    fireEvent.click(screen.getByRole('button', { name: 'Entfernen' }));
    const frage = screen.getByRole('alertdialog', { name: '„testplugin“ entfernen?' });
    liste.mockResolvedValue([]);
    fireEvent.click(within(frage).getByRole('button', { name: 'Entfernen' }));
    await screen.findByText('„testplugin" ist entfernt (1.0.0, 2 MB frei).');
    expect(entfernen).toHaveBeenCalledWith('testplugin');
  });

  it('shows a waiting package before anything is installed; refusing ends with the core\'s complaint', async () => {
    const bestaetigung = {
      kennung: 'testplugin', name: 'Testplugin', fassung: '1.0.0', schluessel: '0123456789ABCDEF', sha256: 'ab'.repeat(32),
      rechte: [['mail-lesen', 'Mails lesen'], ['mail-schreiben', 'Mails senden']], neu: ['mail-schreiben'],
    };
    vi.spyOn(api, 'pluginListe').mockResolvedValue([]);
    vi.spyOn(api, 'schriftenStand').mockResolvedValue(SCHRIFTEN);
    const stand = vi.spyOn(api, 'pluginHolStand').mockResolvedValue({ ...RUHIG, laeuft: true, phase: 'bestaetigen', text: 'wartet', bestaetigung });
    const antwort = vi.spyOn(api, 'pluginEinspielenBestaetigen').mockResolvedValue(null);
    render(<Erweiterungen />);
    const frage = await screen.findByRole('group', { name: 'Zustimmung zum Einspielen' });
    for (const t of ['Testplugin', '1.0.0', '0123456789ABCDEF', 'ab'.repeat(32), 'mail-lesen']) within(frage).getByText(t);
    within(frage).getByText(/Mails lesen/);
    // A right the installed version did not ask for is marked; the others are not.
    expect(within(frage).getAllByText('(neu gegenüber der installierten Fassung)')).toHaveLength(1);
    expect(within(frage).getByText(/Mails senden/).textContent).toContain('neu gegenüber');
    stand.mockResolvedValue({ ...RUHIG, phase: 'fehler', klage: 'Das Einspielen wurde abgebrochen.' });
    await act(async () => fireEvent.click(within(frage).getByRole('button', { name: 'Nicht einspielen' })));
    expect(antwort).toHaveBeenCalledWith(false);
    await screen.findByText('Das Einspielen wurde abgebrochen.');
    expect(screen.queryByRole('group', { name: 'Zustimmung zum Einspielen' })).toBeNull();
  });
});

describe('Über and the spam-filter settings', () => {
  it('lists shipped packages with their licence buttons, and the settings ask for the relay plugin', async () => {
    vi.spyOn(api, 'ueber').mockResolvedValue({ fassung: '1.2', herausgeber: 'X', pluginordner: '/p' });
    vi.spyOn(api, 'datenschutzStand').mockResolvedValue({ aktiv: false, angefordert: false, fehler: null });
    vi.spyOn(api, 'pluginListe').mockResolvedValue([{ ...PAKET, lizenz: '', lizenzdateien: ['LIZENZ.txt', 'HINWEISE.txt'] }, { name: 'Eingebaut' }]);
    const datei = vi.spyOn(api, 'pluginLizenzdatei').mockResolvedValue('MIT License …');
    render(<Ueber />);
    await screen.findByText('Lizenz nicht angegeben');
    expect(screen.queryByText('Eingebaut')).toBeNull();
    screen.getByRole('button', { name: 'Bestandteile und Änderungen' });
    fireEvent.click(screen.getByRole('button', { name: 'Lizenztext' }));
    await screen.findByText('MIT License …');
    expect(datei).toHaveBeenCalledWith('testplugin', 'LIZENZ.txt');
    cleanup();
    // Where the relay points is set here, by the settings' own commands.
    const stand = vi.spyOn(api, 'relmoraVerbindung').mockResolvedValue({ zustand: 'verbunden', server: 'https://r.test/', verbleibende_tage: 12 });
    const anmelden = vi.spyOn(api, 'relmoraAnmelden').mockResolvedValue({});
    render(<Quarantaeneseite einstellungen />);
    await waitFor(() => screen.getByText('Bitte zuerst das Relmora-Plugin unter Erweiterungen installieren.'));
    await screen.findByText('Verbunden mit https://r.test/ — noch 12 Tage gültig.');
    fireEvent.change(screen.getByPlaceholderText('https://relmora.example.org'), { target: { value: ' https://s.test/ ' } });
    stand.mockResolvedValue({ zustand: 'getrennt' });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Anmelden' })));
    expect(anmelden).toHaveBeenCalledWith('https://s.test/');
    await screen.findByText('Nicht verbunden.');
  });
});
