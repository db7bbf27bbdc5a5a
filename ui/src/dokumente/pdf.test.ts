import { afterEach, describe, expect, it, vi } from 'vitest';
import { DRUCKMASSSTAB, KEIN_ZEICHENKONTEXT, NICHT_BEREIT, pdfDrucken, type PdfDokument, type PdfSeite } from './pdf';

afterEach(() => {
  vi.restoreAllMocks();
  document.querySelectorAll('[data-druckbogen]').forEach((b) => b.remove());
});

/** A document of `seiten` A4 pages; `render` may be replaced to fail. */
function dokument(seiten: number, render?: () => Promise<unknown>): PdfDokument & { aufgeraeumt: number } {
  const d = {
    numPages: seiten,
    aufgeraeumt: 0,
    getPage: async (): Promise<PdfSeite> => ({
      getViewport: ({ scale }) => ({ width: 595 * scale, height: 842 * scale }),
      render: () => ({ promise: render ? render() : Promise.resolve(), cancel: () => {} }),
      cleanup: () => void d.aufgeraeumt++,
    }),
    destroy: async () => {},
  };
  return d;
}

/** Canvases that count how many hold pixels at once. */
function leinwaende(kontext: boolean) {
  const z = { lebend: 0, hoechstens: 0, groessen: [] as [number, number][] };
  const neu = () => {
    let w = 0;
    let h = 0;
    const stand = () => {
      const belegt = c.belegt;
      c.belegt = w > 0 && h > 0;
      z.lebend += Number(c.belegt) - Number(belegt);
      z.hoechstens = Math.max(z.hoechstens, z.lebend);
    };
    const c = {
      belegt: false,
      get width() { return w; },
      set width(v: number) { w = v; stand(); },
      get height() { return h; },
      set height(v: number) { h = v; stand(); if (h > 0) z.groessen.push([w, h]); },
      getContext: () => (kontext ? {} : null),
      toBlob: (fertig: (b: Blob | null) => void) => fertig(new Blob(['png'], { type: 'image/png' })),
    };
    return c as unknown as HTMLCanvasElement;
  };
  return { z, neu };
}

describe('pdfDrucken', () => {
  it('druckt 400 Seiten mit nie mehr als einer gezeichneten Leinwand und nennt die Seitenzahl', async () => {
    const druck = vi.spyOn(window, 'print').mockImplementation(() => {});
    const d = dokument(400);
    const { z, neu } = leinwaende(true);
    expect(await pdfDrucken(d, { klasse: 'kp-pdf-druckseite', titel: 'Bericht.pdf', zeilen: ['400 Seiten'], leinwand: neu })).toBeNull();
    expect(z.hoechstens).toBe(1);
    expect(z.lebend).toBe(0);
    expect(d.aufgeraeumt).toBe(400);
    expect(z.groessen[0]).toEqual([Math.floor(595 * DRUCKMASSSTAB), Math.floor(842 * DRUCKMASSSTAB)]);
    expect(druck).toHaveBeenCalledTimes(1);
    const bogen = document.querySelector('[data-druckbogen]') as HTMLElement;
    expect(bogen.querySelectorAll('img.kp-pdf-druckseite')).toHaveLength(400);
    expect((bogen.querySelector('img') as HTMLImageElement).src).toMatch(/^data:image\/png;base64,/);
    expect(bogen.querySelector('.kp-druckzeile')?.textContent).toBe('400 Seiten');
    // The sheet and its pictures go once printing is over.
    window.dispatchEvent(new Event('afterprint'));
    expect(document.querySelector('[data-druckbogen]')).toBeNull();
  });

  it.each([
    ['vor dem Laden', null, true, NICHT_BEREIT],
    ['ohne Zeichenkontext', dokument(3), false, KEIN_ZEICHENKONTEXT],
    ['wenn eine Seite nicht zeichnet', dokument(3, () => Promise.reject(new Error('kaputt'))), true, 'Das PDF liess sich nicht drucken: kaputt'],
  ])('meldet %s einen Text und druckt nichts', async (_, d, kontext, text) => {
    const druck = vi.spyOn(window, 'print').mockImplementation(() => {});
    const { z, neu } = leinwaende(kontext);
    expect(await pdfDrucken(d, { klasse: 'x', titel: 't', zeilen: [], leinwand: neu })).toBe(text);
    expect(druck).not.toHaveBeenCalled();
    expect(z.lebend).toBe(0);
  });
});
