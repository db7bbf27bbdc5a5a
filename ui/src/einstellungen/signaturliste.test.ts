import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import {
  Elementindex, treffer, bildMasseFixen, bildOhneMass, freierName, groessenText, importBereinigen, laengeLesen, namenPruefen, speicherMeldung, standardSetzen, type Signatur,
} from './signaturliste';

const sig = (name: string, mehr: Partial<Signatur> = {}): Signatur => ({ name, html: '', konto: null, standard: false, standardAntwort: false, ...mehr });

describe('names and defaults', () => {
  it('finds a free name, numbered, or with the time when 2 to 98 are taken', () => {
    expect(freierName([sig('Büro')], 'Schlicht')).toBe('Schlicht');
    expect(freierName([sig(' Schlicht '), sig('Schlicht 2')], 'Schlicht')).toBe('Schlicht 3');
    const voll = [sig('Visitenkarte'), ...Array.from({ length: 97 }, (_, i) => sig(`Visitenkarte ${i + 2}`))];
    expect(freierName(voll, 'Visitenkarte', 1_700_000_000_000)).toBe('Visitenkarte 1700000000000');
  });

  it.each([
    [[sig('Büro'), sig('Büro ')], 'Zwei Signaturen tragen denselben Namen — so weiss das Verfassen nicht, welche gemeint ist.'],
    [[sig('Büro'), sig('  ')], 'Jede Signatur braucht einen Namen.'],
    [[sig(''), sig(''), sig('x')], 'Jede Signatur braucht einen Namen.'],
    [[sig('Büro'), sig('büro')], null],
    [[], null],
  ])('checks the names of %j', (liste, fehler) => {
    expect(namenPruefen(liste)).toBe(fehler);
  });

  it('keeps at most one signature per default', () => {
    const l = [sig('a', { standard: true, standardAntwort: true }), sig('b')];
    expect(standardSetzen(l, 1, 'standard', true).map((s) => [s.standard, s.standardAntwort])).toEqual([[false, true], [true, false]]);
    expect(standardSetzen(l, 1, 'standardAntwort', true).map((s) => [s.standard, s.standardAntwort])).toEqual([[true, false], [false, true]]);
    expect(standardSetzen(l, 0, 'standard', false)[0].standard).toBe(false);
  });
});

describe('fixed image sizes', () => {
  it.each([['120', 120], [' 120px ', 120], ['119.6', 120], ['.4', null], ['0', null], ['-5', null], ['12em', null], ['auto', null], [null, null], ['', null]])(
    'reads %j as %j', (wert, zahl) => expect(laengeLesen(wert)).toBe(zahl));

  const messer = (groessen: Record<string, [number, number]>) => async (src: string) => {
    const g = groessen[src];
    return g ? { breite: g[0], hoehe: g[1] } : null;
  };

  it('completes a style width from the natural size', async () => {
    const r = await bildMasseFixen('<p><img src="a.png" style="width: 120px"></p>', messer({ 'a.png': [240, 80] }));
    expect(r).toEqual({ html: '<p><img src="a.png" style="width: 120px; height: 40px;" width="120" height="40"></p>', fixiert: 1, unmessbar: 0 });
  });

  it('counts an unloadable image as unmeasurable and leaves the HTML as it was', async () => {
    const html = '<img src="weg.png" width="120"><img src="nichts.png">';
    expect(await bildMasseFixen(html, messer({}))).toEqual({ html, fixiert: 0, unmessbar: 1 });
    expect(bildOhneMass(html)).toBe(true);
  });

  it('needs no loading when both sizes are known, and leaves sized images alone', async () => {
    const r = await bildMasseFixen('<img src="x" style="width:30px;height:10px"><img src="y" width="5" height="6">', messer({}));
    expect(r.html).toBe('<img src="x" style="width:30px;height:10px" width="30" height="10"><img src="y" width="5" height="6">');
    expect(r.fixiert).toBe(1);
    expect(bildOhneMass('<img src="y" width="5" height="6">')).toBe(false);
  });

  it.each([
    [1, 0, 'Gespeichert. Ein Bild hat feste Masse bekommen — ohne die zeigt Outlook sie in Originalgrösse.', ''],
    [3, 2, 'Gespeichert. 3 Bilder haben feste Masse bekommen — ohne die zeigt Outlook sie in Originalgrösse.',
      '2 Bilder liessen sich nicht messen und bleiben ohne feste Masse. In Outlook erscheinen sie dann in Originalgrösse.'],
    [0, 1, 'Gespeichert.', 'Ein Bild liess sich nicht messen und bleibt ohne feste Masse. In Outlook erscheint es dann in Originalgrösse.'],
  ])('reports %i fixed and %i unmeasurable images', (f, u, notiz, fehler) => {
    expect(speicherMeldung(f, u)).toEqual({ notiz, fehler });
  });
});

