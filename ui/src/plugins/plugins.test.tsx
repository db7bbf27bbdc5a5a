import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api } from '../api/client';
import { beitraegeAbleiten, beitraegeVergessen, type PluginBeitrag } from './beitraege';
import { beantworten, OHNE_NAMEN, pluginBrueckeStarten, ursprungKarte, type BekanntesPlugin } from './bruecke';
import { gemeldeteHoehe, NICHT_VERFUEGBAR, PluginSeite, rahmenAdresse } from './PluginSeite';
import { Pluginzustimmung, zustimmungFragen } from './Pluginbruecke';
import { Titelknoepfe } from './Titelknoepfe';
import { Leiste } from '../moebel/Leiste';
import { zeitpunktText } from './verschiebung';

const A = 'http://plug-a.localhost:4000';
const B = 'http://plug-b.localhost:4000';
const beitrag = (id: string, ort: string) => ({ id, ort, titel: `T${id}`, icon: 'stern', seite: 'index.html' });
const plugin = (kennung: string, ursprung: string, mehr: Record<string, unknown> = {}) => ({
  kennung, name: `Plugin ${kennung}`, laeuft: true, klage: null, ursprung, endungen: [], rechte: [],
  ui: { vertrag: 1, beitraege: [beitrag('a', 'sidebar'), beitrag('b', 'einstellungen')] }, ...mehr,
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  beitraegeVergessen();
});

describe('contributions from the plugin list', () => {
  const faelle: [string, unknown[], string[]][] = [
    ['a sound plugin contributes each of its entries', [plugin('p', A)], ['p:a', 'p:b']],
    ['two plugins on one origin contribute nothing', [plugin('p', A), plugin('q', A), plugin('r', B)], ['r:a', 'r:b']],
    ['a plugin of contract 2 contributes nothing', [plugin('p', A, { ui: { vertrag: 2, beitraege: [beitrag('a', 'sidebar')] } })], []],
    ['a stopped plugin contributes nothing', [plugin('p', A, { laeuft: false })], []],
    ['a plugin with a complaint contributes nothing', [plugin('p', A, { klage: 'Signatur falsch.' })], []],
    ['a plugin without origin contributes nothing', [plugin('p', '')], []],
    ['an entry of an unknown place is left out', [plugin('p', A, { ui: { vertrag: 1, beitraege: [beitrag('x', 'irgendwo'), beitrag('y', 'werkzeugleiste')] } })], ['p:y']],
    ['no list at all', 'kaputt' as unknown as unknown[], []],
  ];
  it.each(faelle)('%s', (_, liste, soll) => {
    expect(beitraegeAbleiten(liste).map((b) => `${b.plugin}:${b.id}`)).toEqual(soll);
  });

  it('adds plugin, origin and plugin name to every entry', () => {
    expect(beitraegeAbleiten([plugin('p', A)])[0]).toEqual({ ...beitrag('a', 'sidebar'), plugin: 'p', ursprung: A, pluginName: 'Plugin p' });
  });

  it('shows a title-bar button with "<titel> · <pluginName>" that opens the contribution', async () => {
    vi.spyOn(api, 'pluginListe').mockResolvedValue([plugin('p', A, { ui: { vertrag: 1, beitraege: [beitrag('w', 'werkzeugleiste')] } })]);
    const offen = vi.fn();
    window.addEventListener('tarvex-plugin-oeffnen', offen);
    render(<Titelknoepfe />);
    fireEvent.click(await screen.findByRole('button', { name: 'Tw · Plugin p' }));
    window.removeEventListener('tarvex-plugin-oeffnen', offen);
    expect((offen.mock.calls[0][0] as CustomEvent).detail).toEqual({ plugin: 'p', beitrag: 'w', kontext: undefined });
  });
});

