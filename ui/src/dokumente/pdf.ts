// The one way into the PDF library: the viewer's pages, the file browser's thumbnails and the
// editor's printing open documents here. The library and a worker load once the main window
// is idle after its start, elsewhere when a PDF is first shown; fonts and character maps come
// from our own origin, never from the system.
import arbeiterAdresse from 'pdfjs-dist/build/pdf.worker.min.mjs?url';
import { drucken } from '../komponenten/drucken';

export const NICHT_BEREIT = 'Das PDF steht noch nicht bereit.';
export const KEIN_ZEICHENKONTEXT = 'Die Seiten liessen sich nicht zeichnen.';
export const OHNE_AUSFUEHRUNG = 'Gezeichnet, nicht ausgeführt — Verweise und Formulare bleiben Bild.';
/** Printing draws at 150 dpi; PDF units are 1/72 inch. */
export const DRUCKMASSSTAB = 150 / 72;

export function nichtGezeichnetText(fehler: unknown): string {
  return `Das PDF liess sich nicht zeichnen: ${fehler instanceof Error ? fehler.message : String(fehler)}`;
}

export function nichtGedrucktText(fehler: unknown): string {
  return `Das PDF liess sich nicht drucken: ${fehler instanceof Error ? fehler.message : String(fehler)}`;
}

/** The part of the library's page that we use. */
export interface PdfSeite {
  getViewport(p: { scale: number }): { width: number; height: number };
  render(p: { canvas: HTMLCanvasElement; viewport: unknown }): { promise: Promise<unknown>; cancel(): void };
  cleanup(): unknown;
}

export interface PdfDokument {
  numPages: number;
  getPage(n: number): Promise<PdfSeite>;
  destroy(): Promise<unknown>;
}

// The build's folder of the library's fonts and character maps, named by their content.
const PDF_DATEN: string = import.meta.env.KELVO_PDF_DATEN;

function beiUns(pfad: string): string {
  return new URL(pfad, document.baseURI).href;
}

type Bibliothek = typeof import('pdfjs-dist');
let bibliothek: Promise<Bibliothek> | null = null;

function bibliothekLaden(): Promise<Bibliothek> {
  bibliothek ??= import('pdfjs-dist').then(
    (pdfjs) => {
      if (!pdfjs.GlobalWorkerOptions.workerSrc) pdfjs.GlobalWorkerOptions.workerSrc = arbeiterAdresse;
      return pdfjs;
    },
    (e: unknown) => {
      bibliothek = null;
      throw e;
    },
  );
  return bibliothek;
}

type Arbeiter = InstanceType<Bibliothek['PDFWorker']>;

/** How long a fresh worker waits for the next PDF before it is ended. */
export const BEREITSCHAFT_MS = 60_000;

function frischerArbeiter(): Promise<Arbeiter | undefined> {
  return bibliothekLaden().then(
    (pdfjs) => new pdfjs.PDFWorker(),
    () => undefined,
  );
}

// One fresh worker, never given a document, stands ready after a PDF closes: starting one means
// compiling and running the library's 1 MB worker script (some 100 ms), which the next opening
// then skips. Every document still gets a worker of its own, ended with it.
interface Bereit {
  arbeiter: Promise<Arbeiter | undefined>;
  uhr: ReturnType<typeof setTimeout> | undefined;
}
let bereit: Bereit | null = null;

function bereitNehmen(): Promise<Arbeiter | undefined> | null {
  if (!bereit) return null;
  clearTimeout(bereit.uhr);
  const { arbeiter } = bereit;
  bereit = null;
  return arbeiter;
}

function bereitHalten(arbeiter: Promise<Arbeiter | undefined>, dauer = BEREITSCHAFT_MS): void {
  const beenden = () => void arbeiter.then((a) => a?.destroy());
  if (bereit) return beenden();
  const eintrag: Bereit = { arbeiter, uhr: undefined };
  if (Number.isFinite(dauer)) {
    eintrag.uhr = setTimeout(() => {
      if (bereit === eintrag) bereit = null;
      beenden();
    }, dauer);
  }
  bereit = eintrag;
}

// Whether a PDF was opened (or the start's worker asked for) since the window started.
let angefordert = false;

/**
 * Once the main window is idle after its start: loads the library and starts the one worker
 * that stands ready, so that the first PDF pays for neither (some 100 ms of compiling and
 * running). That worker waits until a PDF takes it, at the cost of an idle worker's memory;
 * the ones standing ready after a PDF closes go after `BEREITSCHAFT_MS` as before. Answers the
 * cancellation.
 */
export function pdfVorwaermen(): () => void {
  if (typeof Worker === 'undefined' || angefordert) return () => undefined;
  const los = () => {
    if (angefordert) return;
    angefordert = true;
    if (!bereit) bereitHalten(frischerArbeiter(), Infinity);
  };
  if (typeof requestIdleCallback === 'function') {
    const r = requestIdleCallback(los);
    return () => cancelIdleCallback(r);
  }
  const uhr = setTimeout(los, 0);
  return () => clearTimeout(uhr);
}

/**
 * A worker started while a PDF's bytes are still on their way (or the one standing ready), so
 * that it is ready when they come. The first `pdfOeffnen` given it takes it and ends it with its
 * document; untaken, `beenden` leaves it ready for the next PDF.
 */
export interface PdfVorarbeiter {
  nehmen(): Promise<Arbeiter | undefined> | null;
  beenden(): void;
}

