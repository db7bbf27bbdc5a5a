// The signature list's rules: names, defaults, fixed image sizes before
// saving, and the cleaning of a signature imported from an HTML file.
import { htmlBereinigenMitBericht } from '../komponenten/html';
import type { Signatur } from '../mail/verfassen';

export type { Signatur };

export const GROSSE_SIGNATUR = 250_000;
export const HOECHSTENS_MELDUNGEN = 8;

/** A name for a builder signature that no signature of the list carries yet. */
export function freierName(liste: readonly Signatur[], vorlage: string, jetzt: number = Date.now()): string {
  const namen = new Set(liste.map((s) => s.name.trim()));
  if (!namen.has(vorlage)) return vorlage;
  for (let n = 2; n <= 98; n++) if (!namen.has(`${vorlage} ${n}`)) return `${vorlage} ${n}`;
  return `${vorlage} ${jetzt}`;
}

/** The refusal of a list that cannot be saved, or null. */
export function namenPruefen(liste: readonly Signatur[]): string | null {
  const namen = liste.map((s) => s.name.trim());
  if (namen.some((n) => n === '')) return 'Jede Signatur braucht einen Namen.';
  if (new Set(namen).size !== namen.length) return 'Zwei Signaturen tragen denselben Namen — so weiss das Verfassen nicht, welche gemeint ist.';
  return null;
}

/** Switches one default on for one signature and off for every other. */
export function standardSetzen(liste: readonly Signatur[], index: number, feld: 'standard' | 'standardAntwort', an: boolean): Signatur[] {
  return liste.map((s, i) => (i === index ? { ...s, [feld]: an } : an ? { ...s, [feld]: false } : s));
}

// ---- fixed image sizes -----------------------------------------------------

/** A pixel length from an attribute or a style value: rounded and above 0, else null. */
export function laengeLesen(wert: string | null | undefined): number | null {
  if (wert == null) return null;
  const m = /^\s*(\d+(?:\.\d*)?|\.\d+)\s*(?:px)?\s*$/i.exec(wert);
  if (!m) return null;
  const z = Math.round(Number(m[1]));
  return z > 0 ? z : null;
}

export type Bildmesser = (src: string) => Promise<{ breite: number; hoehe: number } | null>;

function braucht(img: HTMLImageElement): boolean {
  const breiteAttr = laengeLesen(img.getAttribute('width'));
  const hoeheAttr = laengeLesen(img.getAttribute('height'));
  if (breiteAttr && hoeheAttr) return false;
  return !!(breiteAttr ?? hoeheAttr ?? laengeLesen(img.style.width) ?? laengeLesen(img.style.height));
}

/** Whether an image of the HTML lacks a fixed size that can be given to it. */
export function bildOhneMass(html: string): boolean {
  if (!/<img/i.test(html)) return false;
  const doc = new DOMParser().parseFromString(html, 'text/html');
  return [...doc.body.querySelectorAll('img')].some(braucht);
}

/** Loads an image to learn its natural size; null after 4,000 ms or on failure. */
export const bildMessen: Bildmesser = (src) =>
  new Promise((fertig) => {
    const bild = new Image();
    const uhr = window.setTimeout(() => fertig(null), 4_000);
    bild.onload = () => {
      window.clearTimeout(uhr);
      fertig(bild.naturalWidth > 0 && bild.naturalHeight > 0 ? { breite: bild.naturalWidth, hoehe: bild.naturalHeight } : null);
    };
    bild.onerror = () => {
      window.clearTimeout(uhr);
      fertig(null);
    };
    bild.src = src;
  });

export interface Massergebnis {
  html: string;
  fixiert: number;
  unmessbar: number;
}