describe('rail', () => {
  const kacheln = () => screen.getAllByRole('button').map((k) => k.getAttribute('aria-label'));
  it.each([
    ['a sidebar tile after the modules, the relay plugin\'s spam tile in place', [plugin('p', A), plugin('relmora', B, { ui: null })], true],
    ['no spam tile without the relay plugin', [plugin('p', A)], false],
    ['the relay plugin offering a page of its own takes the spam tile away', [plugin('relmora', A)], false],
  ])('%s', async (_, liste, spam) => {
    const gelesen = vi.spyOn(api, 'pluginListe').mockResolvedValue(liste);
    render(<Leiste bereich="mail" waehlen={() => {}} vorlagen={[]} neuesDokument={() => {}} update={false} />);
    const name = `Ta · Plugin ${liste[0].kennung}`;
    await screen.findByRole('button', { name });
    const k = kacheln();
    expect(k.includes('Spam')).toBe(spam);
    expect(k.indexOf(name)).toBe(k.indexOf('Dateien') + (spam ? 2 : 1));
    // Tiles and the spam check come from one read of the list.
    expect(gelesen).toHaveBeenCalledTimes(1);
  });
});

describe('PluginSeite', () => {
  const b: PluginBeitrag = { ...beitrag('b', 'einstellungen'), ort: 'einstellungen', plugin: 'p', ursprung: A, pluginName: 'P' };
  const quelle = {};
  const meldung = (data: unknown, origin = A, source: unknown = quelle) => gemeldeteHoehe({ origin, source, data }, b, quelle);
  const groesse = (height: unknown, beitragId = 'b') => ({ art: 'tarvex-content-size', beitrag: beitragId, height });

  it.each([
    ['0', meldung(groesse(0)), null],
    ['200,000', meldung(groesse(200_000)), null],
    ['"x"', meldung(groesse('x')), null],
    ['infinity', meldung(groesse(Infinity)), null],
    ['another frame of the same origin', meldung(groesse(300), A, {}), null],
    ['another origin', meldung(groesse(300), B), null],
    ['another contribution', meldung(groesse(300, 'c')), null],
    ['1', meldung(groesse(1)), 1],
    ['100,000', meldung(groesse(100_000)), 100_000],
    ['a fraction, rounded up', meldung(groesse(250.2)), 251],
  ])('a size report of %s', (_, ist, soll) => expect(ist).toBe(soll));

  it('frames the page at the plugin origin with host and contribution', () => {
    expect(rahmenAdresse({ ...b, seite: '/seiten/a.html' }, 'http://127.0.0.1:4000')).toBe(`${A}/seiten/a.html?host=http%3A%2F%2F127.0.0.1%3A4000&beitrag=b`);
  });

  it('says so when the contribution is not offered, and frames it when it is', async () => {
    vi.spyOn(api, 'pluginListe').mockResolvedValue([plugin('p', A)]);
    const { unmount } = render(<PluginSeite plugin="p" beitrag="weg" />);
    expect(await screen.findByText(NICHT_VERFUEGBAR)).toBeTruthy();
    unmount();
    render(<PluginSeite plugin="p" beitrag="a" kontext={{ id: 'm1', konto: 'k' }} />);
    const rahmen = (await screen.findByTitle('Ta')) as HTMLIFrameElement;
    expect([rahmen.getAttribute('data-tarvex-plugin'), rahmen.getAttribute('data-plugin-context'), rahmen.getAttribute('sandbox')])
      .toEqual(['p', '{"id":"m1","konto":"k"}', 'allow-scripts allow-same-origin']);
  });

  it('takes a settings page height only from its own frame', async () => {
    vi.spyOn(api, 'pluginListe').mockResolvedValue([plugin('p', A)]);
    render(<PluginSeite plugin="p" beitrag="b" />);
    const rahmen = (await screen.findByTitle('Tb')) as HTMLIFrameElement;
    expect(rahmen.style.height).toBe('540px');
    const senden = (source: unknown, height: unknown) =>
      act(() => { window.dispatchEvent(new MessageEvent('message', { origin: A, source: source as Window, data: groesse(height) })); });
    const fremd = document.createElement('iframe');
    document.body.append(fremd);
    senden(fremd.contentWindow, 800);
    senden(rahmen.contentWindow, 0);
    expect(rahmen.style.height).toBe('540px');
    senden(rahmen.contentWindow, 812.5);
    expect(rahmen.style.height).toBe('813px');
    fremd.remove();
  });
});

