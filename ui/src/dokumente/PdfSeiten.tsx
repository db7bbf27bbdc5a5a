// PDF pages in the viewer: white sheets drawn only when they come near the visible area, at
// most at twice the CSS pixels, with the page count and the note that nothing in them runs.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { nachDemMalen } from '../komponenten/nachDemMalen';
import { seitenText, base64Bytes } from './betrachter';
import { nichtGezeichnetText, OHNE_AUSFUEHRUNG, pdfDrucken, pdfOeffnen, type PdfDokument, type PdfVorarbeiter } from './pdf';

const RAND_PX = 28;
const A4_VERHAELTNIS = 1.414;
/** Sheets laid out with the document's first paint; the others follow after it, so many a frame. */
const ERSTE_BLAETTER = 2;
const BLAETTER_JE_BILD = 40;

export type PdfDrucker = () => Promise<string | null>;

function Blatt({ dok, n, breite, hoehe, name, wurzel, onHoehe }: {
  dok: PdfDokument; n: number; breite: number; hoehe: number | undefined; name: string;
  wurzel: HTMLElement | null; onHoehe: (n: number, h: number) => void;
}) {
  const feld = useRef<HTMLDivElement>(null);
  const leinwand = useRef<HTMLCanvasElement>(null);
  // The first page is in view when the document opens: drawn at once, not a frame later.
  const [nah, setNah] = useState(n === 1);

  useEffect(() => {
    const el = feld.current;
    if (!el || typeof IntersectionObserver === 'undefined') {
      setNah(true);
      return;
    }
    // Within two view heights of the visible area.
    const rand = `${2 * (wurzel?.clientHeight || window.innerHeight)}px 0px`;
    const b = new IntersectionObserver((e) => setNah(e.some((x) => x.isIntersecting)), { root: wurzel, rootMargin: rand });
    b.observe(el);
    return () => b.disconnect();
  }, [wurzel]);

  useEffect(() => {
    const c = leinwand.current;
    if (!nah || !c || breite <= 0) return;
    let aufgabe: { cancel(): void } | null = null;
    let gilt = true;
    void (async () => {
      try {
        const seite = await dok.getPage(n);
        if (!gilt) return;
        const roh = seite.getViewport({ scale: 1 });
        const ansicht = seite.getViewport({ scale: breite / roh.width });
        const dichte = Math.min(2, window.devicePixelRatio || 1);
        c.width = Math.floor(ansicht.width * dichte);
        c.height = Math.floor(ansicht.height * dichte);
        c.style.width = `${Math.floor(ansicht.width)}px`;
        c.style.height = `${Math.floor(ansicht.height)}px`;
        const gross = seite.getViewport({ scale: (breite / roh.width) * dichte });
        const r = seite.render({ canvas: c, viewport: gross });
        aufgabe = r;
        await r.promise;
        if (gilt) onHoehe(n, Math.floor(ansicht.height));
      } catch {
        // A page that cannot be drawn stays an empty sheet.
      }
    })();
    return () => {
      gilt = false;
      aufgabe?.cancel();
      // A page far from the view gives its pixels back.
      c.width = 0;
      c.height = 0;
    };
  }, [nah, dok, n, breite, onHoehe]);

  return (
    <div ref={feld} className="kp-pdf-blatt" style={{ width: breite, minHeight: hoehe ?? Math.round(breite * A4_VERHAELTNIS) }}>
      <canvas ref={leinwand} aria-label={`${name}, Seite ${n}`} />
    </div>
  );
}

export function PdfSeiten({ daten, name, onDrucker, vorarbeiter = null }: {
  daten: string; name: string; onDrucker: (d: PdfDrucker | null) => void; vorarbeiter?: PdfVorarbeiter | null;
}) {
  const [dok, setDok] = useState<PdfDokument | null>(null);
  const [fehler, setFehler] = useState('');
  const [breite, setBreite] = useState(0);
  const [hoehen, setHoehen] = useState<Record<number, number>>({});
  const [wurzel, setWurzel] = useState<HTMLDivElement | null>(null);

  useEffect(() => {
    let gilt = true;
    let offen: PdfDokument | null = null;
    setDok(null);
    setFehler('');
    setHoehen({});
    pdfOeffnen(base64Bytes(daten), vorarbeiter).then(
      (d) => {
        offen = d;
        if (!gilt) {
          void d.destroy();
          return;
        }
        // The worker prepares the first page while the sheets are laid out.
        d.getPage(1).catch(() => undefined);
        setDok(d);
      },
      (e) => gilt && setFehler(nichtGezeichnetText(e)),
    );
    return () => {
      gilt = false;
      if (offen) void offen.destroy();
    };
  }, [daten, vorarbeiter]);

  useEffect(() => {
    onDrucker(() => pdfDrucken(dok, { klasse: 'kp-pdf-druckseite', titel: name, zeilen: dok ? [seitenText(dok.numPages)] : [] }));
    return () => onDrucker(null);
  }, [dok, name, onDrucker]);

  // Measured before the first paint, so the first page is drawn at its final width at once.
  useLayoutEffect(() => {
    if (!wurzel) return;
    const messen = () => setBreite(Math.max(0, wurzel.clientWidth - RAND_PX));
    messen();
    if (typeof ResizeObserver === 'undefined') return;
    const b = new ResizeObserver(messen);
    b.observe(wurzel);
    return () => b.disconnect();
  }, [wurzel]);

  // Laying out 300 sheets at once would hold back the first page and then the window by a long
  // task: the others follow in batches, one after each paint.
  const [ausgelegt, setAusgelegt] = useState<{ dok: PdfDokument | null; n: number }>({ dok: null, n: 0 });
  const blaetter = dok ? Math.max(Math.min(dok.numPages, ERSTE_BLAETTER), ausgelegt.dok === dok ? ausgelegt.n : 0) : 0;
  useEffect(() => {
    if (!dok || blaetter >= dok.numPages) return;
    return nachDemMalen(() => setAusgelegt({ dok, n: Math.min(dok.numPages, blaetter + BLAETTER_JE_BILD) }));
  }, [dok, blaetter]);

  const [merken] = useState(() => (n: number, h: number) => setHoehen((alt) => (alt[n] === h ? alt : { ...alt, [n]: h })));

  return (
    <div className="kp-pdf">
      <div className="kp-pdf-leiste">
        <span>{dok ? seitenText(dok.numPages) : fehler ? '' : 'wird gelesen …'}</span>
        <span>{OHNE_AUSFUEHRUNG}</span>
      </div>
      {fehler && <div className="kp-warnung" role="alert">{fehler}</div>}
      <div ref={setWurzel} className="kp-pdf-seiten">
        {dok && Array.from({ length: blaetter }, (_, i) => (
          <Blatt key={i} dok={dok} n={i + 1} breite={breite} hoehe={hoehen[i + 1]} name={name} wurzel={wurzel} onHoehe={merken} />
        ))}
      </div>
    </div>
  );
}