/** Gives every image that has one known dimension both as attributes and as style pixels. */
export async function bildMasseFixen(html: string, messen: Bildmesser = bildMessen): Promise<Massergebnis> {
  if (!/<img/i.test(html)) return { html, fixiert: 0, unmessbar: 0 };
  const doc = new DOMParser().parseFromString(html, 'text/html');
  let fixiert = 0;
  let unmessbar = 0;
  for (const img of doc.body.querySelectorAll('img')) {
    if (!braucht(img)) continue;
    let breite = laengeLesen(img.getAttribute('width')) ?? laengeLesen(img.style.width);
    let hoehe = laengeLesen(img.getAttribute('height')) ?? laengeLesen(img.style.height);
    if (!breite || !hoehe) {
      const natur = await messen(img.getAttribute('src') ?? '');
      if (!natur) {
        unmessbar += 1;
        continue;
      }
      if (!breite) breite = Math.max(1, Math.round((hoehe! * natur.breite) / natur.hoehe));
      else hoehe = Math.max(1, Math.round((breite * natur.hoehe) / natur.breite));
    }
    img.setAttribute('width', String(breite));
    img.setAttribute('height', String(hoehe));
    img.style.width = `${breite}px`;
    img.style.height = `${hoehe}px`;
    fixiert += 1;
  }
  return { html: fixiert ? doc.body.innerHTML : html, fixiert, unmessbar };
}

/** The notice after a save and the line about images that could not be measured. */
export function speicherMeldung(fixiert: number, unmessbar: number): { notiz: string; fehler: string } {
  const notiz = fixiert === 0
    ? 'Gespeichert.'
    : `Gespeichert. ${fixiert === 1 ? 'Ein Bild hat' : `${fixiert} Bilder haben`} feste Masse bekommen — ohne die zeigt Outlook sie in Originalgrösse.`;
  const fehler = unmessbar === 0
    ? ''
    : `${unmessbar === 1 ? 'Ein Bild liess' : `${unmessbar} Bilder liessen`} sich nicht messen und ${unmessbar === 1 ? 'bleibt' : 'bleiben'} ohne feste Masse. In Outlook ${unmessbar === 1 ? 'erscheint es' : 'erscheinen sie'} dann in Originalgrösse.`;
  return { notiz, fehler };
}

// ---- import ----------------------------------------------------------------

const WEG = 'script, iframe, object, embed, link, meta, base, form, input, button, select, textarea, title, noscript';

export interface Importergebnis {
  html: string;
  meldungen: string[];
  groesse: number;
}

export function utf8Laenge(text: string): number {
  return new TextEncoder().encode(text).length;
}

function eigenschaftenUebertragen(ziel: CSSStyleDeclaration, quelle: CSSStyleDeclaration) {
  for (let i = 0; i < quelle.length; i++) {
    const name = quelle[i];
    ziel.setProperty(name, quelle.getPropertyValue(name), quelle.getPropertyPriority(name));
  }
}

// The body's elements by class, id and tag, so that a rule tests only the
// elements its rightmost compound can match instead of the whole body (a
// long signature holds thousands of elements and hundreds of rules).
export class Elementindex {
  private klassen = new Map<string, Element[]>();
  private ids = new Map<string, Element[]>();
  private tags = new Map<string, Element[]>();
  // Quirks mode compares classes and ids without case.
  private readonly klein: boolean;

  constructor(doc: Document) {
    this.klein = doc.compatMode === 'BackCompat';
    const dazu = (karte: Map<string, Element[]>, schluessel: string, el: Element) => {
      const l = karte.get(schluessel);
      if (l) l.push(el);
      else karte.set(schluessel, [el]);
    };
    for (const el of doc.body.querySelectorAll('*')) {
      dazu(this.tags, el.localName, el);
      if (el.id) dazu(this.ids, this.form(el.id), el);
      for (const k of new Set(el.classList)) dazu(this.klassen, this.form(k), el);
    }
  }

  private form(name: string): string {
    return this.klein ? name.toLowerCase() : name;
  }

  /** The elements one complex selector may match, or null when the whole body must be asked. */
  kandidaten(selektor: string): Element[] | null {
    // Escapes, namespaces and names beyond ASCII go the slow, sure way.
    if (/[\\|]|[^\x00-\x7f]/.test(selektor)) return null;
    // Brackets, parentheses and strings hold no compound of their own.
    const flach = selektor.replace(/"[^"]*"|'[^']*'/g, '""').replace(/\[[^\]]*\]/g, '[]');
    let ohneKlammern = flach;
    for (let vorher = ''; vorher !== ohneKlammern;) {
      vorher = ohneKlammern;
      ohneKlammern = ohneKlammern.replace(/\([^()]*\)/g, '');
    }
    const letzte = ohneKlammern.trim().split(/\s*[>+~]\s*|\s+/).at(-1) ?? '';
    const id = /#(-?[_a-zA-Z][\w-]*)/.exec(letzte);
    if (id) return this.ids.get(this.form(id[1])) ?? [];
    const klasse = /\.(-?[_a-zA-Z][\w-]*)/.exec(letzte);
    if (klasse) return this.klassen.get(this.form(klasse[1])) ?? [];
    const tag = /^([a-zA-Z][\w-]*)/.exec(letzte);
    if (tag) return this.tags.get(tag[1].toLowerCase()) ?? [];
    return null;
  }
}

