import { afterEach, describe, expect, it, vi } from 'vitest';

// The library as far as opening and workers go: what was opened with which worker, and what ended.
const bib = vi.hoisted(() => ({ beendet: [] as string[], geoeffnet: [] as (string | undefined)[], scheitern: false, nummer: 0 }));
vi.mock('pdfjs-dist', () => ({
  GlobalWorkerOptions: { workerSrc: 'x' },
  PDFWorker: class {
    name = `arbeiter${++bib.nummer}`;
    destroy() {
      bib.beendet.push(this.name);
    }
  },
  getDocument: ({ worker }: { worker?: { name: string } }) => {
    bib.geoeffnet.push(worker?.name);
    return {
      promise: bib.scheitern ? Promise.reject(new Error('Invalid PDF structure.')) : Promise.resolve({ numPages: 1, getPage: async () => ({}) }),
      destroy: async () => void bib.beendet.push('dokument'),
    };
  },
}));
vi.mock('pdfjs-dist/build/pdf.worker.min.mjs?url', () => ({ default: 'arbeiter.mjs' }));

// Each case with the module afresh: the worker standing ready lives in it.
const pdfModul = async () => {
  vi.resetModules();
  return import('./pdf');
};

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  Object.assign(bib, { beendet: [], geoeffnet: [], scheitern: false, nummer: 0 });
});

describe('PDF-Arbeiter vorab', () => {
  it('ohne Worker im Fenster startet nichts', async () => {
    vi.stubGlobal('Worker', undefined);
    const { pdfVorarbeiterStarten } = await pdfModul();
    expect(pdfVorarbeiterStarten()).toBeNull();
  });

  // After a document closes, one fresh worker stands ready and the next opening takes it; no
  // worker ever serves a second document, none is ended twice, and the ready one ends unused
  // after its time.
  it.each([
    ['genommen, mit dem Dokument beendet', false, false, ['arbeiter1', 'arbeiter2'], ['dokument', 'arbeiter1', 'dokument', 'arbeiter2']],
    ['vorher beendet: er bleibt bereit und das Dokument nimmt ihn', true, false, ['arbeiter1', 'arbeiter2'], ['dokument', 'arbeiter1', 'dokument', 'arbeiter2']],
    ['das Öffnen scheitert: Dokument und Arbeiter enden', false, true, ['arbeiter1', 'arbeiter2'], ['dokument', 'arbeiter1', 'dokument', 'arbeiter2']],
  ])('%s', async (_, vorherBeenden, scheitern, geoeffnet, beendet) => {
    // Only the clocks: each wait below moves them by a few of its own steps.
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    vi.stubGlobal('Worker', class {});
    const { pdfOeffnen, pdfVorarbeiterStarten, BEREITSCHAFT_MS } = await pdfModul();
    bib.scheitern = scheitern;
    const vorab = pdfVorarbeiterStarten();
    expect(vorab).not.toBeNull();
    if (vorherBeenden) vorab!.beenden();
    const oeffnen = async (v: typeof vorab) => {
      const offen = pdfOeffnen(new Uint8Array([37]), v);
      if (scheitern) await expect(offen).rejects.toThrow('Invalid PDF structure.');
      else await (await offen).destroy();
    };
    await oeffnen(vorab);
    vorab!.beenden();
    expect(vorab!.nehmen()).toBeNull();
    // The next opening takes the worker left ready, not a new one.
    await vi.waitFor(() => expect(bib.nummer).toBe(2));
    const naechster = pdfVorarbeiterStarten();
    await oeffnen(naechster);
    expect(bib.geoeffnet).toEqual(geoeffnet);
    await vi.waitFor(() => expect(bib.beendet).toEqual(beendet));
    // Ready again, unused: ended after its time, and only then.
    await vi.waitFor(() => expect(bib.nummer).toBe(3));
    await vi.advanceTimersByTimeAsync(BEREITSCHAFT_MS - 5_000);
    expect(bib.beendet).toEqual(beendet);
    await vi.advanceTimersByTimeAsync(5_000);
    await vi.waitFor(() => expect(bib.beendet).toEqual([...beendet, 'arbeiter3']));
    expect(pdfVorarbeiterStarten()!.nehmen()).not.toBeNull();
    await vi.waitFor(() => expect(bib.nummer).toBe(4));
  });

  it('ein Vorschaubild nimmt den bereiten Arbeiter, ein zweiter bleibt nicht liegen', async () => {
    vi.stubGlobal('Worker', class {});
    const { pdfOeffnen, pdfVorarbeiterStarten } = await pdfModul();
    const erster = pdfVorarbeiterStarten()!;
    const zweiter = pdfVorarbeiterStarten()!;
    erster.beenden();
    zweiter.beenden();
    await vi.waitFor(() => expect(bib.beendet).toEqual(['arbeiter2']));
    const dok = await pdfOeffnen(new Uint8Array([37]));
    expect(bib.geoeffnet).toEqual(['arbeiter1']);
    await dok.destroy();
    await vi.waitFor(() => expect(bib.beendet).toEqual(['arbeiter2', 'dokument', 'arbeiter1']));
  });

  // After start, once the window is idle, the library loads and one worker waits for the first
  // PDF, however long that takes; a PDF opened before the idle moment, or a window gone by then,
  // starts nothing more.
  it.each([
    ['im Leerlauf vorgewärmt: die erste PDF nimmt ihn', 'leerlauf', ['arbeiter1'], 1],
    ['schon eine PDF geöffnet: kein zweiter Arbeiter', 'vorher', [undefined], 0],
    ['Fenster vorher geschlossen: nichts gestartet', 'abgebrochen', [undefined], 0],
  ])('%s', async (_, ablauf, geoeffnet, vorgewaermt) => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    vi.stubGlobal('Worker', class {});
    const leerlauf: (() => void)[] = [];
    vi.stubGlobal('requestIdleCallback', (f: () => void) => leerlauf.push(f));
    vi.stubGlobal('cancelIdleCallback', (n: number) => leerlauf.splice(n - 1, 1));
    const { pdfOeffnen, pdfVorwaermen, BEREITSCHAFT_MS } = await pdfModul();
    const abbrechen = pdfVorwaermen();
    expect(bib.nummer).toBe(0);
    let offen: Promise<{ destroy(): Promise<unknown> }> | null = null;
    if (ablauf === 'vorher') offen = pdfOeffnen(new Uint8Array([37]));
    if (ablauf === 'abgebrochen') abbrechen();
    for (const f of leerlauf) f();
    await vi.waitFor(() => expect(bib.nummer).toBe(vorgewaermt));
    // Far beyond the time a worker left after a PDF waits: the first one is still there.
    await vi.advanceTimersByTimeAsync(10 * BEREITSCHAFT_MS);
    expect(bib.beendet).toEqual([]);
    offen ??= pdfOeffnen(new Uint8Array([37]));
    await (await offen).destroy();
    expect(bib.geoeffnet).toEqual(geoeffnet);
    // The worker left ready after that PDF goes after its time, as every later one.
    await vi.waitFor(() => expect(bib.nummer).toBe(2 * vorgewaermt));
    await vi.advanceTimersByTimeAsync(BEREITSCHAFT_MS);
    await vi.waitFor(() => expect(bib.beendet).toEqual(vorgewaermt ? ['dokument', 'arbeiter1', 'arbeiter2'] : ['dokument']));
  });
});
