// HTML that is stored, inserted or printed: cleaned by DOMPurify with our
// allow-lists, then every style attribute reduced to harmless properties.
import DOMPurify from 'dompurify';

const TAGS = ['p', 'div', 'span', 'br', 'a', 'img', 'b', 'strong', 'i', 'em', 'u', 's', 'strike', 'font', 'hr', 'table', 'thead',
  'tbody', 'tfoot', 'tr', 'td', 'th', 'ul', 'ol', 'li', 'blockquote', 'pre', 'code', 'h1', 'h2', 'h3', 'h4', 'sub', 'sup'];
const ATTRIBUTE = ['href', 'src', 'alt', 'title', 'width', 'height', 'align', 'valign', 'border', 'cellpadding', 'cellspacing',
  'colspan', 'rowspan', 'bgcolor', 'color', 'face', 'size', 'style', 'data-kp-zitat', 'data-kel-mail-disclosure',
  'data-kel-mail-signature'];
const BILD_DATEN = /^data:image\/(png|jpeg|gif|webp|bmp);base64,[a-z0-9+/=\s]*$/i;
const URL_ERLAUBT = /^(?:(?:https?|mailto|tel|cid):|data:image\/(?:png|jpeg|gif|webp|bmp);base64,)/i;

const STILE = new Set(['color', 'background-color', 'font-family', 'font-size', 'font-weight', 'font-style', 'text-decoration',
  'text-align', 'vertical-align', 'line-height', 'border', 'border-top', 'border-right', 'border-bottom', 'border-left',
  'border-collapse', 'border-spacing', 'padding', 'padding-top', 'padding-right', 'padding-bottom', 'padding-left', 'margin',
  'margin-top', 'margin-right', 'margin-bottom', 'margin-left', 'width', 'height', 'max-width', 'max-height', 'white-space']);
const GEFAEHRLICH = /(url|expression)\s*\(|\\|@|\/\*/i;
const NEGATIV = /^(margin|width|height)/;

// The declarations of a style and how many of them it held.
function stilPruefen(stil: string): { rein: string; verworfen: boolean } {
  const aus: string[] = [];
  let gesamt = 0;
  for (const teil of stil.split(';')) {
    const doppelpunkt = teil.indexOf(':');
    if (doppelpunkt < 0) continue;
    const name = teil.slice(0, doppelpunkt).trim().toLowerCase();
    const wert = teil.slice(doppelpunkt + 1).trim();
    if (name || wert) gesamt += 1;
    if (!STILE.has(name) || !wert || GEFAEHRLICH.test(wert)) continue;
    if (NEGATIV.test(name) && /-\d/.test(wert)) continue;
    aus.push(`${name}: ${wert}`);
  }
  return { rein: aus.join('; '), verworfen: aus.length < gesamt };
}

/** A style attribute reduced to the allowed properties; empty when nothing stays. */
export function stilBereinigen(stil: string): string {
  return stilPruefen(stil).rein;
}

// Set by the hook when it dropped a style property or an image's address.
let verworfen = false;
let eingerichtet = false;
function einrichten() {
  if (eingerichtet) return;
  eingerichtet = true;
  DOMPurify.addHook('afterSanitizeAttributes', (knoten) => {
    if (!(knoten instanceof Element)) return;
    const stil = knoten.getAttribute('style');
    if (stil !== null) {
      const r = stilPruefen(stil);
      if (r.verworfen) verworfen = true;
      if (r.rein) knoten.setAttribute('style', r.rein);
      else knoten.removeAttribute('style');
    }
    if (knoten.tagName === 'IMG') {
      const src = knoten.getAttribute('src');
      if (src && /^data:/i.test(src.trim()) && !bildDatenErlaubt(src)) {
        knoten.removeAttribute('src');
        verworfen = true;
      }
    }
  });
}

export function htmlBereinigen(html: string): string {
  einrichten();
  return DOMPurify.sanitize(html, {
    ALLOWED_TAGS: TAGS,
    ALLOWED_ATTR: ATTRIBUTE,
    ALLOW_DATA_ATTR: false,
    ALLOW_ARIA_ATTR: false,
    ALLOWED_URI_REGEXP: URL_ERLAUBT,
  });
}

/** Whether an embedded image's address survives the cleaning. */
export function bildDatenErlaubt(src: string): boolean {
  return BILD_DATEN.test(src.trim());
}

/** The cleaned HTML and whether the cleaning took anything away (not only rewrote it). */
export function htmlBereinigenMitBericht(html: string): { html: string; veraendert: boolean } {
  verworfen = false;
  const rein = htmlBereinigen(html);
  // DOMPurify lists the body it parses into as removed; that is no loss.
  const weg = DOMPurify.removed.filter((r) => !('element' in r && /^(BODY|HTML|HEAD)$/.test(r.element.nodeName)));
  return { html: rein, veraendert: verworfen || weg.length > 0 };
}
