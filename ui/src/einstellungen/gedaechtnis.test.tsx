import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api } from '../api/client';
import {
  gueltigBisLesen, jsonLesen, mindestfensterSatz, profilAnwenden, profilErkennen, suchbar, tageGueltig, uebernehmbar, zielFaeden,
  type Erinnerung, type KontextEinstellungen,
} from './gedaechtnis';
import type { Gedaechtnisstand } from './gedaechtnisstand';

vi.mock('../api/client', async (original) => ({ ...(await original<typeof import('../api/client')>()), isLive: true }));
const { Gedaechtnisblock } = await import('./Gedaechtnis');
const { Gespraechsblock } = await import('./Gespraeche');

const EINST: KontextEinstellungen = {
  fensterToken: 250000, antwortToken: 6000, verdichtenAbProzent: 70, letzteRunden: 4, erinnerungToken: 6000, automatisch: true,
};

const erinnerung = (mehr: Partial<Erinnerung> = {}): Erinnerung => ({
  id: 7, thema: 'Angebot Nord', schluessel: 'budget', gesperrt: false, offeneKonflikte: 0,
  einordnung: { art: 'fakt', zustand: 'aktiv', hinweis: null }, pflege: { wichtig: false, gueltigBis: null, intervallTage: 30, referenz: null, zustand: 'aus_chat' },
  aktuell: 21, faden: 1, ...mehr,
});

describe('rules', () => {
  it('caps a profile at a third of the window and recognises profiles after that', () => {
    const klein = { ...EINST, fensterToken: 16384 };
    const r = profilAnwenden(klein, 'recherche');
    expect([r.antwortToken, r.erinnerungToken, r.letzteRunden, r.verdichtenAbProzent]).toEqual([5461, 5461, 8, 80]);
    expect(profilErkennen(r)).toBe('recherche');
    const faelle: [Partial<KontextEinstellungen>, string][] = [
      [{}, 'standard'],
      [{ antwortToken: 3000, erinnerungToken: 4000, letzteRunden: 2, verdichtenAbProzent: 50 }, 'kurz'],
      [{ letzteRunden: 5 }, 'individuell'],
    ];
    for (const [teil, profil] of faelle) expect(profilErkennen({ ...EINST, ...teil })).toBe(profil);
  });

  it("names Kel's smallest window, and a stored smaller one that is read as it", () => {
    expect(mindestfensterSatz({ mindestens: 56612, gespeichert: null })).toBe('Kel braucht mindestens 56.612 Token Kontextfenster.');
    expect(mindestfensterSatz({ mindestens: 56612, gespeichert: 16384 })).toBe(
      'Kel braucht mindestens 56.612 Token Kontextfenster. Gespeichert waren 16.384 Token; Kel rechnet bis zum nächsten Speichern mit 56.612.');
  });

  it('takes retention days from 1 to 36,500, whole numbers only', () => {
    const faelle: [string, boolean][] = [['0', false], ['1', true], ['36500', true], ['36501', false], ['', false], ['2.5', false], ['-3', false], [' 90 ', true]];
    for (const [text, gut] of faelle) expect(tageGueltig(text), text).toBe(gut);
  });

  it('searches from three characters without the spaces', () => {
    const faelle: [string, boolean][] = [['ab', false], [' ab   ', false], ['abc', true], ['  a b ', true]];
    for (const [text, gut] of faelle) expect(suchbar(text), JSON.stringify(text)).toBe(gut);
  });

  it('offers a version as valid on a contradicted or excluded memory, else only the older ones', () => {
    const aktuell = { version: 21, nummer: 2, text: 'b' };
    const alt = { version: 20, nummer: 1, text: 'a' };
    const faelle: [Erinnerung, number, boolean, boolean][] = [
      [erinnerung(), 0, false, true],
      [erinnerung(), 1, true, true],
      [erinnerung({ gesperrt: true }), 0, true, true],
    ];
    for (const [e, offen, aufAktuell, aufAlt] of faelle) {
      expect(uebernehmbar(e, offen, aktuell)).toBe(aufAktuell);
      expect(uebernehmbar(e, offen, alt)).toBe(aufAlt);
    }
  });

  it('reads dates and JSON of the validity form', () => {
    expect(gueltigBisLesen('')).toBeNull();
    expect(gueltigBisLesen('2026-03-01T10:00')).toBe(new Date(2026, 2, 1, 10, 0).getTime());
    expect(Number.isNaN(gueltigBisLesen('kein Datum'))).toBe(true);
    expect(jsonLesen('{"id": 4}')).toEqual({ wert: { id: 4 } });
    expect('fehler' in jsonLesen('{id: 4}')).toBe(true);
    expect(zielFaeden([{ id: 1 }, { id: 2 }, { id: 3 }], 2).map((f) => f.id)).toEqual([1, 3]);
  });
});

