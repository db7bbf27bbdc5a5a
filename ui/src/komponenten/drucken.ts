// Printing: a print sheet at the end of the page that the stylesheet shows
// only when printing, or a header put into a message frame's document.
import { htmlBereinigen } from './html';

export const KANN_NICHT_DRUCKEN = 'Dieses Fenster kann nicht drucken.';
export const NICHT_BEREIT = 'Der Nachrichtentext steht noch nicht bereit.';
const SPAETESTENS_MS = 60_000;

export type Druckinhalt = { knoten: Node[] } | { html: string } | { text: string };

function kopf(doc: Document, titel: string, zeilen: string[]): HTMLElement {
  const k = doc.createElement('div');
  k.className = 'kp-druckkopf';
  const t = doc.createElement('div');
  t.className = 'kp-drucktitel';
  t.textContent = titel;
  k.append(t);
  for (const z of zeilen) {
    const d = doc.createElement('div');
    d.className = 'kp-druckzeile';
    d.textContent = z;
    k.append(d);
  }
  return k;
}

/** Prints title, header lines and content; resolves with null or the failure text. */
export function drucken(titel: string, zeilen: string[], inhalt: Druckinhalt, fenster: Window = window): string | null {
  if (typeof fenster.print !== 'function') return KANN_NICHT_DRUCKEN;
  const doc = fenster.document;
  const bogen = doc.createElement('div');
  bogen.setAttribute('data-druckbogen', '');
  try {
    bogen.append(kopf(doc, titel, zeilen));
    const rumpf = doc.createElement('div');
    if ('knoten' in inhalt) rumpf.append(...inhalt.knoten);
    else if ('html' in inhalt) rumpf.innerHTML = htmlBereinigen(inhalt.html);
    else {
      const pre = doc.createElement('pre');
      pre.textContent = inhalt.text;
      rumpf.append(pre);
    }
    bogen.append(rumpf);
    doc.body.append(bogen);
    let uhr = 0;
    const weg = () => {
      fenster.clearTimeout(uhr);
      fenster.removeEventListener('afterprint', weg);
      bogen.remove();
    };
    fenster.addEventListener('afterprint', weg);
    uhr = fenster.setTimeout(weg, SPAETESTENS_MS);
    fenster.print();
    return null;
  } catch (e) {
    bogen.remove();
    return e instanceof Error ? e.message : String(e);
  }
}

const RAHMENSTIL =
  '@page{margin:18mm 16mm}.kp-druckkopf{border-bottom:1px solid #999;padding-bottom:8pt;margin-bottom:12pt;font:11pt/1.5 "Instrument Sans",sans-serif;color:#000}' +
  '.kp-drucktitel{font-size:15pt;font-weight:600}.kp-druckzeile{font-size:9.5pt;color:#333}@media screen{.kp-druckkopf{display:none}}';

/** Prints a message frame's own document with the same header. */
export function rahmenDrucken(rahmen: HTMLIFrameElement | null, titel: string, zeilen: string[]): string | null {
  const doc = rahmen?.contentDocument;
  const fenster = rahmen?.contentWindow;
  if (!doc || !fenster || !doc.body) return NICHT_BEREIT;
  if (typeof fenster.print !== 'function') return KANN_NICHT_DRUCKEN;
  const stil = doc.createElement('style');
  stil.textContent = RAHMENSTIL;
  const k = kopf(doc, titel, zeilen);
  doc.head.append(stil);
  doc.body.prepend(k);
  const weg = () => {
    stil.remove();
    k.remove();
  };
  try {
    fenster.print();
    return null;
  } catch (e) {
    return e instanceof Error ? e.message : String(e);
  } finally {
    weg();
  }
}
