import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { api, editorEndungenSetzen } from '../api/client';
import { toMail } from '../api/hilfen';
import { Lesebereich } from '../mail/Lesebereich';
import { Dokumentbetrachter } from './Dokumentbetrachter';
import type { Vorschau } from './betrachter';
import { pdfOeffnen, type PdfDokument } from './pdf';

vi.mock('./pdf', async (original) => ({ ...(await original<typeof import('./pdf')>()), pdfOeffnen: vi.fn() }));

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const anhang = { art: 'anhang' as const, id: 'm1', konto: 'anna@beispiel.de', anhang: 'a1', name: 'mappe.xlsx' };

/** A document of empty pages that draw at once. */
function blankesPdf(seiten: number, destroy: PdfDokument['destroy']): PdfDokument {
  return {
    numPages: seiten,
    getPage: async () => ({
      getViewport: ({ scale }) => ({ width: 600 * scale, height: 800 * scale }),
      render: () => ({ promise: Promise.resolve(), cancel: () => {} }),
      cleanup: () => {},
    }),
    destroy,
  };
}

function zeigen(v: Vorschau, onSchliessen = () => {}) {
  vi.spyOn(api, 'anhangAnsehen').mockResolvedValue(v);
  return render(<Dokumentbetrachter quelle={{ ...anhang, name: v.name }} onSchliessen={onSchliessen} />);
}

