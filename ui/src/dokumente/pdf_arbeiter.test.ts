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

const { pdfOeffnen, pdfVorarbeiterStarten } = await import('./pdf');

afterEach(() => {
  vi.unstubAllGlobals();
  Object.assign(bib, { beendet: [], geoeffnet: [], scheitern: false, nummer: 0 });
});

describe('PDF-Arbeiter vorab', () => {
  it('ohne Worker im Fenster startet nichts', () => {
    vi.stubGlobal('Worker', undefined);
    expect(pdfVorarbeiterStarten()).toBeNull();
  });

  it.each([
    ['genommen, mit dem Dokument beendet', false, false, ['arbeiter1'], ['dokument', 'arbeiter1']],
    ['vorher beendet: das Dokument nimmt seinen eigenen', true, false, [undefined], ['arbeiter1', 'dokument']],
    ['das Öffnen scheitert: Dokument und Arbeiter enden', false, true, ['arbeiter1'], ['dokument', 'arbeiter1']],
  ])('%s', async (_, vorherBeenden, scheitern, geoeffnet, beendet) => {
    vi.stubGlobal('Worker', class {});
    bib.scheitern = scheitern;
    const vorab = pdfVorarbeiterStarten();
    expect(vorab).not.toBeNull();
    if (vorherBeenden) {
      vorab!.beenden();
      await vi.waitFor(() => expect(bib.beendet).toEqual(['arbeiter1']));
    }
    const offen = pdfOeffnen(new Uint8Array([37]), vorab);
    if (scheitern) await expect(offen).rejects.toThrow('Invalid PDF structure.');
    else await (await offen).destroy();
    // Taken or ended, it is never ended twice nor handed out again.
    vorab!.beenden();
    expect(vorab!.nehmen()).toBeNull();
    await vi.waitFor(() => expect(bib.beendet).toEqual(beendet));
    expect(bib.geoeffnet).toEqual(geoeffnet);
  });
});