describe('import cleaning', () => {
  // jsdom parses style sheets only inside a document: the constructable
  // sheet reads its text through a style element there.
  const alt = CSSStyleSheet.prototype.replaceSync;
  beforeEach(() => {
    CSSStyleSheet.prototype.replaceSync = function (this: CSSStyleSheet, text: string) {
      const el = document.createElement('style');
      el.textContent = text;
      document.head.appendChild(el);
      const regeln = [...el.sheet!.cssRules];
      el.remove();
      Object.defineProperty(this, 'cssRules', { value: regeln, configurable: true });
    };
  });
  afterEach(() => {
    CSSStyleSheet.prototype.replaceSync = alt;
  });

  it('writes style rules onto the elements, the element\'s own style winning, and reports a media rule', () => {
    const r = importBereinigen(
      '<html><head><style>p { color: red; font-weight: bold } @media screen { p { color: blue } }</style></head>' +
      '<body><p>eins</p><p style="color: green">zwei</p></body></html>', new Map());
    expect(r.html).toBe('<p style="color: red; font-weight: bold">eins</p><p style="color: green; font-weight: bold">zwei</p>');
    expect(r.meldungen).toEqual(['`@media screen` lässt sich nicht ans Element schreiben und wurde weggelassen.']);
    expect(r.groesse).toBe(new TextEncoder().encode(r.html).length);
  });

  it('removes what would run or load, and reports each in its order', () => {
    const r = importBereinigen(
      '<head><link rel="Stylesheet" href="x.css"><title>t</title></head><body><!-- k --><img src="logo.png" onclick="x()" class="a" id="b">' +
      '<a href=" JavaScript:alert(1)">x</a><script>y()</script><form><input></form></body>', new Map());
    // The sanitiser refuses relative addresses.
    expect(r.html).toBe('<img><a>x</a>');
    expect(r.meldungen).toEqual([
      'Eine ausgelagerte Stilvorlage (<link rel="stylesheet">) wurde nicht geladen — was daraus kam, fehlt.',
      '`onclick` an einem <img> wurde entfernt — Mails führen nichts aus.',
      'Ein `javascript:`-Verweis wurde entfernt.',
      '`logo.png` wurde nicht mitgewählt — das Bild fehlt in der Signatur.',
      'Nicht unterstütztes oder unsicheres HTML wurde aus der Signatur entfernt.',
    ]);
  });

  it('embeds a chosen image by its lower-cased file name and reports web images', () => {
    const png = 'data:image/png;base64,iVBORw0KGgo=';
    const lang = `https://bilder.beispiel.de/${'x'.repeat(60)}.png`;
    const r = importBereinigen(
      `<img src="Bilder/Firmen%20Logo.PNG?v=2"><img src="${lang}"><img src="cid:a@b"><img src="fehlt.gif">`,
      new Map([['firmen logo.png', png]]));
    expect(r.html).toBe(`<img src="${png}"><img src="${lang}"><img src="cid:a@b"><img>`);
    expect(r.meldungen).toEqual([
      `\`${lang.slice(0, 57)}…\` liegt im Netz — viele Mailprogramme laden solche Bilder nicht und zeigen einen leeren Rahmen.`,
      '`fehlt.gif` wurde nicht mitgewählt — das Bild fehlt in der Signatur.',
      'Nicht unterstütztes oder unsicheres HTML wurde aus der Signatur entfernt.',
    ]);
  });

  it('without constructable style sheets keeps only the elements\' own styles', () => {
    CSSStyleSheet.prototype.replaceSync = undefined as never;
    const r = importBereinigen('<style>p{color:red}</style><p style="color:green">x</p>', new Map());
    expect(r.html).toBe('<p style="color: green">x</p>');
    expect(r.meldungen).toEqual(['Die Stilregeln konnten nicht gelesen werden — die Signatur trägt nur, was direkt am Element stand.']);
  });

  // The index must find what the whole body would: every kind of selector,
  // in standards and in quirks mode.
  it.each([['<!doctype html>'], ['']])('matches rules as querySelectorAll does (%j)', (kopf) => {
    const doc = new DOMParser().parseFromString(`${kopf}<div class="a Gross" id="Top"><p class="b">1</p><p>2</p></div>` +
      '<ul><li class="größe">x</li><li data-x="a,b"><p class="b">3</p></li></ul><table><tr><td class="z1">t</td></tr></table>', 'text/html');
    const index = new Elementindex(doc);
    for (const sel of ['.a', 'div.a > p', 'p:not(.b)', '#Top', '#top', '.gross', '.a .b', '[data-x="a,b"] p', 'td.z1, .a p', 'p', '*', '.größe',
      'ul li:first-child', 'li + li > .b', 'div ~ ul li', ':is(.a, ul) p', 'p.b:not(:first-child)']) {
      const alle = [...doc.body.querySelectorAll(sel)];
      const gefunden = treffer(doc, index, sel);
      expect([gefunden.length, alle.every((el) => gefunden.includes(el))], `${kopf} ${sel}`).toEqual([alle.length, true]);
    }
  });

  it('states the size, and warns above 250,000 bytes', () => {
    expect(groessenText(10)).toEqual({ text: '1 KB', zuGross: false });
    expect(groessenText(250_001)).toEqual({ text: '244 KB — das geht mit jeder Mail hinaus. Meist ist ein Bild zu gross.', zuGross: true });
  });
});
