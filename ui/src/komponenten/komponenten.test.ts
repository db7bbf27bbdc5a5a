import { describe, expect, it } from 'vitest';
import { htmlBereinigen, htmlBereinigenMitBericht, stilBereinigen } from './html';
import { linkPruefen, linkZiel, UNGUELTIG_TEXT } from './linkregeln';
import { mailtoAdresse, nachrichtVorbereiten, richtlinie } from './nachricht';
import { linkFehlerText } from './Nachrichtenrahmen';
import { textAufFarbe } from './Widgets';

describe('htmlBereinigen', () => {
  it.each([
    ['color stays, position goes', '<p style="color: red; position: absolute">x</p>', '<p style="color: red">x</p>'],
    ['negative margin goes, positive stays', '<p style="margin-left: -20px; margin-top: 4px">x</p>', '<p style="margin-top: 4px">x</p>'],
    ['background through url goes', '<p style="background-color: url (x); color: blue">x</p>', '<p style="color: blue">x</p>'],
    ['empty style removed', '<p style="position: fixed">x</p>', '<p>x</p>'],
    ['script gone', '<p>a<script>alert(1)</script></p>', '<p>a</p>'],
    ['svg data image loses its source', '<img src="data:image/svg+xml;base64,PHN2Zz4=">', '<img>'],
    ['png data image keeps it', '<img src="data:image/png;base64,iVBORw0KGgo=">', '<img src="data:image/png;base64,iVBORw0KGgo=">'],
    ['javascript link disarmed', '<a href="javascript:alert(1)">x</a>', '<a>x</a>'],
    ['relative link refused', '<a href="/intern">x</a>', '<a>x</a>'],
    ['marks stay, other data attributes go', '<div data-kp-zitat="" data-x="1" aria-label="l">z</div>', '<div data-kp-zitat="">z</div>'],
    ['cid and tel kept', '<img src="cid:bild1"><a href="tel:+49301">t</a>', '<img src="cid:bild1"><a href="tel:+49301">t</a>'],
  ])('%s', (_n, ein, aus) => {
    expect(htmlBereinigen(ein)).toBe(aus);
  });

  it('drops comment, backslash and at-sign tricks', () => {
    expect(stilBereinigen('color: red /* x */; font-family: a\\62 c; width: @x; height: 10px')).toBe('height: 10px');
  });
});

describe('htmlBereinigenMitBericht', () => {
  // A rewritten style is no loss; a dropped property, attribute or element is.
  it.each([
    ['<p style="color:red;  font-weight : bold">x</p>', '<p style="color: red; font-weight: bold">x</p>', false],
    ['<p style="color: red; letter-spacing: 1px">x</p>', '<p style="color: red">x</p>', true],
    ['<p onclick="x()">x</p>', '<p>x</p>', true],
    ['<img src="data:image/svg+xml;base64,PHN2Zy8+">', '<img>', true],
    ['<p>x</p><script>y()</script>', '<p>x</p>', true],
    ['<table><tbody><tr><td>a</td></tr></tbody></table>', '<table><tbody><tr><td>a</td></tr></tbody></table>', false],
  ])('%s', (ein, aus, veraendert) => {
    expect(htmlBereinigenMitBericht(ein)).toEqual({ html: aus, veraendert });
  });
});

