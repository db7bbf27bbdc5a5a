// The script-free message frame for received HTML: a sandbox with the same
// origin only (never scripts), growing with its content; links go through
// the link check, mailto to the view's handler, other mailto and tel links
// to `link_oeffnen`.
import { useEffect, useMemo, useRef, useState } from 'react';
import { fehlerText } from '../api/client';
import { linkOeffnen } from '../api/oeffnen';
import { useLinkpruefung } from './Linkpruefung';
import { mailtoAdresse, nachrichtVorbereiten } from './nachricht';

const VERSUCH_MS = 80;
const MINDESTHOEHE = 120;
let zaehler = 0;

export function Nachrichtenrahmen({ html, fernbilder = false, onMail }: { html: string; fernbilder?: boolean; onMail?: (adresse: string) => void }) {
  const rahmen = useRef<HTMLIFrameElement>(null);
  const [linkFehler, setLinkFehler] = useState<string | null>(null);
  const pruefung = useLinkpruefung();
  const { dokument, schluessel } = useMemo(() => {
    const schluessel = String(++zaehler);
    return { dokument: nachrichtVorbereiten(html, fernbilder, schluessel), schluessel };
  }, [html, fernbilder]);
  const handler = useRef({ pruefung, onMail });
  handler.current = { pruefung, onMail };

  useEffect(() => {
    const f = rahmen.current;
    if (!f) return;
    let weg = false;
    let uhr: number | undefined;
    let bild: number | undefined;
    const aufraeumen: (() => void)[] = [];

    const wachsen = (doc: Document) => {
      for (const el of doc.body.querySelectorAll<HTMLElement>('*')) {
        const o = doc.defaultView?.getComputedStyle(el).overflowY;
        if (o === 'auto' || o === 'scroll' || o === 'overlay') {
          el.style.setProperty('height', 'auto');
          el.style.setProperty('max-height', 'none');
          el.style.setProperty('overflow', 'visible');
        }
      }
    };
    const messen = (doc: Document) => {
      if (bild !== undefined) return;
      bild = requestAnimationFrame(() => {
        bild = undefined;
        const b = doc.body;
        const hoehe = Math.max(b.scrollHeight, Math.ceil(b.getBoundingClientRect().height)) + 2;
        f.style.height = `${Math.max(MINDESTHOEHE, hoehe)}px`;
      });
    };
    const klick = (e: MouseEvent) => {
      const a = (e.target as Element | null)?.closest?.('[data-kelvo-link-href]');
      if (!a) return;
      e.preventDefault();
      if (e.type === 'auxclick' && e.button !== 1) return;
      const ziel = a.getAttribute('data-kelvo-link-href') ?? '';
      const { pruefung: p, onMail: m } = handler.current;
      if (/^(https?:)?\/\//i.test(ziel)) p?.pruefen(ziel, a.textContent ?? '');
      else if (/^mailto:/i.test(ziel) && m && mailtoAdresse(ziel)) m(mailtoAdresse(ziel)!);
      else if (/^(mailto|tel):/i.test(ziel)) {
        setLinkFehler(null);
        linkOeffnen(ziel).catch((g) => !weg && setLinkFehler(linkFehlerText(ziel, fehlerText(g))));
      }
    };
    const anhaengen = () => {
      if (weg) return;
      const doc = f.contentDocument;
      if (!doc || doc.readyState === 'loading' || doc.documentElement.getAttribute('data-kelvo-dokument') !== schluessel) {
        uhr = window.setTimeout(anhaengen, VERSUCH_MS);
        return;
      }
      wachsen(doc);
      messen(doc);
      doc.addEventListener('click', klick);
      doc.addEventListener('auxclick', klick);
      const groesse = new ResizeObserver(() => messen(doc));
      groesse.observe(doc.body);
      groesse.observe(f);
      const inhalt = new MutationObserver(() => {
        wachsen(doc);
        messen(doc);
      });
      inhalt.observe(doc.body, { childList: true, subtree: true, attributes: true });
      const geladen = () => messen(doc);
      doc.addEventListener('load', geladen, true);
      doc.addEventListener('error', geladen, true);
      doc.fonts?.addEventListener?.('loadingdone', geladen);
      aufraeumen.push(() => {
        groesse.disconnect();
        inhalt.disconnect();
        doc.removeEventListener('click', klick);
        doc.removeEventListener('auxclick', klick);
        doc.removeEventListener('load', geladen, true);
        doc.removeEventListener('error', geladen, true);
        doc.fonts?.removeEventListener?.('loadingdone', geladen);
      });
    };
    // The frame's own load event takes its document at once, without waiting for the next look,
    // and again whenever the frame loads one anew: a document taken by neither keeps its links
    // dead, and a click on them does nothing.
    const rahmenGeladen = () => {
      window.clearTimeout(uhr);
      aufraeumen.splice(0).forEach((a) => a());
      anhaengen();
    };
    f.addEventListener('load', rahmenGeladen);
    anhaengen();
    return () => {
      weg = true;
      f.removeEventListener('load', rahmenGeladen);
      window.clearTimeout(uhr);
      if (bild !== undefined) cancelAnimationFrame(bild);
      aufraeumen.forEach((a) => a());
    };
  }, [dokument, schluessel]);

  return (
    <>
      <iframe
        ref={rahmen}
        title="Nachricht"
        sandbox="allow-same-origin"
        srcDoc={dokument}
        scrolling="no"
        style={{ width: '100%', height: 240, border: 0, background: '#fff', colorScheme: 'light', display: 'block' }}
      />
      {linkFehler && (
        <p className="fehlerzeile" role="alert">
          {linkFehler} <button type="button" className="knopf klein" onClick={() => setLinkFehler(null)}>Verstanden</button>
        </p>
      )}
    </>
  );
}

/** Why a mail or phone link of a message did not open. */
export function linkFehlerText(ziel: string, grund: string): string {
  const roh = ziel.replace(/^(mailto|tel):/i, '').split('?')[0];
  let wer = roh;
  try {
    wer = decodeURIComponent(roh);
  } catch {
    // a broken escape stays as written
  }
  const was = /^tel:/i.test(ziel) ? 'Die Nummer' : 'Die Adresse';
  return `${was} „${wer}“ liess sich nicht öffnen: ${grund}`;
}
