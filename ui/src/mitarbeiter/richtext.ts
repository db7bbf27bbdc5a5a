// The Markdown subset of the co-worker's answers, read into a tree that the
// view renders: headings, lists, quotes and paragraphs, with code, bold,
// italic and links inline. Nothing in it is ever HTML. Nesting stops at
// five levels, and every scan is linear, so a hostile answer costs no more
// than its length.

export const HOECHSTE_TIEFE = 5;

export type Inline =
  | { art: 'text'; text: string }
  | { art: 'code'; text: string }
  | { art: 'fett' | 'kursiv'; inhalt: Inline[] }
  | { art: 'link'; text: string; ziel: string; host: string };

export type Block =
  | { art: 'ueberschrift'; stufe: number; inhalt: Inline[] }
  | { art: 'absatz'; inhalt: Inline[] }
  | { art: 'liste'; nummeriert: boolean; start: number; punkte: Block[][] }
  | { art: 'zitat'; bloecke: Block[] };

/** A link target that may be shown as a link: http(s) without user name or password. */
export function sicheresZiel(ziel: string): URL | null {
  try {
    const u = new URL(ziel.trim());
    if (u.protocol !== 'http:' && u.protocol !== 'https:') return null;
    if (u.username || u.password || !u.hostname) return null;
    return u;
  } catch {
    return null;
  }
}

export function hostOhneWww(u: URL): string {
  return u.hostname.replace(/^www\./i, '');
}

// ---------------------------------------------------------------- inline

/**
 * Inline marks, left to right. A search for a closing mark that fails is
 * remembered up to the line's end, so a line of ten thousand openers is
 * read once.
 */
export function inlineLesen(text: string, links = true, tiefe = 0): Inline[] {
  const aus: Inline[] = [];
  let klar = '';
  const klarAbgeben = () => {
    if (klar) aus.push({ art: 'text', text: klar });
    klar = '';
  };
  // Position up to which a closing mark of a kind is known to be missing.
  const fehltBis = new Map<string, number>();
  const zeilenende = (ab: number) => {
    const n = text.indexOf('\n', ab);
    return n < 0 ? text.length : n;
  };
  const schliesser = (marke: string, ab: number): number => {
    if ((fehltBis.get(marke) ?? -1) >= ab) return -1;
    const ende = zeilenende(ab);
    const n = text.indexOf(marke, ab);
    if (n < 0 || n >= ende) {
      fehltBis.set(marke, ende);
      return -1;
    }
    return n;
  };
  let i = 0;
  while (i < text.length) {
    const c = text[i];
    if (c === '`') {
      const e = schliesser('`', i + 1);
      if (e > i + 1) {
        klarAbgeben();
        aus.push({ art: 'code', text: text.slice(i + 1, e) });
        i = e + 1;
        continue;
      }
    } else if (c === '*' && text[i + 1] === '*' && tiefe < HOECHSTE_TIEFE) {
      const e = schliesser('**', i + 2);
      if (e > i + 2) {
        klarAbgeben();
        aus.push({ art: 'fett', inhalt: inlineLesen(text.slice(i + 2, e), links, tiefe + 1) });
        i = e + 2;
        continue;
      }
    } else if (c === '*' && tiefe < HOECHSTE_TIEFE) {
      const e = schliesser('*', i + 1);
      if (e > i + 1) {
        klarAbgeben();
        aus.push({ art: 'kursiv', inhalt: inlineLesen(text.slice(i + 1, e), links, tiefe + 1) });
        i = e + 1;
        continue;
      }
    } else if (c === '[') {
      const mitte = schliesser('](', i + 1);
      const e = mitte > 0 ? schliesser(')', mitte + 2) : -1;
      if (e > 0) {
        const linktext = text.slice(i + 1, mitte);
        const ziel = text.slice(mitte + 2, e);
        const u = links ? sicheresZiel(ziel) : null;
        klarAbgeben();
        if (u) aus.push({ art: 'link', text: linktext, ziel: u.href, host: hostOhneWww(u) });
        else if (links) aus.push({ art: 'text', text: text.slice(i, e + 1) });
        else aus.push({ art: 'text', text: linktext });
        i = e + 1;
        continue;
      }
    }
    klar += c;
    i += 1;
  }
  klarAbgeben();
  return aus;
}

// ---------------------------------------------------------------- blocks

const UEBERSCHRIFT = /^ {0,3}(#{1,6})[ \t]+(.*?)[ \t]*$/;
const PUNKT = /^( {0,3})([-+*]|\d+[.)])[ \t]+(.*)$/;
const ZITAT = /^ {0,3}>/;

