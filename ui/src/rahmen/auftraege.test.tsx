import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api } from '../api/client';
import { akzent, dichte, thema } from '../speicher/darstellung';
import { auftragAusfuehren, NICHTS_ZU_DRUCKEN, UNBEKANNT, type Auftrag, type Umgebung, type Wahl } from './auftraege';
import { Oberflaechenauftraege } from './Oberflaechenauftraege';

const auftrag = (tool: string, args: Record<string, unknown> = {}): Auftrag => ({ id: 1, tool, arguments: args });

function umgebung(wahl: Wahl = null) {
  const ereignisse: [string, unknown][] = [];
  const u: Umgebung & { ereignisse: typeof ereignisse } = {
    ereignisse,
    waehlen: vi.fn(async () => wahl),
    drucken: vi.fn(() => null),
    senden: (name, detail) => ereignisse.push([name, detail]),
    einstellungenOeffnen: vi.fn(),
  };
  return u;
}

beforeEach(() => localStorage.clear());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('desktop requests', () => {
  it.each([
    ['print without text', auftrag('desktop.print', { title: 'Leer', item: { body: '  ' } }), { error: NICHTS_ZU_DRUCKEN }],
    ['an unknown tool', auftrag('desktop.zaubern'), { error: UNBEKANNT }],
    ['an item of an unknown kind', auftrag('desktop.open_item', { kind: 'ding', id: 'x' }), { error: 'Diese Art von Eintrag lässt sich nicht öffnen.' }],
    ['a closed file picker', auftrag('desktop.choose_file', { conversation: 3 }), { cancelled: true }],
    ['a closed folder picker', auftrag('desktop.choose_folder', { conversation: 3 }), { cancelled: true }],
    ['a closed save picker', auftrag('desktop.save_document', { conversation: 3, id: 'd' }), { cancelled: true }],
    ['settings at a section', auftrag('desktop.open_settings', { section: 'plugins' }), { opened: true }],
  ])('%s', async (_, a, soll) => {
    const u = umgebung();
    expect(await auftragAusfuehren(a, u)).toEqual(soll);
    expect(u.drucken).not.toHaveBeenCalled();
  });

  it('prints title, header lines and the item text', async () => {
    const u = umgebung();
    const a = auftrag('desktop.print', { konto: 'k@x.de', item: { title: 'Einkauf', body: 'Milch', sender: 'a@x.de' } });
    expect(await auftragAusfuehren(a, u)).toEqual({ printDialogOpened: true, printed: 'not_verified', format: 'text' });
    expect(u.drucken).toHaveBeenCalledWith('Einkauf', ['a@x.de', 'k@x.de'], 'Milch');
    (u.drucken as ReturnType<typeof vi.fn>).mockReturnValue('Dieses Fenster kann nicht drucken.');
    expect(await auftragAusfuehren(auftrag('desktop.print', { text: 'x' }), u)).toEqual({ error: 'Dieses Fenster kann nicht drucken.' });
    expect(u.drucken).toHaveBeenLastCalledWith('Notiz', [], 'x');
  });

  it('applies only known preferences: accent "eigen" stays off and still reports opened', async () => {
    akzent.setzen('rose');
    const u = umgebung();
    expect(await auftragAusfuehren(auftrag('desktop.set_preferences', { theme: 'light', density: 'weit', accent: 'eigen' }), u)).toEqual({ opened: true });
    expect([thema.lesen(), dichte.lesen(), akzent.lesen()]).toEqual(['light', 'weit', 'rose']);
    await auftragAusfuehren(auftrag('desktop.set_preferences', { theme: 'blau', density: 'eng', accent: '' }), u);
    expect([thema.lesen(), dichte.lesen(), akzent.lesen()]).toEqual(['light', 'weit', '']);
    expect(u.ereignisse).toEqual([]);
  });

  it('imports two chosen files one after the other in the chosen order', async () => {
    const pfade: string[] = [];
    vi.spyOn(api, 'agentDokumentImportieren').mockImplementation(async (g: unknown, pfad: unknown) => {
      pfade.push(`${g}:${pfad}`);
      return { id: `d-${pfad}` };
    });
    const u = umgebung({ pfade: ['/b.txt', '/a.txt'] });
    expect(await auftragAusfuehren(auftrag('desktop.choose_file', { conversation: '4' }), u)).toEqual({ importedDocuments: [{ id: 'd-/b.txt' }, { id: 'd-/a.txt' }] });
    expect(pfade).toEqual(['4:/b.txt', '4:/a.txt']);
    expect(u.waehlen).toHaveBeenCalledWith('oeffnen', 'Dokument für Kel auswählen');
    expect(u.ereignisse).toEqual([['kelvo-host-view-open', undefined]]);
  });

  it('saves under the suggested name and grants a chosen folder', async () => {
    vi.spyOn(api, 'agentDokumentSpeichern').mockResolvedValue('/ablage/Bericht.pdf');
    const u = umgebung({ ordner: '/ablage', name: 'Bericht.pdf' });
    expect(await auftragAusfuehren(auftrag('desktop.save_document', { conversation: 2, id: 'd1', title: 'Bericht.pdf' }), u)).toEqual({ saved: true, path: '/ablage/Bericht.pdf' });
    expect(u.waehlen).toHaveBeenCalledWith('speichern', 'Unterlage speichern', 'Bericht.pdf');
    expect(api.agentDokumentSpeichern).toHaveBeenCalledWith(2, 'd1', '/ablage', 'Bericht.pdf');
    vi.spyOn(api, 'agentFilesGrantRoot').mockRejectedValue(new Error('Dieser Ordner ist nicht lesbar.'));
    expect(await auftragAusfuehren(auftrag('desktop.choose_folder', { conversation: 2 }), umgebung({ ordner: '/x' }))).toEqual({ error: 'Dieser Ordner ist nicht lesbar.' });
  });

  it('opens an item, a plugin contribution only while it is offered', async () => {
    vi.spyOn(api, 'pluginListe').mockResolvedValue([{ kennung: 'p', name: 'P', laeuft: true, ursprung: 'http://p.localhost:1', ui: { vertrag: 1, beitraege: [{ id: 'a', ort: 'sidebar', titel: 'A', seite: 'i.html' }] } }]);
    const u = umgebung();
    await auftragAusfuehren(auftrag('desktop.open_item', { kind: 'event', id: 'e1', konto: 'k' }), u);
    expect(await auftragAusfuehren(auftrag('desktop.open_plugin', { plugin: 'p', contribution: 'b' }), u)).toEqual({ error: 'Dieser Plugin-Beitrag ist nicht verfügbar.' });
    expect(await auftragAusfuehren(auftrag('desktop.open_plugin', { plugin: 'p', contribution: 'a' }), u)).toEqual({ opened: true });
    expect(u.ereignisse.filter(([n]) => n !== 'kelvo-host-view-open')).toEqual([
      ['kelvo-oeffnen', { art: 'termin', kennung: 'e1', konto: 'k' }],
      ['tarvex-plugin-oeffnen', { plugin: 'p', beitrag: 'a' }],
    ]);
  });
});

describe('Oberflaechenauftraege', () => {
  it('takes no further request while the picker is open and reports the closed picker', async () => {
    vi.useFakeTimers();
    let runde = 0;
    const abholen = vi.spyOn(api, 'desktopRequests').mockImplementation(async () => (runde++ === 0 ? [{ id: 9, tool: 'desktop.choose_file', arguments: { conversation: 1 } }] : []));
    const fertig = vi.spyOn(api, 'desktopComplete').mockRejectedValue(new Error('weg'));
    vi.spyOn(api, 'dateiorte').mockResolvedValue([]);
    render(<Oberflaechenauftraege einstellungenOeffnen={() => {}} />);
    await act(async () => {});
    expect(screen.getByText('Dokument für Kel auswählen')).toBeTruthy();
    await act(async () => { await vi.advanceTimersByTimeAsync(4000); });
    expect(abholen).toHaveBeenCalledTimes(1);
    fireEvent.keyDown(window, { key: 'Escape' });
    await act(async () => {});
    expect(fertig).toHaveBeenCalledWith(9, { cancelled: true });
    // A failed completion frees the handler all the same.
    await act(async () => { await vi.advanceTimersByTimeAsync(800); });
    expect(abholen).toHaveBeenCalledTimes(2);
  });
});
