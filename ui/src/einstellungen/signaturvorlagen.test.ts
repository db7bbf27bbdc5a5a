import { describe, expect, it } from 'vitest';
import { ANGABEN_VORGABE, VORLAGEN, logoBreite, logoHoehe, logoTypFehler, logoZuGross, meetingLinkFalsch, webadresse } from './signaturvorlagen';
import { ERWARTET, KNAPP, VOLL } from './testdata/signaturen';

const bauen = (id: string, a = VOLL) => VORLAGEN.find((v) => v.id === id)!.bauen(a);

describe('signature templates', () => {
  it.each(Object.keys(ERWARTET))('%s renders the full and the sparse record byte for byte', (id) => {
    expect(bauen(id, VOLL)).toBe(ERWARTET[id][0]);
    expect(bauen(id, KNAPP)).toBe(ERWARTET[id][1]);
  });

  it('offers the six templates in order', () => {
    expect(VORLAGEN.map((v) => v.name)).toEqual(['Schlicht', 'Mit Trennlinie', 'Farbbalken', 'Zweispaltig', 'Visitenkarte', 'Einzeilig']);
  });

  it.each([[0, 44], [10, 20], [500, 200], [45, 45], [NaN, 44], [-3, 44], [101.4, 101]])('logo height %s renders %s px', (stored, px) => {
    expect(logoHoehe({ logoHoehe: stored })).toBe(px);
  });

  it('gives the logo a width only with both natural sizes', () => {
    expect(logoBreite({ logoBreiteNatur: 200, logoHoeheNatur: 100 }, 44)).toBe(88);
    expect(logoBreite({ logoBreiteNatur: 0, logoHoeheNatur: 100 }, 44)).toBe(0);
    expect(logoBreite({ logoBreiteNatur: 1, logoHoeheNatur: 1000 }, 20)).toBe(1);
    const ohne = bauen('schlicht', { ...KNAPP, logo: 'data:image/png;base64,AAAA' });
    expect(ohne).toContain('<img src="data:image/png;base64,AAAA" alt="Logo" height="44" style="height:44px">');
  });

  it.each([
    ['beispiel.de/termin', 'https://beispiel.de/termin'],
    ['  HTTPS://Beispiel.DE/x  ', 'https://beispiel.de/x'],
    ['http://beispiel.de', 'http://beispiel.de/'],
    ['https://anna:geheim@beispiel.de/', null],
    ['ftp://beispiel.de/', null],
    ['javascript:alert(1)', null],
    ['data:text/html,x', null],
    ['file:///etc/passwd', null],
    ['beispiel.de:8080', null],
    ['beispiel.de/\u0007', null],
    ['', null],
  ])('meeting link %j gives %j', (text, ziel) => {
    expect(webadresse(text)).toBe(ziel);
    expect(meetingLinkFalsch({ meetingUrl: text })).toBe(ziel === null && text.trim() !== '');
  });

  // A typed scheme other than http or https must not become a link in the
  // previews, which run in the application's own origin.
  it.each([
    ['javascript:alert(1)', null],
    ['JavaScript:alert(1)', null],
    ['data:text/html,<b>x</b>', null],
    ['file:///etc/passwd', null],
    ['beispiel.de:8080', null],
    ['HTTPS://Muster.de/a', 'https://muster.de/a'],
    ['www.muster.de', 'https://www.muster.de'],
  ])('web site %j links to %j in every template', (webseite, ziel) => {
    for (const v of VORLAGEN) {
      const html = v.bauen({ ...KNAPP, webseite });
      if (ziel) expect(html, v.id).toContain(`href="${ziel}"`);
      else expect(html, v.id).not.toMatch(/href="(?!mailto:)/);
    }
  });

  it('shows a privacy address as a link only when it is nothing but the address', () => {
    expect(bauen('schlicht', { ...KNAPP, privacyInfo: 'www.muster.de/ds' })).toContain('<a href="https://www.muster.de/ds" style="color:#6b7280;text-decoration:none">Datenschutz-Information</a>');
    expect(bauen('schlicht', { ...KNAPP, privacyInfo: 'https://muster.de/ds Bitte lesen.\nDanke' }))
      .toContain('<div style="margin-top:10px;font-size:11px;line-height:1.5;color:#6b7280">https://muster.de/ds Bitte lesen.<br>Danke</div>');
  });

  it('leaves the legal footer out without pflicht, also the card\'s legal row', () => {
    const ohne = { ...VOLL, pflicht: false };
    for (const v of VORLAGEN) expect(v.bauen(ohne), v.id).not.toMatch(/Registernummer|Geschäftsführer|USt-IdNr/);
  });

  it('shows a meeting link alone in "schlicht" without the spacer', () => {
    const html = bauen('schlicht', { ...ANGABEN_VORGABE, meetingUrl: 'cal.muster.de' });
    expect(html).not.toContain('height:8px');
    expect(html).toContain('Termin vereinbaren');
  });

  it.each([
    ['logo.png', 'image/png', null],
    ['logo.JPG', 'image/jpeg', null],
    ['logo.svg', 'image/svg+xml', 'logo.svg ist kein Bild, das Mailprogramme zeigen — bitte PNG, JPEG, GIF, WebP oder BMP wählen.'],
    ['logo.tif', 'image/tiff', 'logo.tif ist kein Bild, das Mailprogramme zeigen — bitte PNG, JPEG, GIF, WebP oder BMP wählen.'],
    ['brief.pdf', 'application/pdf', 'brief.pdf ist kein Bild.'],
    ['leer', '', 'leer ist kein Bild.'],
  ])('logo file %s (%s)', (name, typ, fehler) => {
    expect(logoTypFehler(name, typ)).toBe(fehler);
  });

  it('refuses a logo above 300,000 characters and names 293 KB', () => {
    expect(logoZuGross('a.png', 'x'.repeat(300_000))).toBeNull();
    expect(logoZuGross('a.png', 'x'.repeat(307_200))).toBe(
      'a.png ist 300 KB gross — mehr als 293 KB geht nicht, denn das Logo hängt an jeder Mail. Ein Logo braucht selten mehr als 20 KB.');
  });
});