describe('Dokumentbetrachter', () => {
  it('eine Mappe mit 28 Spalten endet mit AA und AB, Zahlen rechtsbündig', async () => {
    const zeile = Array.from({ length: 28 }, (_, i) => ({ text: String(i), zahl: i === 27 }));
    zeigen({ art: 'mappe', name: 'mappe.xlsx', mappe: { blaetter: [{ name: 'Eins', zeilen: [zeile, [{ text: 'kurz' }]] }, { name: 'Zwei', zeilen: [] }], warnungen: [] } });
    await screen.findByText('kurz');
    const kopf = [...document.querySelectorAll('.kp-mappe thead th')].map((t) => t.textContent);
    expect(kopf.slice(-2)).toEqual(['AA', 'AB']);
    expect(kopf).toHaveLength(29);
    expect(screen.getByText('27').className).toBe('zahl');
    expect(screen.getAllByRole('tab').map((t) => t.textContent)).toEqual(['Eins', 'Zwei']);
    fireEvent.click(screen.getByRole('tab', { name: 'Zwei' }));
    expect(screen.queryByText('kurz')).toBeNull();
  });

  it('schließt über „Schließen“ wie jeder andere Schließknopf', async () => {
    const zu = vi.fn();
    zeigen({ art: 'mappe', name: 'mappe.xlsx', mappe: { blaetter: [{ name: 'Eins', zeilen: [[{ text: 'kurz' }]] }], warnungen: [] } }, zu);
    await screen.findByText('kurz');
    fireEvent.click(screen.getByRole('button', { name: 'Schließen' }));
    expect(zu).toHaveBeenCalled();
  });

  it('ein Dokument: Überschrift Grad 9 in Grösse 6, Listen, Zitate, Tabellen und Warnungen', async () => {
    zeigen({
      art: 'text', name: 'brief.docx', dokument: {
        bloecke: [
          { art: 'absatz', stil: { art: 'ueberschrift', grad: 9 }, laeufe: [{ text: 'Tief' }] },
          { art: 'absatz', stil: { art: 'liste', tiefe: 2 }, laeufe: [{ text: 'Punkt', fett: true }] },
          { art: 'absatz', stil: { art: 'standard' }, laeufe: [] },
          { art: 'tabelle', zeilen: [[{ absaetze: [{ stil: { art: 'standard' }, laeufe: [{ text: 'Zelle', durchgestrichen: true, unterstrichen: true }] }] }]] },
        ],
        warnungen: [{ art: 'makros', anzahl: 1, text: 'Makros werden nicht ausgeführt.' }],
      },
    });
    const h = await screen.findByRole('heading', { name: 'Tief' });
    expect(h.style.fontSize).toBe('13px');
    expect(screen.getByText('Punkt').style.fontWeight).toBe('600');
    expect((screen.getByText('Punkt').parentElement as HTMLElement).style.paddingLeft).toBe('44px');
    expect(screen.getByText('Zelle').style.textDecoration).toBe('underline line-through');
    expect(document.querySelector('.kp-dok-luecke')).not.toBeNull();
    expect(screen.getByText('Makros werden nicht ausgeführt.').querySelector('.ph-shield-warning')).not.toBeNull();
  });

  it('eine Mail mit ihren Kopfzeilen, ohne leere, und der Kürzungshinweis', async () => {
    zeigen({ art: 'email', name: 'post.eml', email: { subject: '', sender: 'Anna <a@b.de>', to: 'Max', cc: '', date: null, attachments: ['a.pdf', 'b.txt'], body: 'Hallo', truncated: true } });
    await screen.findByText('(ohne Betreff)');
    expect([...document.querySelectorAll('.kp-dok-kopfzeile b')].map((b) => b.textContent)).toEqual(['Von', 'An', 'Anhänge']);
    expect(screen.getByText('a.pdf, b.txt')).toBeTruthy();
    expect(screen.getByText('Die Vorschau wurde gekürzt.')).toBeTruthy();
  });

  it('ein Lesefehler steht im Warnkasten, der Betrachter bleibt offen', async () => {
    vi.spyOn(api, 'anhangAnsehen').mockRejectedValue('Für „x.zip“ ist keine Vorschau verfügbar.');
    render(<Dokumentbetrachter quelle={{ ...anhang, name: 'x.zip' }} onSchliessen={() => {}} />);
    expect((await screen.findByRole('alert')).textContent).toBe('Für „x.zip“ ist keine Vorschau verfügbar.');
    expect(screen.getByRole('dialog', { name: 'x.zip' })).toBeTruthy();
  });

  it('Escape schliesst den Betrachter und geht nicht weiter', async () => {
    const zu = vi.fn();
    const draussen = vi.fn();
    window.addEventListener('keydown', draussen);
    zeigen({ art: 'klartext', name: 'a.txt', klartext: { text: 'Grüße', kodierung: 'windows-1252', warnungen: [] } }, zu);
    await screen.findByText('Grüße');
    expect(screen.getByText('WINDOWS-1252')).toBeTruthy();
    fireEvent.keyDown(document.body, { key: 'Escape' });
    window.removeEventListener('keydown', draussen);
    expect(zu).toHaveBeenCalledTimes(1);
    expect(draussen).not.toHaveBeenCalled();
  });

  it('Drucken druckt den gezeigten Inhalt mit dem Titel; ohne Inhalt der Hinweis', async () => {
    const drucken = vi.fn();
    vi.stubGlobal('print', drucken);
    let fertig: (v: Vorschau) => void = () => {};
    vi.spyOn(api, 'anhangAnsehen').mockReturnValue(new Promise((r) => { fertig = r; }));
    render(<Dokumentbetrachter quelle={{ ...anhang, name: 'a.txt' }} onSchliessen={() => {}} />);
    fireEvent.click(screen.getByRole('button', { name: /Drucken/ }));
    expect(screen.getByRole('alert').textContent).toBe('Hier ist noch nichts zu drucken.');
    expect(drucken).not.toHaveBeenCalled();
    fertig({ art: 'klartext', name: 'a.txt', klartext: { text: 'Inhalt', kodierung: 'utf-8', warnungen: [] } });
    await screen.findByText('Inhalt');
    let gedruckt = '';
    drucken.mockImplementation(() => { gedruckt = document.querySelector('[data-druckbogen]')?.textContent ?? ''; });
    fireEvent.click(screen.getByRole('button', { name: /Drucken/ }));
    expect(drucken).toHaveBeenCalledTimes(1);
    expect(gedruckt).toBe('a.txtInhalt');
    vi.unstubAllGlobals();
  });

  it('PDF: Seitenzahl, kein Ausführen, beschriftete Blätter; Drucken vor dem Laden; ein kaputtes PDF', async () => {
    const pdf = { art: 'pdf' as const, name: 'bericht.pdf', pdf: { daten: btoa('%PDF-1.7') } };
    vi.mocked(pdfOeffnen).mockReturnValueOnce(new Promise(() => {}));
    const erst = zeigen(pdf);
    await waitFor(() => expect(document.querySelector('.kp-pdf-leiste')?.textContent).toContain('wird gelesen …'));
    fireEvent.click(screen.getByRole('button', { name: /Drucken/ }));
    expect((await screen.findByRole('alert')).textContent).toBe('Das PDF steht noch nicht bereit.');
    erst.unmount();

    const weg = vi.fn().mockResolvedValue(undefined);
    vi.mocked(pdfOeffnen).mockResolvedValueOnce(blankesPdf(3, weg));
    const zweit = zeigen(pdf);
    expect(await screen.findByText('3 Seiten')).toBeTruthy();
    expect(screen.getByText('Gezeichnet, nicht ausgeführt — Verweise und Formulare bleiben Bild.')).toBeTruthy();
    // The first page's sheet comes with the page count, the others after that paint.
    expect(screen.getByLabelText('bericht.pdf, Seite 1')).toBeTruthy();
    await waitFor(() => expect(screen.getAllByLabelText(/^bericht\.pdf, Seite \d$/)).toHaveLength(3));
    zweit.unmount();
    expect(weg).toHaveBeenCalled();

    vi.mocked(pdfOeffnen).mockRejectedValueOnce(new Error('Invalid PDF structure.'));
    zeigen(pdf);
    expect((await screen.findByRole('alert')).textContent).toBe('Das PDF liess sich nicht zeichnen: Invalid PDF structure.');
    expect(screen.getByRole('dialog', { name: 'bericht.pdf' })).toBeTruthy();
  });

  it('ein langes PDF: das erste Blatt sofort, die übrigen nach und nach, am Ende alle', async () => {
    vi.mocked(pdfOeffnen).mockResolvedValueOnce(blankesPdf(100, vi.fn().mockResolvedValue(undefined)));
    zeigen({ art: 'pdf', name: 'lang.pdf', pdf: { daten: btoa('%PDF-1.7') } });
    expect(await screen.findByText('100 Seiten')).toBeTruthy();
    expect(screen.getAllByLabelText(/^lang\.pdf, Seite \d+$/).length).toBeLessThan(100);
    expect(screen.getByLabelText('lang.pdf, Seite 1')).toBeTruthy();
    await waitFor(() => expect(screen.getAllByLabelText(/^lang\.pdf, Seite \d+$/)).toHaveLength(100));
    expect(screen.getByLabelText('lang.pdf, Seite 100')).toBeTruthy();
  });

  it('eine auf den Betrachter gezogene Datei wird gezeigt; über 12 MB wird nichts gesendet', async () => {
    const senden = vi.spyOn(api, 'dateiAnsehen').mockResolvedValue({ art: 'klartext', name: 'notiz.txt', klartext: { text: 'Abgelegt und gelesen', kodierung: 'utf-8', warnungen: [] } });
    zeigen({ art: 'klartext', name: 'a.txt', klartext: { text: 'Vorher', kodierung: 'utf-8', warnungen: [] } });
    await screen.findByText('Vorher');
    const ablegen = (datei: unknown) =>
      fireEvent.drop(document.querySelector('.kp-betrachter') as Element, { dataTransfer: { files: [datei], types: ['Files'] } });
    ablegen({ name: 'gross.bin', size: 13_631_488, arrayBuffer: async () => new ArrayBuffer(0) });
    expect((await screen.findByRole('alert')).textContent).toBe(
      '„gross.bin“ ist 13 MB gross. Der Betrachter nimmt bis 12 MB — darüber steht das Fenster zu lange still.');
    expect(senden).not.toHaveBeenCalled();
    expect(screen.getByRole('dialog', { name: 'gross.bin' })).toBeTruthy();
    ablegen({ name: 'notiz.txt', size: 2, arrayBuffer: async () => new Uint8Array([104, 105]).buffer });
    expect(await screen.findByText('Abgelegt und gelesen')).toBeTruthy();
    expect(senden).toHaveBeenCalledWith('notiz.txt', [104, 105]);
  });

  it('ein Anhang wird abgelegt, der Pfad genannt und der Hinweis lässt sich wegnehmen', async () => {
    const ablegen = vi.spyOn(api, 'anhangAblegen').mockResolvedValue('/d/a.txt');
    vi.spyOn(api, 'dateiorte').mockResolvedValue([{ name: 'Dokumente', pfad: '/d', laufwerk: false }]);
    vi.spyOn(api, 'ordnerLesen').mockResolvedValue({ pfad: '/d', aufwaerts: null, eintraege: [], gekuerzt: false });
    zeigen({ art: 'klartext', name: 'a.txt', klartext: { text: 'x', kodierung: 'utf-8', warnungen: [] } });
    await screen.findByText('x');
    fireEvent.click(screen.getByRole('button', { name: /Auf diesem Rechner ablegen/ }));
    await act(async () => {});
    fireEvent.click(screen.getByRole('button', { name: 'Hier speichern' }));
    const hinweis = (await screen.findByText('Abgelegt: /d/a.txt', { exact: false })).closest('[role="status"]');
    expect(hinweis?.className).toBe('kp-erfolg');
    expect(ablegen).toHaveBeenCalledWith('m1', 'anna@beispiel.de', 'a1', 'a.txt', '/d', 'a.txt', false);
    fireEvent.click(screen.getByRole('button', { name: 'Hinweis wegnehmen' }));
    expect(screen.queryByText('Abgelegt: /d/a.txt', { exact: false })).toBeNull();
  });

  it('ein Video der Medienadresse wird beim Schliessen gesperrt', async () => {
    const sperren = vi.spyOn(api, 'medienSperren').mockResolvedValue(null);
    const { unmount } = zeigen({ art: 'video', name: 'film.webm', video: { url: 'http://127.0.0.1:5000/m/abc', art: 'video/webm' } });
    await waitFor(() => expect(document.querySelector('video')?.getAttribute('src')).toBe('http://127.0.0.1:5000/m/abc'));
    expect(sperren).not.toHaveBeenCalled();
    unmount();
    expect(sperren).toHaveBeenCalledWith('http://127.0.0.1:5000/m/abc');
  });
});