const STAND = (mehr: Partial<Gedaechtnisstand> = {}): Gedaechtnisstand => ({
  thema: { id: 3, titel: 'Angebot Nord' },
  themen: [{ id: 3, titel: 'Angebot Nord' }, { id: 4, titel: 'Urlaub' }],
  einstellungen: { ...EINST, fensterToken: 16384 },
  akte: { thema: 'Angebot Nord', hinweis: null, gespraeche: [{ id: 1, titel: 'Allgemein' }], faeden: [], erinnerungen: [], zusagen: [], prueffolgen: [] },
  zugriff: { kreis: 1, kreise: [{ id: 1, titel: 'Privat' }, { id: 2, titel: 'Kunde Nord' }] },
  aufbewahrung: { regel: { aktiv: false, tage: 180 }, revision: 9, thema: { id: 3, titel: 'Angebot Nord' }, gespraeche: [{ id: 1, titel: 'Allgemein' }], zuletzt: null, schutzgruende: [] },
  intelligenz: {
    revision: 9, hinweis: null, pflegeProtokoll: [], manuell: [],
    faeden: [{ id: 1, titel: 'Budget', nachrichten: 4 }, { id: 2, titel: 'Termine', nachrichten: 2 }, { id: 5, titel: 'Personal', nachrichten: 1 }],
    erinnerungen: [erinnerung()],
  },
  kontext: null,
  abschnitte: [],
  ...mehr,
});

const VERLAUF = {
  versionen: [
    { version: 20, nummer: 1, text: 'Budget 1000', quelle: 'Nachricht 4', zeit: 1000, zitat: '1000 reichen', beleg: 4 },
    { version: 21, nummer: 2, text: 'Budget 1200', quelle: 'Nachricht 9', zeit: 2000, zitat: 'eher 1200', beleg: 9 },
  ],
  konflikte: [{ status: 'offen', grund: 'Nachricht 9 widerspricht Nachricht 4.' }],
  einordnungen: [],
};