// The complex selectors of a selector list (commas inside parentheses,
// brackets and strings belong to their selector).
function selektorenTeilen(liste: string): string[] {
  const teile: string[] = [];
  let tiefe = 0;
  let zeichenkette = '';
  let anfang = 0;
  for (let i = 0; i < liste.length; i++) {
    const c = liste[i];
    if (zeichenkette) {
      if (c === '\\') i += 1;
      else if (c === zeichenkette) zeichenkette = '';
    } else if (c === '"' || c === "'") zeichenkette = c;
    else if (c === '(' || c === '[') tiefe += 1;
    else if (c === ')' || c === ']') tiefe -= 1;
    else if (c === ',' && tiefe === 0) {
      teile.push(liste.slice(anfang, i).trim());
      anfang = i + 1;
    }
  }
  teile.push(liste.slice(anfang).trim());
  return teile;
}

export function treffer(doc: Document, index: Elementindex, liste: string): Element[] {
  const aus = new Set<Element>();
  for (const selektor of selektorenTeilen(liste)) {
    const kandidaten = index.kandidaten(selektor);
    if (kandidaten === null) doc.body.querySelectorAll(selektor).forEach((el) => aus.add(el));
    else for (const el of kandidaten) if (el.matches(selektor)) aus.add(el);
  }
  return [...aus];
}

function stileEinbetten(doc: Document, meldungen: string[]) {
  const bloecke = [...doc.querySelectorAll('style')];
  if (!bloecke.length) return;
  if (typeof CSSStyleSheet !== 'function' || typeof CSSStyleSheet.prototype.replaceSync !== 'function') {
    meldungen.push('Die Stilregeln konnten nicht gelesen werden — die Signatur trägt nur, was direkt am Element stand.');
    return;
  }
  const index = new Elementindex(doc);
  for (const block of bloecke) {
    const blatt = new CSSStyleSheet();
    try {
      blatt.replaceSync(block.textContent ?? '');
    } catch (e) {
      meldungen.push(`Ein <style>-Block liess sich nicht lesen: ${e instanceof Error ? e.message : String(e)}`);
      continue;
    }
    for (const regel of blatt.cssRules) {
      if (!(regel instanceof CSSStyleRule)) {
        meldungen.push(`\`${regel.cssText.split('{')[0].trim()}\` lässt sich nicht ans Element schreiben und wurde weggelassen.`);
        continue;
      }
      let elemente: Element[];
      try {
        elemente = treffer(doc, index, regel.selectorText);
      } catch {
        meldungen.push(`\`${regel.selectorText}\` liess sich nicht lesen — weggelassen.`);
        continue;
      }
      for (const el of elemente) if (el instanceof HTMLElement) eigenschaftenUebertragen(el.style, regel.style);
    }
  }
}

const KURZ = (t: string) => (t.length > 60 ? `${t.slice(0, 57)}…` : t);