describe('plugin bridge', () => {
  const p: BekanntesPlugin = { kennung: 'p', name: 'Plugin p', liest: true };
  const nein = async () => false;

  it('knows plugins by origin, leaves out shared origins and complaints, and who may read mail', () => {
    const karte = ursprungKarte([
      plugin('p', A, { rechte: [['mail-lesen', 'Mail lesen']], laeuft: false }),
      plugin('q', B), plugin('r', B), plugin('s', 'http://s.localhost:1', { klage: 'kaputt' }),
    ]);
    expect([...karte]).toEqual([[A, { kennung: 'p', name: 'Plugin p', liest: true }]]);
  });

  it.each([
    ['without a name', { art: 'rufen' }],
    ['with an empty name', { art: 'rufen', name: '' }],
    ['with a number as name', { art: 'rufen', name: 7 }],
  ])('"rufen" %s answers ok false', async (_, d) => {
    const rufen = vi.spyOn(api, 'werkzeugRufen');
    expect(await beantworten(d, p, null, nein)).toEqual({ ok: false, fehler: OHNE_NAMEN });
    expect(rufen).not.toHaveBeenCalled();
  });

  it('asks the user before a tool that needs approval and hands the answer on', async () => {
    vi.spyOn(api, 'werkzeugRufen').mockResolvedValue({ ergebnis: null, rueckfrage: { marke: 'm7', werkzeug: 'kalender.verschieben', text: 'Verschieben?' } });
    const freigeben = vi.spyOn(api, 'werkzeugFreigeben').mockResolvedValue({ ergebnis: { ok: 1 }, rueckfrage: null });
    const fragen = vi.fn(async () => true);
    expect(await beantworten({ art: 'rufen', name: 'kalender.verschieben', argumente: [1] }, p, null, fragen)).toEqual({ ok: true, wert: { ok: 1 } });
    expect(api.werkzeugRufen).toHaveBeenCalledWith('p', 'kalender.verschieben', {});
    expect(fragen).toHaveBeenCalledWith({ plugin: 'p', pluginName: 'Plugin p', werkzeug: 'kalender.verschieben', text: 'Verschieben?', planningMove: undefined });
    expect(freigeben).toHaveBeenCalledWith('m7', true);
  });

  it('replies a failure with its text', async () => {
    vi.spyOn(api, 'werkzeugListe').mockRejectedValue(new Error('Das Plugin läuft nicht.'));
    expect(await beantworten({ art: 'werkzeuge' }, p, null, nein)).toEqual({ ok: false, fehler: 'Das Plugin läuft nicht.' });
  });

  it('gives the context only to a frame of this page naming this plugin, and only with the right to read mail', async () => {
    const rahmen = document.createElement('iframe');
    rahmen.setAttribute('data-plugin-context', '{"id":"m1"}');
    rahmen.setAttribute('data-tarvex-plugin', 'p');
    expect(await beantworten({ art: 'kontext' }, p, null, nein)).toBeNull();
    expect(await beantworten({ art: 'kontext' }, p, rahmen, nein)).toEqual({ ok: true, wert: { id: 'm1' } });
    expect(await beantworten({ art: 'kontext' }, { ...p, liest: false }, rahmen, nein)).toEqual({ ok: true, wert: {} });
    rahmen.setAttribute('data-tarvex-plugin', 'q');
    expect(await beantworten({ art: 'kontext' }, p, rahmen, nein)).toEqual({ ok: true, wert: {} });
  });

  it('answers the source with the plugin origin as target and ignores foreign or unmarked messages', async () => {
    vi.spyOn(api, 'werkzeugListe').mockResolvedValue(['x']);
    const rahmen = document.createElement('iframe');
    document.body.append(rahmen);
    const post = vi.spyOn(rahmen.contentWindow!, 'postMessage').mockImplementation(() => {});
    const stopp = pluginBrueckeStarten(nein, async () => [plugin('p', A)]);
    const senden = (origin: string, data: unknown) =>
      window.dispatchEvent(new MessageEvent('message', { origin, data, source: rahmen.contentWindow }));
    senden(B, { tarvex: 1, marke: 'm1', art: 'werkzeuge' });
    senden(A, { tarvex: 2, marke: 'm2', art: 'werkzeuge' });
    senden(A, { tarvex: 1, marke: 3, art: 'werkzeuge' });
    senden(A, { tarvex: 1, marke: 'm4', art: 'werkzeuge', plugin: 'anderes' });
    await vi.waitFor(() => expect(post).toHaveBeenCalled());
    await new Promise((r) => setTimeout(r, 0));
    expect(post.mock.calls).toEqual([[{ tarvex: 1, marke: 'm4', ok: true, wert: ['x'] }, A]]);
    expect(api.werkzeugListe).toHaveBeenCalledWith('p');
    stopp();
    rahmen.remove();
  });
});