let stand: Gedaechtnisstand;
beforeEach(() => {
  stand = STAND();
  vi.spyOn(api, 'agentGedaechtnisStand').mockImplementation(async () => stand);
  vi.spyOn(api, 'agentStand').mockResolvedValue({ gespraeche: [{ id: 1, titel: 'Allgemein', zeit: 0 }] });
  vi.spyOn(api, 'anbindungenStand').mockResolvedValue({ verbindungen: [] });
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const knopf = (name: string | RegExp, in_: HTMLElement = document.body) => within(in_).getByRole('button', { name }) as HTMLButtonElement;

describe('Kontext und Gedächtnis', () => {
  it('lists what Kel keeps on the user\'s word, changes it in place and forgets it', async () => {
    stand = STAND({ gemerkt: [{ id: 12, art: 'regel', text: 'Herr Weber bevorzugt Termine am Vormittag.', quelle: 'Nutzer', zeit: 1000 }] });
    const aendern = vi.spyOn(api, 'agentWissenAendern').mockResolvedValue(null);
    const vergessen = vi.spyOn(api, 'agentVergessen').mockResolvedValue(null);
    render(<Gedaechtnisblock />);
    const liste = await screen.findByRole('region', { name: 'Von dir gemerkt' });
    const eintrag = within(liste).getByLabelText('Regel 12');
    within(eintrag).getByText('Herr Weber bevorzugt Termine am Vormittag.');
    fireEvent.click(knopf('Ändern', eintrag));
    fireEvent.change(within(eintrag).getByLabelText('Text von Regel 12'), { target: { value: 'Lieber nachmittags.' } });
    fireEvent.click(knopf('Speichern', eintrag));
    await waitFor(() => expect(aendern).toHaveBeenCalledWith(12, 'Lieber nachmittags.'));
    fireEvent.click(knopf('Vergessen', within(await screen.findByRole('region', { name: 'Von dir gemerkt' })).getByLabelText('Regel 12')));
    await waitFor(() => expect(vergessen).toHaveBeenCalledWith(12));
  });

  it('applies "Recherche" to a small window and saves the settings', async () => {
    const speichern = vi.spyOn(api, 'agentKontextEinstellen').mockResolvedValue(null);
    render(<Gedaechtnisblock />);
    const profil = (await screen.findByLabelText('Kontextprofil')) as HTMLSelectElement;
    fireEvent.change(profil, { target: { value: 'recherche' } });
    expect((screen.getByLabelText('Reserve für die Antwort') as HTMLInputElement).value).toBe('5461');
    expect((screen.getByLabelText('Budget für Erinnerungen in Token') as HTMLInputElement).value).toBe('5461');
    expect(profil.value).toBe('recherche');
    fireEvent.click(knopf('Kontexteinstellungen speichern'));
    await screen.findByText('Kontexteinstellungen gespeichert. Sie gelten ab der nächsten Anfrage.');
    expect(speichern).toHaveBeenCalledWith({
      fensterToken: 16384, antwortToken: 5461, verdichtenAbProzent: 80, letzteRunden: 8, erinnerungToken: 5461,
      automatisch: true, themenAutomatisch: true, semantischeSuche: true,
    });
  });

  it('shows the memories of a chosen thread by kind, and the whole file again after it', async () => {
    const aussage = (text: string) => ({ version: text.length, nummer: 1, text });
    const akte = (id: number, faden: number, art: string | null, text: string) => ({ id, faden, art, zustand: 'aktiv', aussagen: [aussage(text)] });
    stand = STAND({
      akte: {
        thema: 'Angebot Nord', hinweis: null, gespraeche: [], zusagen: [], prueffolgen: [],
        faeden: [{ id: 1, titel: 'Budget' }, { id: 2, titel: 'Termine' }, { id: 5, titel: 'Personal' }],
        erinnerungen: [akte(1, 1, 'fakt', 'Budget 1200'), akte(2, 2, 'eigene', 'Termin am Montag'), akte(3, 1, 'ziel', 'Angebot bis Mai'), akte(4, 2, 'fakt', 'Raum 4')],
      },
    });
    render(<Gedaechtnisblock />);
    const datei = await screen.findByRole('region', { name: 'Themenakte' });
    // What stands outside the laid-aside whole file, kind headings and statements in order.
    const gezeigt = () => [...datei.querySelectorAll('h4, .es-liste > div > p')]
      .filter((x) => !x.closest('.es-beiseite')).map((x) => x.textContent);
    const faelle: [string, (string | null)[], boolean][] = [
      ['', ['Ziel', 'Angebot bis Mai', 'Fakt', 'Budget 1200', 'Raum 4', 'eigene', 'Termin am Montag'], false],
      ['2', ['Fakt', 'Raum 4', 'eigene', 'Termin am Montag'], false],
      ['1', ['Ziel', 'Angebot bis Mai', 'Fakt', 'Budget 1200'], false],
      ['5', [], true],
      ['', ['Ziel', 'Angebot bis Mai', 'Fakt', 'Budget 1200', 'Raum 4', 'eigene', 'Termin am Montag'], false],
    ];
    for (const [faden, soll, leer] of faelle) {
      fireEvent.change(within(datei).getByLabelText('Themenfaden'), { target: { value: faden } });
      expect(gezeigt(), `Faden ${faden}`).toEqual(soll);
      expect(within(datei).queryByText('Noch keine belegten Erinnerungen in dieser Themenakte.') !== null).toBe(leer);
    }
  });

  it('folds out why Kelvo knows a statement of the topic file, and reads its original from there', async () => {
    const lesen = vi.spyOn(api, 'agentGedaechtnisLesen').mockResolvedValue({ nachricht: 4, start: 0, text: 'Das Budget liegt bei 1200.', weiterAb: null });
    stand = STAND({
      akte: {
        thema: 'Angebot Nord', hinweis: null, gespraeche: [], zusagen: [], prueffolgen: [], faeden: [{ id: 1, titel: 'Budget' }],
        erinnerungen: [{ id: 1, faden: 1, art: 'fakt', zustand: 'aktiv', aussagen: [{ version: 8, nummer: 2, text: 'Budget 1200', zitat: 'eher 1200', quelle: 'KI', beleg: 4 }] }],
      },
    });
    render(<Gedaechtnisblock />);
    const datei = await screen.findByRole('region', { name: 'Themenakte' });
    const falte = within(datei).getByRole('button', { name: 'Warum weiß Kelvo das? · Erinnerung 1, Version 2' });
    expect(falte.getAttribute('aria-expanded')).toBe('false');
    expect(within(datei).queryByText('eher 1200')).toBeNull();
    fireEvent.click(falte);
    expect(falte.getAttribute('aria-expanded')).toBe('true');
    expect(within(datei).getByText('eher 1200').tagName).toBe('BLOCKQUOTE');
    fireEvent.click(within(datei).getByRole('button', { name: 'Originalnachricht 4 lesen' }));
    await screen.findByText('Das Budget liegt bei 1200.');
    expect(lesen).toHaveBeenCalledWith(1, 4, 0);
    fireEvent.click(falte);
    expect(within(datei).queryByText('eher 1200')).toBeNull();
  });

  it('lists every conversation and topic once their select is focused or pressed, and loads the one chosen', async () => {
    vi.spyOn(api, 'agentStand').mockResolvedValue({
      gespraeche: [{ id: 1, titel: 'Allgemein', zeit: 0 }, { id: 2, titel: 'Urlaub', zeit: 0, archiviert: true }, { id: 6, titel: 'Nord', zeit: 0 }],
    });
    render(<Gedaechtnisblock />);
    const texte = (feld: HTMLSelectElement) => [...feld.options].map((o) => o.textContent);
    const gespraech = await screen.findByLabelText<HTMLSelectElement>('Gespräch für das Themenarchiv');
    const thema = await screen.findByLabelText<HTMLSelectElement>('Zugehöriges Thema');
    await waitFor(() => expect(texte(gespraech)).toEqual(['Allgemein']));
    expect(texte(thema)).toEqual(['Angebot Nord · 3']);
    fireEvent.focus(gespraech);
    expect(texte(gespraech)).toEqual(['Allgemein', 'Urlaub (archiviert)', 'Nord']);
    expect(gespraech.value).toBe('1');
    fireEvent.mouseDown(thema);
    expect(texte(thema)).toEqual(['Angebot Nord · 3', 'Urlaub · 4']);
    fireEvent.change(thema, { target: { value: '4' } });
    expect(knopf('Thema zuordnen').disabled).toBe(false);
    fireEvent.change(gespraech, { target: { value: '6' } });
    await waitFor(() => expect(api.agentGedaechtnisStand).toHaveBeenLastCalledWith(6));
  });

  it('asks the memory state first and Kel\'s state once for both blocks that open together', async () => {
    vi.spyOn(api, 'agentStand').mockResolvedValue({ gespraeche: [{ id: 1, titel: 'Allgemein', zeit: 0 }, { id: 6, titel: 'Nord', zeit: 0 }] });
    render(<><Gespraechsblock /><Gedaechtnisblock /></>);
    await screen.findByText('1 offen');
    const gespraech = await screen.findByLabelText<HTMLSelectElement>('Gespräch für das Themenarchiv');
    fireEvent.focus(gespraech);
    await waitFor(() => expect([...gespraech.options].map((o) => o.textContent)).toEqual(['Allgemein', 'Nord']));
    expect(api.agentStand).toHaveBeenCalledTimes(1);
    expect(vi.mocked(api.agentGedaechtnisStand).mock.invocationCallOrder[0]).toBeLessThan(vi.mocked(api.agentStand).mock.invocationCallOrder[0]);
  });

  it('keeps the archive search closed for two letters and spaces', async () => {
    const suchen = vi.spyOn(api, 'agentGedaechtnisSuchen').mockResolvedValue({ suchHinweis: null, erinnerungen: [], originale: [] });
    render(<Gedaechtnisblock />);
    const feld = await screen.findByLabelText('Frühere Entscheidung oder Begriff');
    fireEvent.change(feld, { target: { value: ' ab   ' } });
    expect(knopf('Archiv durchsuchen').disabled).toBe(true);
    fireEvent.change(feld, { target: { value: ' abc ' } });
    fireEvent.click(knopf('Archiv durchsuchen'));
    await screen.findByText('Keine passenden Originalbelege im zugeordneten Thema.');
    expect(suchen).toHaveBeenCalledWith(1, ' abc ');
  });

  it('refuses a deletion preview of another scope, and cleans up memory only after the confirmation', async () => {
    const vorschau = {
      thema: { id: 3, titel: 'Angebot Nord' }, gespraeche: [{ id: 1, titel: 'Allgemein' }], vollstaendig: false,
      umfang: { erinnerungen: 3, versionen: 5, manuell: 0, abschnitte: 1, objekte: 0, vektoren: 8 },
      erhalten: { originale: 12, aktionsprotokolle: 2 }, hinweis: null, schutzgruende: [], moeglich: true, marke: 'm-1',
    };
    const vorschauen = vi.spyOn(api, 'agentBereinigungVorschau').mockResolvedValueOnce({ ...vorschau, vollstaendig: true }).mockResolvedValue(vorschau);
    const ausfuehren = vi.spyOn(api, 'agentBereinigungAusfuehren').mockResolvedValue({ bereinigt: true });
    render(<Gedaechtnisblock />);
    fireEvent.click(await screen.findByRole('button', { name: 'Löschvorschau erstellen' }));
    await screen.findByText('Der Löschumfang stimmt nicht mit der Auswahl überein. Bitte neu laden.');
    expect(screen.queryByLabelText('Löschvorschau')).toBeNull();

    fireEvent.click(knopf('Löschvorschau erstellen'));
    await screen.findByText('12 ursprüngliche Chatnachrichten und 2 Aktionsprotokolle bleiben erhalten. Persönliche Routinen und globaler Altbestand bleiben bestehen.');
    expect(vorschauen).toHaveBeenLastCalledWith(1, false);
    expect(screen.queryByRole('button', { name: 'Gezeigte Gedächtnisinhalte jetzt entfernen' })).toBeNull();
    fireEvent.click(screen.getByRole('checkbox', { name: 'Ich möchte die gezeigten Gedächtnisinhalte dieses gesamten Themenarchivs entfernen.' }));
    fireEvent.click(knopf('Gezeigte Gedächtnisinhalte jetzt entfernen'));
    await screen.findByText('Gedächtnisinhalte bereinigt. Die ursprünglichen Chats bleiben erhalten und sind für weitere Gedächtnisnutzung gesperrt.');
    expect(ausfuehren).toHaveBeenCalledWith(1, 'm-1');
    expect(screen.queryByLabelText('Löschvorschau')).toBeNull();
  });

  it('saves the retention rule only when changed and within its limits', async () => {
    const einstellen = vi.spyOn(api, 'agentAufbewahrungEinstellen').mockResolvedValue(null);
    render(<Gedaechtnisblock />);
    const tage = await screen.findByLabelText('Mindestens so viele Tage unverändert aufbewahren');
    expect(knopf('Aufbewahrungsregel speichern').disabled).toBe(true);
    for (const [wert, frei] of [['0', false], ['36501', false], ['36500', true], ['1', true]] as const) {
      fireEvent.change(tage, { target: { value: wert } });
      expect(knopf('Aufbewahrungsregel speichern').disabled, wert).toBe(!frei);
    }
    expect(knopf('Löschvorschau erstellen').disabled).toBe(true);
    fireEvent.click(knopf('Aufbewahrungsregel speichern'));
    await screen.findByText('Aufbewahrungsregel gespeichert. Eine Bereinigung braucht weiterhin deine bestätigte Vorschau.');
    expect(einstellen).toHaveBeenCalledWith(1, 9, { aktiv: false, tage: 1 });
  });
});

describe('memory care', () => {
  const oeffnen = async () => {
    render(<Gedaechtnisblock />);
    fireEvent.click(await screen.findByRole('button', { name: /^Angebot Nord · budget/ }));
  };

  it('offers the current version as valid while a conflict is open, and sends it with the seen revision', async () => {
    stand = STAND({ intelligenz: { ...STAND().intelligenz, erinnerungen: [erinnerung({ offeneKonflikte: 1 })] } });
    vi.spyOn(api, 'agentErinnerungVerlauf').mockResolvedValue(VERLAUF);
    const entscheiden = vi.spyOn(api, 'agentErinnerungEntscheiden').mockRejectedValue('Das Gedächtnis wurde inzwischen geändert. Bitte neu laden.');
    await oeffnen();
    await screen.findByText('Ungeklärter Widerspruch: Nachricht 9 widerspricht Nachricht 4.', { exact: false });
    screen.getByText(/bisheriger Stand, ungeklärt/);
    knopf('Version 1 als gültig übernehmen');
    fireEvent.click(knopf('Version 2 als gültig übernehmen'));
    expect(entscheiden).toHaveBeenCalledWith(1, 7, 21, 9, 21, false);
    await screen.findByText('Das Gedächtnis wurde inzwischen geändert. Bitte neu laden.');
  });

  it('keeps "Quelle jetzt prüfen" closed for an excluded memory with a stored reference', async () => {
    const referenz = { anbindung: 'crm', werkzeug: 'kunde', mandant: '', konto: '', objekttyp: 'Kunde', kennung: '4', argumente: { id: 4 }, kennungArgument: '/id', mandantArgument: '', kontoArgument: '', kennungPfad: '/id', mandantPfad: '', kontoPfad: '', wertPfad: '/budget', erwarteterWert: 1200 };
    stand = STAND({ intelligenz: { ...STAND().intelligenz, erinnerungen: [erinnerung({ gesperrt: true, pflege: { referenz, zustand: 'pruefen' } })] } });
    vi.spyOn(api, 'agentErinnerungVerlauf').mockResolvedValue({ ...VERLAUF, konflikte: [] });
    await oeffnen();
    fireEvent.click(await screen.findByRole('button', { name: 'Gültigkeit, Fachquelle und Zuordnung' }));
    expect(knopf('Quelle jetzt prüfen').disabled).toBe(true);
    expect(screen.queryByRole('button', { name: 'Erinnerung ausschließen' })).toBeNull();
  });

  it('refuses a bad date and bad JSON before any call, and saves validity', async () => {
    vi.spyOn(api, 'agentErinnerungVerlauf').mockResolvedValue({ ...VERLAUF, konflikte: [] });
    const pflegen = vi.spyOn(api, 'agentGedaechtnisPflegen').mockResolvedValue(null);
    await oeffnen();
    fireEvent.click(await screen.findByRole('button', { name: 'Gültigkeit, Fachquelle und Zuordnung' }));
    const form = screen.getByRole('group', { name: 'Gültigkeit, Fachquelle und Zuordnung' });
    const datum = within(form).getByLabelText('Gültig bis (optional)') as HTMLInputElement;
    // jsdom keeps what a browser's date field would refuse; the form must too.
    Object.defineProperty(datum, 'value', { configurable: true, get: () => '2026-13-45T99:99', set: () => {} });
    fireEvent.change(datum);
    fireEvent.click(knopf('Gültigkeit und Fachreferenz speichern'));
    await screen.findByText('Bitte ein gültiges Datum wählen.');
    expect(pflegen).not.toHaveBeenCalled();
    Object.defineProperty(datum, 'value', { configurable: true, get: () => '', set: () => {} });
    fireEvent.change(datum);

    fireEvent.click(within(form).getByRole('checkbox', { name: /Mit einer Fachquelle vergleichen/ }));
    fireEvent.change(within(form).getByLabelText('Abrufargumente (JSON)'), { target: { value: '{id: 4}' } });
    fireEvent.click(knopf('Gültigkeit und Fachreferenz speichern'));
    await waitFor(() => expect(within(form).getByRole('alert').textContent).toMatch(/JSON|property name|token/i));
    expect(pflegen).not.toHaveBeenCalled();
    expect((within(form).getByLabelText('Abrufargumente (JSON)') as HTMLTextAreaElement).value).toBe('{id: 4}');

    fireEvent.change(within(form).getByLabelText('Abrufargumente (JSON)'), { target: { value: '{"id": 4}' } });
    fireEvent.click(knopf('Gültigkeit und Fachreferenz speichern'));
    await screen.findByText('Gültigkeit und Fachreferenz gespeichert. Eine Quellenprüfung erfolgt beim nächsten relevanten Abruf oder über „Quelle jetzt prüfen“.');
    const befehl = pflegen.mock.calls[0][2] as { art: string; einstellung: { referenz: { argumente: unknown; kennungPfad: string } } };
    expect(pflegen.mock.calls[0].slice(0, 2)).toEqual([1, 9]);
    expect(befehl.art).toBe('einstellen');
    expect(befehl.einstellung.referenz.argumente).toEqual({ id: 4 });
    expect(befehl.einstellung.referenz.kennungPfad).toBe('/id');
  });

  it('leaves the chosen thread out of the merge targets', async () => {
    const pflegen = vi.spyOn(api, 'agentGedaechtnisPflegen').mockResolvedValue(null);
    render(<Gedaechtnisblock />);
    const form = within(await screen.findByRole('group', { name: 'Themenfäden korrigieren' }));
    fireEvent.change(form.getByLabelText('Themenfaden'), { target: { value: '2' } });
    expect((form.getByLabelText('Neuer Thementitel') as HTMLInputElement).value).toBe('Termine');
    const ziel = form.getByLabelText('Mit diesem Themenfaden zusammenführen') as HTMLSelectElement;
    expect([...ziel.options].map((o) => o.textContent)).toEqual(['Bitte auswählen', 'Budget', 'Personal']);
    fireEvent.change(ziel, { target: { value: '5' } });
    fireEvent.click(knopf('Themenfäden zusammenführen'));
    await waitFor(() => expect(pflegen).toHaveBeenCalledWith(1, 9, { art: 'zusammenfuehren', quelle: 2, ziel: 5 }));
  });
});
