import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api } from '../api/client';
import { assistentAn } from '../speicher/speicher';
import { edition } from '../speicher/darstellung';
import { Ansicht, Tasten } from './Ansicht';
import { Schaltzeile } from './bausteine';
import { SettingsModule } from './einstellungen';
import { Linkschutz } from './Linkschutz';
import { Abwesenheit, Kategorien, Regeln } from './Postfach';
import { Signaturbaukasten } from './Signaturbaukasten';
import { Signaturen } from './Signaturen';
import type { EinstellungenProps, SeitenProps } from './typen';

const KONTEN = [
  { adresse: 'anna@beispiel.de', name: 'Anna Berger', verbunden: true },
  { adresse: 'team@beispiel.de', name: 'Team', verbunden: false },
];

function rahmenProps(mehr: Partial<EinstellungenProps> = {}): SeitenProps {
  const nichts = () => {};
  return {
    sectionRequest: 0, initialSection: 'konten', theme: 'dark', setTheme: nichts, accent: '', setAccent: nichts, density: '', setDensity: nichts,
    eigeneFarbe: '#7c5cff', setEigeneFarbe: nichts, linien: '', setLinien: nichts, schriftfarbe: '', setSchriftfarbe: nichts,
    postfachfarbe: '', setPostfachfarbe: nichts, ordnerfarbe: '', setOrdnerfarbe: nichts, aiInList: true, setAiInList: nichts,
    onKontoWechsel: nichts, stand: 0, konten: KONTEN, ...mehr,
  };
}