/** Whether a line opens a heading, a list item or a quote. */
export function blockanfang(zeile: string): boolean {
  return UEBERSCHRIFT.test(zeile) || PUNKT.test(zeile) || ZITAT.test(zeile);
}

interface Punkt {
  einzug: number;
  nummeriert: boolean;
  nummer: number;
  text: string;
}

function punktLesen(zeile: string): Punkt | null {
  const m = PUNKT.exec(zeile);
  if (!m) return null;
  const nummeriert = /\d/.test(m[2]);
  return { einzug: m[1].length, nummeriert, nummer: nummeriert ? parseInt(m[2], 10) : 0, text: m[3] };
}

function einzugVon(zeile: string): number {
  return zeile.length - zeile.trimStart().length;
}

function leer(zeile: string): boolean {
  return zeile.trim() === '';
}

/** The blocks of a rich text; `tiefe` counts the lists and quotes around it. */
export function richtextLesen(text: string, links = true, tiefe = 0): Block[] {
  const zeilen = text.replace(/\r\n?/g, '\n').split('\n');
  return bloeckeLesen(zeilen, links, tiefe);
}

function bloeckeLesen(zeilen: string[], links: boolean, tiefe: number): Block[] {
  const aus: Block[] = [];
  const listenErlaubt = tiefe < HOECHSTE_TIEFE;
  let i = 0;
  while (i < zeilen.length) {
    const zeile = zeilen[i];
    if (leer(zeile)) {
      i += 1;
      continue;
    }
    const u = UEBERSCHRIFT.exec(zeile);
    if (u) {
      const titel = u[2].replace(/[ \t]+#+$/, '').replace(/^#+$/, '');
      aus.push({ art: 'ueberschrift', stufe: Math.min(6, u[1].length + 2), inhalt: inlineLesen(titel, links) });
      i += 1;
      continue;
    }
    const p = listenErlaubt ? punktLesen(zeile) : null;
    if (p) {
      i = listeLesen(zeilen, i, p, links, tiefe, aus);
      continue;
    }
    if (ZITAT.test(zeile) && tiefe < HOECHSTE_TIEFE) {
      const innen: string[] = [];
      while (i < zeilen.length && ZITAT.test(zeilen[i])) {
        innen.push(zeilen[i].replace(/^ {0,3}> ?/, ''));
        i += 1;
      }
      aus.push({ art: 'zitat', bloecke: bloeckeLesen(innen, links, tiefe + 1) });
      continue;
    }
    // A paragraph: every following non-blank line that starts nothing else.
    const absatz: string[] = [zeile];
    i += 1;
    while (
      i < zeilen.length &&
      !leer(zeilen[i]) &&
      !UEBERSCHRIFT.test(zeilen[i]) &&
      !(listenErlaubt && punktLesen(zeilen[i])) &&
      !(ZITAT.test(zeilen[i]) && tiefe < HOECHSTE_TIEFE)
    ) {
      absatz.push(zeilen[i]);
      i += 1;
    }
    aus.push({ art: 'absatz', inhalt: inlineLesen(absatz.join('\n'), links) });
  }
  return aus;
}

// Items of one indent and kind; an item's deeper lines belong to it.
function listeLesen(zeilen: string[], start: number, erster: Punkt, links: boolean, tiefe: number, aus: Block[]): number {
  const punkte: Block[][] = [];
  let i = start;
  let p: Punkt | null = erster;
  while (p) {
    const inhalt = [p.text];
    i += 1;
    while (i < zeilen.length && !leer(zeilen[i]) && einzugVon(zeilen[i]) > p.einzug) {
      const weg = Math.min(einzugVon(zeilen[i]), p.einzug + 2);
      inhalt.push(zeilen[i].slice(weg));
      i += 1;
    }
    punkte.push(bloeckeLesen(inhalt, links, tiefe + 1));
    // The next item of this list, past blank lines only when one follows.
    let j = i;
    while (j < zeilen.length && leer(zeilen[j])) j += 1;
    const naechster = j < zeilen.length ? punktLesen(zeilen[j]) : null;
    if (naechster && naechster.einzug === erster.einzug && naechster.nummeriert === erster.nummeriert) {
      i = j;
      p = naechster;
    } else {
      p = null;
    }
  }
  aus.push({ art: 'liste', nummeriert: erster.nummeriert, start: erster.nummer, punkte });
  return i;
}
