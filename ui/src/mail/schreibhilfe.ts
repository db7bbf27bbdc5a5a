// The writing help's rules on the compose editor's body: which text a
// rewrite works on, how its answer is checked and where it goes.
import type { Hilfe } from '../komponenten/Umschreibchips';

const ZITATE = '[data-kp-zitat], blockquote';
const HINWEIS = '[data-kel-mail-disclosure]';
const BLOCK = new Set(['DIV', 'P', 'LI', 'UL', 'OL', 'H1', 'H2', 'H3', 'H4', 'H5', 'H6', 'BLOCKQUOTE', 'TR', 'TABLE', 'PRE']);

/** The text of a node with line breaks where blocks and `<br>` end lines. */
export function knotenText(n: Node): string {
  let aus = '';
  const gehen = (k: Node) => {
    if (k.nodeType === Node.TEXT_NODE) {
      aus += k.nodeValue ?? '';
      return;
    }
    if (k.nodeName === 'BR') {
      aus += '\n';
      return;
    }
    const block = BLOCK.has(k.nodeName);
    if (block && aus !== '' && !aus.endsWith('\n')) aus += '\n';
    k.childNodes.forEach(gehen);
    if (block && aus !== '' && !aus.endsWith('\n')) aus += '\n';
  };
  gehen(n);
  return aus;
}

/** Non-breaking spaces become spaces, three or more line breaks two, trimmed. */
export function hilfeText(t: string): string {
  return t.replace(/\u00a0/g, ' ').replace(/\r\n?/g, '\n').replace(/\n{3,}/g, '\n\n').trim();
}

/** The body's direct children before the one holding the first quote. */
function vorZitat(feld: HTMLElement): { knoten: ChildNode[]; zitatFolgt: boolean } {
  const knoten: ChildNode[] = [];
  for (const k of [...feld.childNodes]) {
    if (k instanceof Element && (k.matches(ZITATE) || k.querySelector(ZITATE))) return { knoten, zitatFolgt: true };
    knoten.push(k);
  }
  return { knoten, zitatFolgt: false };
}

/** The own text: what stands before the quote, without disclosure blocks. */
export function eigenerText(feld: HTMLElement): string {
  const f = feld.ownerDocument.createElement('div');
  for (const k of vorZitat(feld).knoten) f.appendChild(k.cloneNode(true));
  f.querySelectorAll(HINWEIS).forEach((e) => e.remove());
  return hilfeText(knotenText(f));
}

const imZitat = (n: Node) => !!(n instanceof Element ? n : n.parentElement)?.closest(ZITATE);

/** Whether a selection lies inside the body, touches no quote and is not blank. */
export function auswahlGilt(feld: HTMLElement, r: Range | null): boolean {
  if (!r || r.collapsed || !feld.contains(r.commonAncestorContainer)) return false;
  if (imZitat(r.startContainer) || imZitat(r.endContainer)) return false;
  if ([...feld.querySelectorAll(ZITATE)].some((z) => r.intersectsNode(z))) return false;
  return hilfeText(knotenText(r.cloneContents())) !== '';
}

/** Replaces the selection with plain text, lines kept as line breaks. */
export function auswahlErsetzen(r: Range, text: string): void {
  const doc = r.startContainer.ownerDocument!;
  const teil = doc.createDocumentFragment();
  text.split('\n').forEach((z, i) => {
    if (i > 0) teil.appendChild(doc.createElement('br'));
    if (z) teil.appendChild(doc.createTextNode(z));
  });
  const letztes = teil.lastChild;
  r.deleteContents();
  r.insertNode(teil);
  if (letztes) r.setStartAfter(letztes);
  r.collapse(true);
}

/** Replaces the own text with `html`; disclosure blocks and the quote stay. */
export function eigenenTextErsetzen(feld: HTMLElement, html: string): void {
  const { knoten, zitatFolgt } = vorZitat(feld);
  const bleibt = knoten.filter((k) => k instanceof Element && (k.matches(HINWEIS) || k.querySelector(HINWEIS)));
  for (const k of knoten) if (!bleibt.includes(k)) k.remove();
  const t = feld.ownerDocument.createElement('template');
  t.innerHTML = html + (zitatFolgt ? '<div><br></div>' : '');
  feld.insertBefore(t.content, feld.firstChild);
}

/** Inserts blocks at the caret, or at the start when the caret is not in the own text. */
export function anSchreibmarke(feld: HTMLElement, r: Range | null, html: string): void {
  const t = feld.ownerDocument.createElement('template');
  t.innerHTML = html;
  const letztes = t.content.lastChild;
  // The quote is never written into.
  if (!r || !feld.contains(r.commonAncestorContainer) || imZitat(r.startContainer) || imZitat(r.endContainer)) {
    feld.insertBefore(t.content, feld.firstChild);
    return;
  }
  r.deleteContents();
  r.insertNode(t.content);
  if (letztes) r.setStartAfter(letztes);
  r.collapse(true);
}

/** The refusal of an answer of the wrong kind, or null when it fits. */
export function antwortFehler(name: string, hilfe: Hilfe, kind: unknown): string | null {
  const erwartet = hilfe.art === 'betreff' ? 'betreff' : 'text';
  if (kind === erwartet) return null;
  return kind === 'betreff'
    ? `„${name}“ hat eine Betreffzeile zurückgegeben. Der Auftrag kam nicht durch.`
    : `„${name}“ hat einen Text zurückgegeben. Der Auftrag kam nicht durch.`;
}

/** A failed call's line. */
export function hilfeFehler(name: string, fehler: string): string {
  return `${name}: ${fehler}`;
}

/** The line of an answer refused for a number: the text is untouched and the call paid. */
export function verworfenHinweis(fehler: string): string {
  return `Die Antwort wurde verworfen, dein Text ist unberührt — ${fehler}. Gerechnet hat das Modell trotzdem: Der Aufruf ist gebucht.`;
}

export const KEINE_SCHREIBMARKE = (name: string) =>
  `„${name}“ ist fertig, der Text liess sich aber nicht einsetzen — das Fenster hat gerade keine Schreibmarke. Bitte in den Text klicken und noch einmal versuchen; gebucht ist der Aufruf schon.`;