/** Null where pages have no workers (the tests' document). */
export function pdfVorarbeiterStarten(): PdfVorarbeiter | null {
  if (typeof Worker === 'undefined') return null;
  angefordert = true;
  let arbeiter: Promise<Arbeiter | undefined> | null = bereitNehmen() ?? frischerArbeiter();
  return {
    nehmen: () => {
      const a = arbeiter;
      arbeiter = null;
      return a;
    },
    beenden: () => {
      if (arbeiter) bereitHalten(arbeiter);
      arbeiter = null;
    },
  };
}

/** Opens a PDF from its bytes; the bytes are handed to the worker and unusable afterwards. */
export async function pdfOeffnen(daten: Uint8Array, vorarbeiter?: PdfVorarbeiter | null): Promise<PdfDokument> {
  angefordert = true;
  const genommen = vorarbeiter?.nehmen() ?? bereitNehmen();
  const pdfjs = await bibliothekLaden();
  const worker = (await genommen) ?? undefined;
  // No scripting is loaded at all, so a document's actions never run; forms and links are
  // drawn as their appearance only.
  const aufgabe = pdfjs.getDocument({
    data: daten,
    worker,
    useSystemFonts: false,
    standardFontDataUrl: beiUns(`${PDF_DATEN}/standard_fonts/`),
    cMapUrl: beiUns(`${PDF_DATEN}/cmaps/`),
    cMapPacked: true,
    enableXfa: false,
  });
  // The loading task releases the document and the worker's part; a worker given to it stays
  // until it is ended here.
  const schliessen = async () => {
    try {
      await aufgabe.destroy();
    } finally {
      worker?.destroy();
      if (worker && !bereit) bereitHalten(frischerArbeiter());
    }
  };
  let dok;
  try {
    dok = await aufgabe.promise;
  } catch (e) {
    void schliessen();
    throw e;
  }
  return {
    numPages: dok.numPages,
    getPage: (n) => dok.getPage(n) as unknown as Promise<PdfSeite>,
    destroy: schliessen,
  };
}

export interface DruckOptionen {
  /** The printed pages' class. */
  klasse: string;
  titel: string;
  zeilen: string[];
  /** Where the canvases come from; a test counts them here. */
  leinwand?: () => HTMLCanvasElement;
}

function alsBlob(c: HTMLCanvasElement): Promise<Blob> {
  return new Promise((fertig, fehlt) =>
    c.toBlob((b) => (b ? fertig(b) : fehlt(new Error(KEIN_ZEICHENKONTEXT))), 'image/png'));
}

// The page policy takes pictures from data: addresses only, not from blob: ones.
function alsAdresse(b: Blob): Promise<string> {
  return new Promise((fertig, fehlt) => {
    const leser = new FileReader();
    leser.onload = () => fertig(String(leser.result));
    leser.onerror = () => fehlt(leser.error ?? new Error(KEIN_ZEICHENKONTEXT));
    leser.readAsDataURL(b);
  });
}

/**
 * Prints every page at 150 dpi. Each page is drawn on one canvas, turned into a picture and the
 * canvas emptied before the next one: a canvas of an A4 page holds some 8.7 MB, so keeping all
 * of them would take gigabytes for a long document. Answers null or the failure text.
 */
export async function pdfDrucken(dok: PdfDokument | null, o: DruckOptionen): Promise<string | null> {
  if (!dok) return NICHT_BEREIT;
  const neu = o.leinwand ?? (() => document.createElement('canvas'));
  const bilder: HTMLImageElement[] = [];
  try {
    for (let n = 1; n <= dok.numPages; n++) {
      const seite = await dok.getPage(n);
      const ansicht = seite.getViewport({ scale: DRUCKMASSSTAB });
      const c = neu();
      try {
        c.width = Math.max(1, Math.floor(ansicht.width));
        c.height = Math.max(1, Math.floor(ansicht.height));
        if (!c.getContext('2d')) return KEIN_ZEICHENKONTEXT;
        await seite.render({ canvas: c, viewport: ansicht }).promise;
        const adresse = await alsAdresse(await alsBlob(c));
        const bild = document.createElement('img');
        bild.className = o.klasse;
        bild.alt = '';
        bild.src = adresse;
        // Decoded before the sheet prints, so no page goes out blank.
        if (typeof bild.decode === 'function') await bild.decode().catch(() => undefined);
        bilder.push(bild);
      } finally {
        // Emptying the canvas gives its pixels back at once, not at the next collection.
        c.width = 0;
        c.height = 0;
        seite.cleanup();
      }
    }
  } catch (e) {
    return nichtGedrucktText(e);
  }
  // The sheet and with it the pictures go after printing.
  return drucken(o.titel, o.zeilen, { knoten: bilder });
}

/** The first page drawn to fit a square of the given edge, as a PNG data address. */
export async function erstesSeitenbild(daten: Uint8Array, kante: number): Promise<string> {
  const dok = await pdfOeffnen(daten);
  try {
    const seite = await dok.getPage(1);
    const roh = seite.getViewport({ scale: 1 });
    const massstab = Math.min(kante / roh.width, kante / roh.height);
    const ansicht = seite.getViewport({ scale: massstab });
    const c = document.createElement('canvas');
    c.width = Math.max(1, Math.floor(ansicht.width));
    c.height = Math.max(1, Math.floor(ansicht.height));
    await seite.render({ canvas: c, viewport: ansicht }).promise;
    const adresse = c.toDataURL('image/png');
    c.width = 0;
    c.height = 0;
    return adresse;
  } finally {
    void dok.destroy();
  }
}