function dateiname(verweis: string): string {
  const ohne = verweis.split(/[?#]/)[0];
  const name = ohne.slice(Math.max(ohne.lastIndexOf('/'), ohne.lastIndexOf('\\')) + 1);
  try {
    return decodeURIComponent(name).toLowerCase();
  } catch {
    return name.toLowerCase();
  }
}

// What an image reference becomes: kept, reported, or the chosen file.
function bildverweis(roh: string, bilder: ReadonlyMap<string, string>, meldungen: string[]): string | null {
  let t = roh.trim();
  if (/^(["']).*\1$/s.test(t) && t.length >= 2) t = t.slice(1, -1);
  if (t === '' || /^(data|cid):/i.test(t)) return null;
  if (/^(https?|mailto):/i.test(t)) {
    meldungen.push(`\`${KURZ(t)}\` liegt im Netz — viele Mailprogramme laden solche Bilder nicht und zeigen einen leeren Rahmen.`);
    return null;
  }
  const name = dateiname(t);
  const daten = bilder.get(name);
  if (daten) return daten;
  meldungen.push(`\`${name}\` wurde nicht mitgewählt — das Bild fehlt in der Signatur.`);
  return null;
}

/**
 * Cleans an imported HTML file for mail: style blocks written onto the
 * elements (their own styles winning), active and foreign parts removed,
 * local image references replaced by the chosen files, the sanitiser last.
 */
export function importBereinigen(text: string, bilder: ReadonlyMap<string, string>): Importergebnis {
  const doc = new DOMParser().parseFromString(text, 'text/html');
  const eigene = new Map<HTMLElement, string>();
  for (const el of doc.body.querySelectorAll<HTMLElement>('[style]')) eigene.set(el, el.getAttribute('style') ?? '');

  const stil: string[] = [];
  stileEinbetten(doc, stil);
  const vorlage = doc.createElement('div');
  for (const [el, alt] of eigene) {
    vorlage.setAttribute('style', alt);
    eigenschaftenUebertragen(el.style, vorlage.style);
  }

  const verweise: string[] = [];
  const entfernt: string[] = [];
  for (const el of doc.querySelectorAll(WEG)) {
    if (el.tagName === 'LINK' && /(^|\s)stylesheet(\s|$)/i.test(el.getAttribute('rel') ?? '') && !verweise.length) {
      verweise.push('Eine ausgelagerte Stilvorlage (<link rel="stylesheet">) wurde nicht geladen — was daraus kam, fehlt.');
    }
    el.remove();
  }
  for (const el of doc.querySelectorAll('style')) el.remove();
  for (const el of doc.querySelectorAll('*')) {
    for (const attr of [...el.attributes]) {
      const name = attr.name.toLowerCase();
      if (name.startsWith('on')) {
        el.removeAttribute(attr.name);
        entfernt.push(`\`${name}\` an einem <${el.tagName.toLowerCase()}> wurde entfernt — Mails führen nichts aus.`);
      } else if ((name === 'href' || name === 'src') && /^\s*javascript:/i.test(attr.value)) {
        el.removeAttribute(attr.name);
        entfernt.push('Ein `javascript:`-Verweis wurde entfernt.');
      } else if (name === 'class' || name === 'id') {
        el.removeAttribute(attr.name);
      }
    }
  }
  const kommentare = doc.createTreeWalker(doc, NodeFilter.SHOW_COMMENT);
  const weg: Node[] = [];
  while (kommentare.nextNode()) weg.push(kommentare.currentNode);
  weg.forEach((k) => k.parentNode?.removeChild(k));

  const bildmeldungen: string[] = [];
  for (const el of doc.body.querySelectorAll('*')) {
    if (el.tagName === 'IMG' && el.hasAttribute('src')) {
      const neu = bildverweis(el.getAttribute('src') ?? '', bilder, bildmeldungen);
      if (neu !== null) el.setAttribute('src', neu);
    }
    const s = el.getAttribute('style');
    if (s && /url\(/i.test(s)) {
      el.setAttribute('style', s.replace(/url\(([^)]*)\)/gi, (ganz, innen: string) => {
        const neu = bildverweis(innen, bilder, bildmeldungen);
        return neu === null ? ganz : `url("${neu}")`;
      }));
    }
  }

  const { html, veraendert } = htmlBereinigenMitBericht(doc.body.innerHTML.trim());
  const meldungen = [...stil, ...verweise, ...entfernt, ...bildmeldungen];
  if (veraendert) meldungen.push('Nicht unterstütztes oder unsicheres HTML wurde aus der Signatur entfernt.');
  return { html, meldungen, groesse: utf8Laenge(html) };
}

/** The message box's size line. */
export function groessenText(bytes: number): { text: string; zuGross: boolean } {
  const kb = Math.max(1, Math.round(bytes / 1024));
  const zuGross = bytes > GROSSE_SIGNATUR;
  return { text: `${kb} KB${zuGross ? ' — das geht mit jeder Mail hinaus. Meist ist ein Bild zu gross.' : ''}`, zuGross };
}