describe('link check validation', () => {
  it.each([
    ['right-to-left override', 'https://example.org/\u202Egnp.exe', ''],
    ['control character', 'https://exa\u0007mple.org', ''],
    ['no web link', 'javascript:alert(1)', ''],
    ['no host', 'https://', ''],
    ['bidi in the text', 'https://example.org', 'Bank\u2066'],
  ])('%s is refused', (_n, link, text) => {
    expect(linkPruefen(link, text)).toBeNull();
  });

  it('names its warnings in order', () => {
    const l = linkPruefen('http://nutzer:pw@xn--bcher-kva.example/', 'www.bank.de')!;
    expect(l.host).toBe('xn--bcher-kva.example');
    expect(l.warnings).toEqual([
      'Die Verbindung verwendet unverschlüsseltes HTTP.',
      'Die Adresse enthält Benutzerangaben vor der eigentlichen Domain.',
      'Die Domain enthält internationale Zeichen. Oben steht ihre eindeutige technische Schreibweise.',
      'Der Linktext nennt www.bank.de, führt aber zu xn--bcher-kva.example.',
    ]);
  });

  it('takes protocol-relative links as https and ignores case of the text host', () => {
    expect(linkPruefen('  //Example.org/a ', 'https://EXAMPLE.org')).toEqual({ url: 'https://example.org/a', host: 'example.org', warnings: [] });
    expect(UNGUELTIG_TEXT).toBe('Diese Adresse ist kein gültiger Web-Link und wird nicht geöffnet.');
  });

  it.each([
    ['', null], ['a"b', null], ['<x>', null], ['tab\there', null], ['HTTPS://a.de', 'HTTPS://a.de'], ['ftp://a.de', null],
    ['info@firma.de', 'mailto:info@firma.de'], ['+49 (30) 123-45/6', 'tel:+4930123456'], ['12 34', null],
    ['mein link', null], ['firma.de/kontakt', 'https://firma.de/kontakt'],
  ])('link target of %j', (ein, aus) => {
    expect(linkZiel(ein)).toBe(aus);
  });
});

describe('message frame document', () => {
  const html = `<html><head><base href="https://news.example/a/"><meta http-equiv="refresh" content="0;url=https://x">
    <link rel="preload" href="https://x/y.js"></head><body style="overflow:scroll"><a href="b.html" target="_blank" ping="https://t">Mehr</a>
    <a href="#oben">oben</a><img src="https://tracker.example/p.gif"></body></html>`;
  const doc = new DOMParser().parseFromString(nachrichtVorbereiten(html, false, '7'), 'text/html');

  it('resolves links against the base and disarms them', () => {
    const a = doc.querySelector('a')!;
    expect(a.getAttribute('data-kelvo-link-href')).toBe('https://news.example/a/b.html');
    expect(a.getAttribute('href')).toBe('#');
    expect(a.hasAttribute('target') || a.hasAttribute('ping')).toBe(false);
  });

  it('drops base, refresh and prefetching, and loads nothing remote', () => {
    expect(doc.querySelector('base, meta[http-equiv="refresh"], link')).toBeNull();
    expect(doc.querySelector('meta[http-equiv="Content-Security-Policy"]')!.getAttribute('content')).toBe(richtlinie(false));
    expect(richtlinie(false)).toBe("default-src 'none'; img-src data: cid: blob:; media-src 'none'; style-src 'unsafe-inline'; font-src data:");
    expect(richtlinie(true)).toContain('img-src data: cid: blob: https: http:;');
    expect(doc.documentElement.getAttribute('data-kelvo-dokument')).toBe('7');
    expect(doc.documentElement.getAttribute('lang')).toBe('de');
    expect(doc.body.style.overflow).toBe('');
  });

  it.each([
    ['mailto:Anna%20Berger%40x.de', null], ['mailto:anna@x.de?subject=Hi', 'anna@x.de'], ['mailto:a@b.de,c@d.de', null], ['tel:1', null],
  ])('mailto address of %s', (ziel, adresse) => {
    expect(mailtoAdresse(ziel)).toBe(adresse);
  });
});

describe('text colour on a swatch', () => {
  it.each([['#ffffff', '#1a1a1a'], ['#000', '#ffffff'], ['#7c5cff', '#ffffff'], ['#ffd400', '#1a1a1a'], ['kaputt', '#1a1a1a']])('%s', (farbe, text) => {
    expect(textAufFarbe(farbe)).toBe(text);
  });
});

describe('a mail or phone link that does not open', () => {
  it.each([
    ['tel:+49%2030%20123', 'Kein Programm für „tel“.', 'Die Nummer „+49 30 123“ liess sich nicht öffnen: Kein Programm für „tel“.'],
    ['mailto:lena@kelvo.test?subject=Hallo', 'Abgelehnt.', 'Die Adresse „lena@kelvo.test“ liess sich nicht öffnen: Abgelehnt.'],
    ['MAILTO:a%zz@b.de', 'x', 'Die Adresse „a%zz@b.de“ liess sich nicht öffnen: x'],
  ])('%s', (ziel, grund, text) => {
    expect(linkFehlerText(ziel, grund)).toBe(text);
  });
});