beforeEach(() => {
  vi.spyOn(api, 'konten').mockResolvedValue(KONTEN);
  vi.spyOn(api, 'updatePruefen').mockResolvedValue({ verfuegbar: false });
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe('frame', () => {
  it('shows the groups in order and opens a requested section over another one', async () => {
    vi.spyOn(api, 'signaturen').mockResolvedValue([]);
    vi.spyOn(api, 'signaturAngaben').mockResolvedValue({});
    vi.spyOn(api, 'kelMailDisclosure').mockResolvedValue({ enabled: true, html: '' });
    const { rerender } = render(<SettingsModule {...rahmenProps()} />);
    const nav = screen.getByRole('navigation', { name: 'Einstellungen' });
    expect(within(nav).getAllByRole('group').map((g) => g.getAttribute('aria-label'))).toEqual(['Postfach', 'Schutz und Abgleich', 'Assistent', 'Programm']);
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Konten');
    screen.getByText('Postfächer, Freigaben und was davon lokal liegt.');
    fireEvent.click(within(nav).getByRole('button', { name: 'Signaturen' }));
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Signaturen');
    rerender(<SettingsModule {...rahmenProps({ sectionRequest: 1, initialSection: 'ki' })} />);
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Assistent');
    await screen.findByText(/Der Assistent schickt Absender, Betreff und Text/);
  });

  it('hides "Spamfilter" while the relay plugin brings its own page', () => {
    render(<SettingsModule {...rahmenProps({ beitraege: [{ plugin: 'relmora', id: 'filter', titel: 'Relmora-Filter', icon: 'shield' }] })} />);
    const nav = screen.getByRole('navigation', { name: 'Einstellungen' });
    expect(within(nav).queryByRole('button', { name: 'Spamfilter' })).toBeNull();
    fireEvent.click(within(within(nav).getByRole('group', { name: 'Pakete' })).getByRole('button', { name: 'Relmora-Filter' }));
    screen.getByText('Einstellungen dieser Erweiterung.');
  });
});

describe('Schaltzeile', () => {
  it.each([['on', true], ['off', false], ['a failure', null]])('stays closed until the stored value answers (%s), then holds it', async (_, gespeichert) => {
    let antworten: () => void = () => {};
    const speichern = vi.fn().mockResolvedValue(null);
    const laden = () => new Promise((gut, schlecht) => (antworten = () => (gespeichert === null ? schlecht(new Error('Kern: belegt')) : gut(gespeichert))));
    render(<Schaltzeile icon="bell-ringing" titel="Probe" text="" laden={laden} speichern={speichern} />);
    const schalter = screen.getByRole('switch', { name: 'Probe' }) as HTMLInputElement;
    expect(schalter.disabled).toBe(true);
    await act(async () => antworten());
    expect([schalter.disabled, schalter.checked]).toEqual([false, gespeichert !== false]);
    fireEvent.click(schalter);
    expect(speichern).toHaveBeenCalledWith(gespeichert === false);
  });
});

describe('Ansicht', () => {
  beforeEach(() => {
    vi.spyOn(api, 'meldungenAn').mockResolvedValue(true);
    vi.spyOn(api, 'telefonWaehlt').mockResolvedValue(false);
    vi.spyOn(api, 'klickLiest').mockRejectedValue('kaputt');
    vi.spyOn(api, 'protokollStand').mockResolvedValue({ pfad: '/daten/leistung.log', zeilen: 7, laengsteBlockadeMs: 1234 });
  });

  it('lists two mailboxes, flips a failed one back with its text, and a failed toggle too', async () => {
    vi.spyOn(api, 'meldungenPostfaecher').mockResolvedValue([{ adresse: 'a@b.de', name: 'Anna', an: true }, { adresse: 't@b.de', name: 'Team', an: true }]);
    vi.spyOn(api, 'meldungenFuerSetzen').mockRejectedValue('Speicher: belegt.');
    vi.spyOn(api, 'telefonWaehltSetzen').mockRejectedValue('Speicher: belegt.');
    render(<Ansicht {...rahmenProps()} />);
    const liste = await screen.findByRole('group', { name: 'Von welchen Postfächern?' });
    const team = within(liste).getAllByRole('checkbox')[1] as HTMLInputElement;
    fireEvent.click(team);
    await screen.findByText('„Team" liess sich nicht umstellen. Speicher: belegt.');
    expect(team.checked).toBe(true);
    // A failed load shows "on"; a failed save flips back.
    expect((screen.getByRole('switch', { name: 'Anklicken markiert als gelesen' }) as HTMLInputElement).checked).toBe(true);
    const telefon = screen.getByRole('switch', { name: 'Rufnummer anrufen statt kopieren' }) as HTMLInputElement;
    await waitFor(() => expect(telefon.checked).toBe(false));
    fireEvent.click(telefon);
    expect(telefon.checked).toBe(true);
    await waitFor(() => expect(telefon.checked).toBe(false));
    screen.getByText(/Am längsten stand das Fenster 1\.2 Sekunden\./);
    screen.getByText('7 Zeilen');
  });

  it('shows no list for a single mailbox', async () => {
    const geladen = vi.spyOn(api, 'meldungenPostfaecher').mockResolvedValue([{ adresse: 'a@b.de', name: 'Anna', an: true }]);
    render(<Ansicht {...rahmenProps()} />);
    await waitFor(() => expect(geladen).toHaveBeenCalled());
    expect(screen.queryByText('Von welchen Postfächern?')).toBeNull();
  });

  it('marks the log by hand and turns the list hint off in the office edition', async () => {
    vi.spyOn(api, 'meldungenPostfaecher').mockResolvedValue([]);
    const marke = vi.spyOn(api, 'protokollMarke').mockResolvedValue(null);
    render(<Ansicht {...rahmenProps()} />);
    fireEvent.click(screen.getByRole('button', { name: 'Es hakt gerade' }));
    await screen.findByText(/^Marke gesetzt um \d\d:\d\d:\d\d\. Sie steht jetzt im Protokoll\.$/);
    expect(marke.mock.calls[0][0]).toMatch(/^von Hand gesetzt \(\d\d:\d\d:\d\d\)$/);

    act(() => assistentAn.setzen(true));
    fireEvent.click(screen.getByRole('button', { name: 'Kelvo Office' }));
    expect(edition.lesen()).toBe('office');
    expect(assistentAn.lesen()).toBe(false);
    const hinweis = screen.getByRole('switch', { name: 'Assistenten-Hinweis in der Liste' }) as HTMLInputElement;
    expect([hinweis.checked, hinweis.disabled]).toEqual([false, true]);
    expect(hinweis.closest('[data-tip]')?.getAttribute('data-tip')).toBe('In Kelvo Office bleibt die Einschätzung aus');
    fireEvent.click(screen.getByRole('button', { name: 'Kelvo AI' }));
  });

  it('lists the shortcuts from the palette to Escape', () => {
    render(<Tasten />);
    const zeilen = screen.getAllByRole('row').map((r) => r.textContent);
    expect(zeilen[0]).toBe('Strg KBefehlspalette öffnen');
    expect(zeilen.at(-1)).toBe('EscVorschläge, Überlagerung oder Entwurf schließen');
  });
});

describe('Kategorien and Abwesenheit', () => {
  it('adds by Enter with the first free colour and keeps the field when the core refuses', async () => {
    vi.spyOn(api, 'kategorieFarben').mockResolvedValue([{ name: 'Kunde', farbe: '#d96a6a', gewaehlt: true }, { name: 'Outlook', farbe: '#5fa9d9', gewaehlt: false }]);
    const setzen = vi.spyOn(api, 'kategorieFarbeSetzen').mockRejectedValueOnce('Speicher: voll.').mockResolvedValue(null);
    render(<Kategorien />);
    await screen.findByText('aus dem Postfach');
    const feld = screen.getByRole('textbox', { name: 'Neue Kategorie' }) as HTMLInputElement;
    fireEvent.change(feld, { target: { value: '  Rechnung ' } });
    fireEvent.keyDown(feld, { key: 'Enter' });
    await screen.findByText('Speicher: voll.');
    expect(feld.value).toBe('  Rechnung ');
    expect(setzen).toHaveBeenLastCalledWith('Rechnung', '#d9975f');
    fireEvent.click(screen.getByRole('button', { name: 'Anlegen' }));
    await waitFor(() => expect(feld.value).toBe(''));
  });

  it('preselects "An alle" the first time, and keeps the audience the user chose', async () => {
    vi.spyOn(api, 'signaturen').mockResolvedValue([]);
    vi.spyOn(api, 'kannAbwesenheit').mockResolvedValue(true);
    vi.spyOn(api, 'abwesenheit').mockResolvedValue({ stand: 'aus', vonMs: null, bisMs: null, innen: '', aussen: '', aussenkreis: 'niemand' });
    render(<Abwesenheit />);
    const kreis = () => screen.getByRole('group', { name: 'Wer draussen eine Antwort bekommt' });
    const gedrueckt = () => within(kreis()).getAllByRole('button').find((b) => b.getAttribute('aria-pressed') === 'true')?.textContent;
    fireEvent.click(await screen.findByRole('button', { name: 'An' }));
    expect(gedrueckt()).toBe('An alle');
    fireEvent.click(within(kreis()).getByRole('button', { name: 'Nur an Bekannte' }));
    fireEvent.click(screen.getByRole('button', { name: 'Aus' }));
    fireEvent.click(screen.getByRole('button', { name: 'Im Zeitraum' }));
    expect(gedrueckt()).toBe('Nur an Bekannte');
  });

  it('says calmly that a mailbox keeps no rules when the core says so; every failure stays an alert', async () => {
    vi.spyOn(api, 'folders').mockResolvedValue([]);
    const regeln = vi.spyOn(api, 'regeln').mockResolvedValueOnce({ regelnGefuehrt: false, regeln: [] });
    render(<Regeln />);
    await screen.findByText('Dieses Postfach führt keine Regeln, die Fenra Kelvo einstellen könnte.');
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.queryByText('Keine Regeln.', { exact: false })).toBeNull();
    cleanup();
    // The words of the old refusal no longer decide: a failure that ends in them is an alert.
    for (const text of ['Synchronisierung: Adapter: Unerwartete Antwort des Anbieters: Regeln führt dieser Anbieter nicht.', 'Netzwerkfehler: getrennt']) {
      regeln.mockRejectedValueOnce(text);
      render(<Regeln />);
      expect((await screen.findByRole('alert')).textContent).toBe(text);
      expect(screen.queryByText('Dieses Postfach führt keine Regeln, die Fenra Kelvo einstellen könnte.')).toBeNull();
      cleanup();
    }
    regeln.mockResolvedValueOnce({ regelnGefuehrt: true, regeln: [] });
    render(<Regeln />);
    await screen.findByText('Keine Regeln.', { exact: false });
    expect(screen.queryByText('Dieses Postfach führt keine Regeln, die Fenra Kelvo einstellen könnte.')).toBeNull();
  });

  it('shows only the note where the mailbox has no out-of-office', async () => {
    vi.spyOn(api, 'signaturen').mockResolvedValue([]);
    vi.spyOn(api, 'kannAbwesenheit').mockResolvedValue(false);
    const stand = vi.spyOn(api, 'abwesenheit');
    render(<Abwesenheit />);
    await screen.findByText('Dieses Postfach führt keinen Abwesenheits-Assistenten, den Fenra Kelvo einstellen könnte.');
    expect(stand).not.toHaveBeenCalled();
    expect(screen.queryByRole('button', { name: 'Speichern' })).toBeNull();
  });
});

describe('Linkschutz', () => {
  it('shows a refusal and keeps the list; a second click while saving does nothing', async () => {
    vi.spyOn(api, 'getLinkDomainExceptions').mockResolvedValue([{ domain: 'beispiel.de', includeSubdomains: true }]);
    let freigeben: (v: unknown) => void = () => {};
    const speichern = vi.spyOn(api, 'saveLinkDomainExceptions')
      .mockImplementationOnce(() => new Promise((_, nein) => (freigeben = nein)));
    render(<Linkschutz />);
    await screen.findByText('Domain und alle Subdomains');
    const feld = screen.getByRole('textbox', { name: 'Domain hinzufügen' }) as HTMLInputElement;
    fireEvent.change(feld, { target: { value: 'Beispiel.DE' } });
    fireEvent.keyDown(feld, { key: 'Enter' });
    fireEvent.keyDown(feld, { key: 'Enter' });
    expect(speichern).toHaveBeenCalledTimes(1);
    expect(speichern.mock.calls[0][0]).toEqual([{ domain: 'beispiel.de', includeSubdomains: true }, { domain: 'Beispiel.DE', includeSubdomains: false }]);
    act(() => freigeben('Diese Domain steht bereits in der Ausnahmeliste.'));
    await screen.findByText('Diese Domain steht bereits in der Ausnahmeliste.');
    expect(screen.getAllByRole('listitem').filter((l) => l.textContent?.includes('beispiel.de'))).toHaveLength(1);
    expect(feld.value).toBe('Beispiel.DE');
  });

  it('refuses a sender that is neither address nor domain', () => {
    vi.spyOn(api, 'getLinkDomainExceptions').mockResolvedValue([]);
    render(<Linkschutz />);
    const feld = screen.getByRole('textbox', { name: 'Absender hinzufügen' });
    fireEvent.change(feld, { target: { value: 'kein absender' } });
    fireEvent.keyDown(feld, { key: 'Enter' });
    screen.getByText('Das ist weder eine Adresse noch eine Domain. Beispiele: anna@beispiel.de oder @beispiel.de.');
  });
});

// The builder renders six templates; a loaded machine takes longer than the default 5 s.
describe('Signaturen', { timeout: 20_000 }, () => {
  beforeEach(() => {
    vi.spyOn(api, 'signaturAngaben').mockResolvedValue({ name: 'Anna Berger', email: 'anna@beispiel.de', farbe: '#2563eb' });
    vi.spyOn(api, 'signaturAngabenSetzen').mockResolvedValue(null);
  });

  it('refuses two names that are equal once trimmed, and saves a builder signature as the default', async () => {
    vi.spyOn(api, 'signaturen').mockResolvedValue([]);
    const setzen = vi.spyOn(api, 'signaturenSetzen').mockResolvedValue(null);
    render(<Signaturen {...rahmenProps({})} konten={[KONTEN[0]]} />);
    await screen.findByText(/Noch keine Signaturen/);
    fireEvent.click(screen.getByRole('button', { name: /Signatur bauen/ }));
    fireEvent.click(await screen.findByRole('button', { name: '„Schlicht" als neue Signatur' }));
    await screen.findByText('„Schlicht" steht jetzt unten in der Liste — gespeichert ist sie damit noch nicht.');
    fireEvent.click(screen.getByRole('button', { name: /Neue Signatur/ }));
    const namen = screen.getAllByRole('textbox', { name: 'Name der Signatur' });
    fireEvent.change(namen[1], { target: { value: 'Schlicht ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Speichern' }));
    screen.getByText('Zwei Signaturen tragen denselben Namen — so weiss das Verfassen nicht, welche gemeint ist.');
    expect(setzen).not.toHaveBeenCalled();
    fireEvent.click(screen.getAllByRole('button', { name: /^Signatur .* löschen$/ })[1]);
    fireEvent.click(within(screen.getByRole('alertdialog')).getByRole('button', { name: 'Löschen' }));
    fireEvent.click(screen.getByRole('button', { name: 'Speichern' }));
    await screen.findByText('Gespeichert.');
    const liste = setzen.mock.calls[0][0] as { name: string; standard: boolean; konto: string | null; html: string }[];
    expect(liste.map((s) => [s.name, s.standard, s.konto])).toEqual([['Schlicht', true, null]]);
    expect(liste[0].html).toContain('Anna Berger');
  });

  it('keeps the details closed until the stored ones answer, also when that fails; a later load leaves typed ones alone', async () => {
    for (const scheitert of [false, true]) {
      let antworten: () => void = () => {};
      const laden = vi.spyOn(api, 'signaturAngaben').mockReturnValue(new Promise((gut, schlecht) => {
        antworten = () => (scheitert ? schlecht(new Error('Kern: belegt')) : gut({ name: 'Anna Berger', ort: 'Kiel' }));
      }));
      const { rerender } = render(<Signaturbaukasten konten={[KONTEN[0]]} listeDa onUebernehmen={() => {}} />);
      fireEvent.click(screen.getByRole('button', { name: /Signatur bauen/ }));
      const ort = screen.getByRole('textbox', { name: 'Ort' }) as HTMLInputElement;
      const felder = ort.closest('fieldset')!;
      expect(felder.disabled).toBe(true);
      await act(async () => antworten());
      expect([felder.disabled, ort.value]).toEqual([false, scheitert ? '' : 'Kiel']);
      // A second account loads the details again; what was typed meanwhile stays.
      fireEvent.change(ort, { target: { value: 'Lübeck' } });
      laden.mockResolvedValue({ name: 'Anna Berger', ort: 'Kiel' });
      rerender(<Signaturbaukasten konten={KONTEN} listeDa onUebernehmen={() => {}} />);
      await waitFor(() => expect(laden).toHaveBeenCalledTimes(2));
      await act(async () => {});
      expect(ort.value).toBe('Lübeck');
      cleanup();
      laden.mockReset();
    }
  });

  it('takes a builder signature over only once the list has loaded, so that its answer keeps both', async () => {
    let antworten: () => void = () => {};
    vi.spyOn(api, 'signaturen').mockReturnValue(new Promise((gut) => {
      antworten = () => gut([{ name: 'Alt', html: '<p>Alt</p>', konto: null, standard: true, standardAntwort: false }]);
    }));
    render(<Signaturen {...rahmenProps({})} konten={[KONTEN[0]]} />);
    fireEvent.click(screen.getByRole('button', { name: /Signatur bauen/ }));
    const nehmen = screen.getByRole('button', { name: '„Schlicht" als neue Signatur' }) as HTMLButtonElement;
    await waitFor(() => expect(nehmen.closest('fieldset')!.disabled).toBe(false));
    expect(nehmen.disabled).toBe(true);
    await act(async () => antworten());
    expect(nehmen.disabled).toBe(false);
    fireEvent.click(nehmen);
    await screen.findByText('„Schlicht" steht jetzt unten in der Liste — gespeichert ist sie damit noch nicht.');
    await waitFor(() => expect(screen.getAllByRole('textbox', { name: 'Name der Signatur' }).map((f) => (f as HTMLInputElement).value)).toEqual(['Alt', 'Schlicht']));
  });

  it('stores two quick edits once, 700 ms after the last', async () => {
    vi.useFakeTimers();
    const setzen = vi.spyOn(api, 'signaturAngabenSetzen').mockResolvedValue(null);
    render(<Signaturbaukasten konten={[KONTEN[0]]} listeDa onUebernehmen={() => {}} />);
    await act(async () => {});
    fireEvent.click(screen.getByRole('button', { name: /Signatur bauen/ }));
    const funktion = screen.getByRole('textbox', { name: 'Funktion' });
    fireEvent.change(funktion, { target: { value: 'V' } });
    await act(async () => vi.advanceTimersByTime(400));
    fireEvent.change(funktion, { target: { value: 'Vertrieb' } });
    await act(async () => vi.advanceTimersByTime(699));
    expect(setzen).not.toHaveBeenCalled();
    await act(async () => vi.advanceTimersByTime(1));
    expect(setzen).toHaveBeenCalledTimes(1);
    expect(setzen.mock.calls[0][0]).toMatchObject({ name: 'Anna Berger', rolle: 'Vertrieb' });
  });

  // Filled from the account only to be shown: the stored details stay empty until the user types.
  it('writes nothing when the builder is only opened and closed', async () => {
    vi.useFakeTimers();
    vi.spyOn(api, 'signaturAngaben').mockResolvedValue({});
    const setzen = vi.spyOn(api, 'signaturAngabenSetzen').mockResolvedValue(null);
    const { unmount } = render(<Signaturbaukasten konten={[KONTEN[0]]} listeDa onUebernehmen={() => {}} />);
    await act(async () => {});
    fireEvent.click(screen.getByRole('button', { name: /Signatur bauen/ }));
    await act(async () => vi.advanceTimersByTime(5_000));
    unmount();
    expect(setzen).not.toHaveBeenCalled();
  });

  // Leaving within the 700 ms would otherwise lose the last edit.
  it('stores a waiting edit when the card goes', async () => {
    vi.useFakeTimers();
    const setzen = vi.spyOn(api, 'signaturAngabenSetzen').mockResolvedValue(null);
    const { unmount } = render(<Signaturbaukasten konten={[KONTEN[0]]} listeDa onUebernehmen={() => {}} />);
    await act(async () => {});
    fireEvent.click(screen.getByRole('button', { name: /Signatur bauen/ }));
    fireEvent.change(screen.getByRole('textbox', { name: 'Ort' }), { target: { value: 'Kiel' } });
    await act(async () => vi.advanceTimersByTime(200));
    unmount();
    expect(setzen).toHaveBeenCalledTimes(1);
    expect(setzen.mock.calls[0][0]).toMatchObject({ ort: 'Kiel' });
  });

  it('refuses an SVG logo before it reaches the core', async () => {
    render(<Signaturbaukasten konten={[KONTEN[0]]} listeDa onUebernehmen={() => {}} />);
    fireEvent.click(screen.getByRole('button', { name: /Signatur bauen/ }));
    const wahl = document.querySelector('input[type=file]') as HTMLInputElement;
    await waitFor(() => expect(wahl.closest('fieldset')!.disabled).toBe(false));
    fireEvent.change(wahl, { target: { files: [new File(['<svg/>'], 'logo.svg', { type: 'image/svg+xml' })] } });
    await screen.findByText('logo.svg ist kein Bild, das Mailprogramme zeigen — bitte PNG, JPEG, GIF, WebP oder BMP wählen.');
  });
});

describe('Aktualisierung', () => {
  // The core's answer for a build without the publisher's key.
  const OHNE_SCHLUESSEL = { verfuegbar: false, jetzige: '0.4.15', neue: null, hinweise: null, eingerichtet: false };

  it('opened by its address: a self-built version shows what runs and offers no button', async () => {
    vi.spyOn(api, 'updatePruefen').mockResolvedValue(OHNE_SCHLUESSEL);
    render(<SettingsModule {...rahmenProps({ initialSection: 'update', sectionRequest: 1 })} />);
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Aktualisierung');
    await screen.findByText('Selbst gebaute Fassung');
    screen.getByText('Läuft gerade: 0.4.15 — ohne Herausgeberschlüssel, deshalb ohne Selbstaktualisierung.');
    expect(screen.queryByRole('button', { name: 'Nachsehen' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Einspielen und neu starten' })).toBeNull();
    screen.getByText(/^Aktualisierungen sind signiert; eine unsignierte oder fremd signierte Fassung lehnt Fenra Kelvo ab\./);
  });

  it('an offered version installs on a click; a failure frees the button; up to date offers to look again', async () => {
    vi.spyOn(api, 'updatePruefen').mockResolvedValue({ verfuegbar: true, jetzige: '0.4.15', neue: '0.5.0', hinweise: 'Neu:\nMehr', eingerichtet: true });
    const einspielen = vi.spyOn(api, 'updateEinspielen').mockRejectedValue('Die Signatur passt nicht.');
    render(<SettingsModule {...rahmenProps({ initialSection: 'update', sectionRequest: 1 })} />);
    await screen.findByText('Fassung 0.5.0 liegt bereit');
    screen.getByText('Läuft gerade: 0.4.15');
    expect(screen.getByText(/^Neu:/).textContent).toBe('Neu:\nMehr');
    fireEvent.click(screen.getByRole('button', { name: 'Einspielen und neu starten' }));
    await screen.findByText('Die Signatur passt nicht.');
    expect(einspielen).toHaveBeenCalledTimes(1);
    expect((screen.getByRole('button', { name: 'Einspielen und neu starten' }) as HTMLButtonElement).disabled).toBe(false);
    cleanup();

    vi.spyOn(api, 'updatePruefen').mockResolvedValue({ verfuegbar: false, jetzige: '0.5.0', neue: null, hinweise: null, eingerichtet: true });
    render(<SettingsModule {...rahmenProps({ initialSection: 'update', sectionRequest: 1 })} />);
    await screen.findByText('Fenra Kelvo ist aktuell');
    fireEvent.click(screen.getByRole('button', { name: 'Nachsehen' }));
    await waitFor(() => expect(api.updatePruefen).toHaveBeenCalledTimes(4));
  });
});