describe('plugin-tool approval', () => {
  const tag = (t: number, h = 0, m = 0) => new Date(2026, 2, t, h, m).getTime();
  const utc = (t: number) => Date.UTC(2026, 2, t);
  it.each([
    ['same day', { startMs: tag(5, 9, 30), endMs: tag(5, 10, 15) }, '05.03.2026 · 09:30–10:15 Uhr'],
    ['over midnight', { startMs: tag(5, 23), endMs: tag(6, 1, 5) }, '05.03.2026 · 23:00 – 06.03.2026 · 01:05 Uhr'],
    ['all day, end at midnight', { allDay: true, startMs: utc(5), endMs: utc(6) }, '05.03.2026 · Ganztägig'],
    ['all day over three days', { allDay: true, startMs: utc(5), endMs: utc(8) }, '05.03.2026 – 07.03.2026 · Ganztägig'],
    ['unreadable', { startMs: 'morgen', endMs: tag(5) }, 'Zeitpunkt unbekannt'],
  ])('time of a move: %s', (_, t, soll) => expect(zeitpunktText(t)).toBe(soll));

  it('asks with plugin and tool, answers no on the backdrop, and keeps a second question for later', async () => {
    render(<Pluginzustimmung />);
    let erste: Promise<boolean> = Promise.resolve(true);
    let zweite: Promise<boolean> = Promise.resolve(false);
    act(() => {
      erste = zustimmungFragen({ plugin: 'p', pluginName: 'Plugin p', werkzeug: 'mail.senden', text: 'Mail senden?' });
      zweite = zustimmungFragen({
        plugin: 'p', pluginName: 'Plugin p', werkzeug: 'kalender.verschieben', text: '',
        planningMove: {
          before: { calendarName: 'a@b.de', title: ' ', location: null, allDay: true, startMs: utc(5), endMs: utc(6) },
          after: { calendarName: 'Team', title: 'Jour fixe', location: 'Raum 2', startMs: tag(6, 9), endMs: tag(6, 10) },
          notifiesAttendees: true,
        },
      });
    });
    const dialog = screen.getByRole('alertdialog');
    expect(dialog.textContent).toContain('Das braucht deine Zustimmung');
    expect(dialog.textContent).toContain('Plugin p · mail.senden');
    expect(dialog.textContent).toContain('Mail senden?');
    fireEvent.mouseDown(dialog.parentElement!);
    expect(await erste).toBe(false);
    const verschieben = screen.getByRole('alertdialog');
    expect(verschieben.textContent).toContain('Termin verschieben');
    const alt = screen.getByRole('region', { name: 'Alt' }).textContent;
    expect(alt).toBe('AltKalender ohne NamenOhne TitelOrtKein Ort angegebenZeitpunkt05.03.2026 · Ganztägig');
    expect(screen.getByRole('region', { name: 'Neu' }).textContent).toBe('NeuTeamJour fixeOrtRaum 2Zeitpunkt06.03.2026 · 09:00–10:00 Uhr');
    expect(verschieben.textContent).toContain('Teilnehmer erhalten eine Terminaktualisierung.');
    fireEvent.click(screen.getByRole('button', { name: 'Zulassen' }));
    expect(await zweite).toBe(true);
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });
});

beforeEach(() => localStorage.clear());