describe('Anhangkarten des Lesebereichs', () => {
  const mail = toMail({ id: 'm1', subject: 'S', receivedAt: 1, isRead: true, attachments: [{ id: 'a1', name: 'brief.docx', size: 10 }, { id: 'a2', name: 'paket.zip', size: 10 }, { id: 'a3', name: 'Angebot.PDF', size: 10 }] });

  it('was der Betrachter zeigt, öffnet ihn; alles andere geht ins Standardprogramm', async () => {
    vi.spyOn(api, 'anrede').mockResolvedValue(null);
    const ansehen = vi.fn();
    const oeffnen = vi.fn().mockResolvedValue(undefined);
    render(<Lesebereich mail={mail} konto={null} eigene={null} onAnhangOeffnen={oeffnen} onAnhangAnsehen={ansehen} />);
    fireEvent.click(screen.getByText('brief.docx'));
    expect(ansehen).toHaveBeenCalledWith(expect.objectContaining({ id: 'a1' }));
    expect(screen.getByText('brief.docx').closest('button')?.getAttribute('data-tip')).toBe('In Fenra Kelvo ansehen');
    fireEvent.click(screen.getByText('Angebot.PDF'));
    expect(ansehen).toHaveBeenLastCalledWith(expect.objectContaining({ id: 'a3' }));
    expect(screen.getByText('Angebot.PDF').closest('button')?.getAttribute('data-tip')).toBe('In Fenra Kelvo ansehen');
    fireEvent.click(screen.getByText('paket.zip'));
    await waitFor(() => expect(oeffnen).toHaveBeenCalledWith(expect.objectContaining({ id: 'a2' })));
    expect(screen.getByText('paket.zip').closest('button')?.getAttribute('data-tip')).toBe('Im Standardprogramm öffnen');
    fireEvent.click(screen.getAllByRole('button', { name: 'Stattdessen im Standardprogramm öffnen' })[0]);
    await waitFor(() => expect(oeffnen).toHaveBeenCalledWith(expect.objectContaining({ id: 'a1' })));
    expect(ansehen).toHaveBeenCalledTimes(2);
  });

  it('ein Klick, während ein anderer Anhang öffnet, geht nicht verloren: er folgt danach', async () => {
    vi.spyOn(api, 'anrede').mockResolvedValue(null);
    const zip = toMail({ id: 'm2', subject: 'S', receivedAt: 1, isRead: true, attachments: [{ id: 'z1', name: 'eins.zip', size: 10 }, { id: 'z2', name: 'zwei.zip', size: 10 }] });
    let fertig: () => void = () => {};
    const oeffnen = vi.fn().mockImplementationOnce(() => new Promise<void>((r) => { fertig = r; })).mockResolvedValue(undefined);
    render(<Lesebereich mail={zip} konto={null} eigene={null} onAnhangOeffnen={oeffnen} />);
    fireEvent.click(screen.getByText('eins.zip'));
    await waitFor(() => expect(oeffnen).toHaveBeenCalledTimes(1));
    fireEvent.click(screen.getByText('zwei.zip'));
    fireEvent.click(screen.getByText('eins.zip'));
    expect(oeffnen).toHaveBeenCalledTimes(1);
    fertig();
    await waitFor(() => expect(oeffnen).toHaveBeenLastCalledWith(expect.objectContaining({ id: 'z2' })));
    expect(oeffnen).toHaveBeenCalledTimes(2);
  });

  it('der Stift erscheint nur für Dateien des Editors; ein Fehler nennt den Anhang', async () => {
    vi.spyOn(api, 'anrede').mockResolvedValue(null);
    editorEndungenSetzen(['docx']);
    const bearbeiten = vi.fn().mockRejectedValueOnce('Kein Editor installiert.').mockResolvedValue(undefined);
    render(<Lesebereich mail={mail} konto={null} eigene={null} onAnhangBearbeiten={bearbeiten} />);
    const stifte = screen.getAllByRole('button', { name: 'In Fenra Kelvo bearbeiten' });
    expect(stifte).toHaveLength(1);
    fireEvent.click(stifte[0]);
    expect((await screen.findByRole('alert')).textContent).toBe('brief.docx: Kein Editor installiert.');
    expect(bearbeiten).toHaveBeenCalledWith(expect.objectContaining({ id: 'a1' }));
    editorEndungenSetzen([]);
  });

  it('ohne Betrachter des Gastgebers bleibt jede Karte beim Standardprogramm', () => {
    vi.spyOn(api, 'anrede').mockResolvedValue(null);
    render(<Lesebereich mail={mail} konto={null} eigene={null} onAnhangOeffnen={vi.fn().mockResolvedValue(undefined)} />);
    expect(screen.getByText('brief.docx').closest('button')?.getAttribute('data-tip')).toBe('Im Standardprogramm öffnen');
    expect(screen.queryByRole('button', { name: 'Stattdessen im Standardprogramm öffnen' })).toBeNull();
  });
});
