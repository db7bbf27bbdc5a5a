import { describe, expect, it } from 'vitest';
import { hasDisclosureBlock, hervorheben, kurzdatum, replaceDisclosureBlock, suchhinweise, suchwoerter } from './bausteine';
import {
  absenderBeginn, absenderLabel, anhangAbweisung, versandgroesse, empfaengerListe, empfaengerMitNamen, endHtml, fensterToken, fernbilderRuhen, fernbilderZurueck, gelernteAdressen, sendeKonto,
  standardSignatur, startrecordLesen, vorbelegen, zaehlung, type Bezugsmail, type Signatur,
} from './verfassen';

const BEZUG: Bezugsmail = {
  id: 'm1',
  subject: 'Angebot',
  fromLabel: 'Jonas Keller',
  fromEmail: 'jonas@beispiel.de',
  receivedAt: new Date(2025, 0, 15, 9, 5).getTime(),
  html: '<p>Hallo &amp; <b>gut</b></p>',
  body: ['Hallo'],
  anListe: [{ email: 'ANNA@beispiel.de' }, { email: 'lena@beispiel.de' }, { email: 'jonas@beispiel.de' }],
  ccListe: [{ email: 'anna@beispiel.de' }, { email: 'felix@beispiel.de' }],
};

describe('send payload', () => {
  // The core sends from the main account when `konto` is missing: it may be
  // left out only when that is the sender.
  it.each([
    ['empty sender', '', 'anna@beispiel.de', null],
    ['the main account, other case', 'Anna@Beispiel.de', 'anna@beispiel.de', null],
    ['another account', 'team@beispiel.de', 'anna@beispiel.de', 'team@beispiel.de'],
    ['no main account known', 'team@beispiel.de', null, 'team@beispiel.de'],
  ])('%s', (_, von, aktuell, soll) => {
    expect(sendeKonto(von, aktuell)).toBe(soll);
  });

  it('splits recipients at commas and semicolons and learns those with @', () => {
    expect(empfaengerListe(' a@x.de; ,b@y.de,, ')).toEqual(['a@x.de', 'b@y.de']);
    expect(gelernteAdressen('a@x.de, Hans', 'b@y.de\nc@z.de')).toEqual(['a@x.de', 'b@y.de', 'c@z.de']);
  });

  it('sends a recipient the address list knows by name as its chip shows it', () => {
    const bekannt = [{ email: 'Lena@X.de', name: 'Lena Schubert' }, { email: 'b@y.de', name: '' }, { email: 'c@z.de', name: 'Firma <Vertrieb>' }];
    expect(empfaengerMitNamen('lena@x.de, b@y.de; c@z.de, Hans <h@x.de>', bekannt))
      .toEqual(['Lena Schubert <lena@x.de>', 'b@y.de', 'c@z.de', 'Hans <h@x.de>']);
  });

  it('takes the sender from the record, the given account, or the main account', () => {
    const konten = [{ adresse: 'anna@beispiel.de' }, { adresse: 'team@beispiel.de' }];
    expect(absenderBeginn({ von: 'x@y.de' }, 'team@beispiel.de', konten, 'anna@beispiel.de')).toBe('x@y.de');
    expect(absenderBeginn(null, 'TEAM@beispiel.de', konten, 'anna@beispiel.de')).toBe('team@beispiel.de');
    expect(absenderBeginn(null, 'fremd@beispiel.de', konten, 'anna@beispiel.de')).toBe('anna@beispiel.de');
    expect(absenderBeginn(null, '', [], null)).toBe('');
  });

  it('labels only a shared mailbox as such in "Von", never a further own account', () => {
    expect(['imap', 'jmap', 'graph', 'ews', 'ews-geteilt', 'graph-geteilt'].map((protokoll) => absenderLabel({ adresse: 'a@x.de', protokoll })))
      .toEqual(['a@x.de', 'a@x.de', 'a@x.de', 'a@x.de', 'a@x.de · Freigabe', 'a@x.de · Freigabe']);
  });
});

describe('prefill', () => {
  it.each([
    ['Angebot', 'Re: Angebot'],
    ['Re: Angebot', 'Re: Angebot'],
    ['RE: Angebot', 'Re: RE: Angebot'],
  ])('reply subject %s', (betreff, soll) => {
    expect(vorbelegen('antwort', { ...BEZUG, subject: betreff }, null).betreff).toBe(soll);
  });

  it('never puts the own address into An or Cc when answering all', () => {
    const v = vorbelegen('allen', BEZUG, 'anna@beispiel.de');
    expect(v.an).toBe('Jonas Keller <jonas@beispiel.de>, lena@beispiel.de');
    expect(v.cc).toBe('felix@beispiel.de');
  });

  // The answered mail's names stay in An and Cc as it gave them; a name the field would split
  // or misread goes as the bare address.
  it('keeps the display names of the answered mail', () => {
    const bezug = {
      ...BEZUG,
      fromLabel: 'Claudia Schröder',
      fromEmail: 'c.schroeder@beispiel.de',
      anListe: [{ name: 'Anna', email: 'anna@beispiel.de' }, { name: 'Keller, Jonas', email: 'jk@beispiel.de' }, { name: null, email: 'lena@beispiel.de' }],
      ccListe: [{ name: 'Felix "F." Ost', email: 'felix@beispiel.de' }, { name: 'Mia Berg', email: 'mia@beispiel.de' }],
    };
    expect(vorbelegen('antwort', bezug, 'anna@beispiel.de').an).toBe('Claudia Schröder <c.schroeder@beispiel.de>');
    expect(vorbelegen('antwort', { ...bezug, fromLabel: 'c.schroeder@beispiel.de' }, null).an).toBe('c.schroeder@beispiel.de');
    const alle = vorbelegen('allen', bezug, 'anna@beispiel.de');
    expect(alle.an).toBe('Claudia Schröder <c.schroeder@beispiel.de>, jk@beispiel.de, lena@beispiel.de');
    expect(alle.cc).toBe('felix@beispiel.de, Mia Berg <mia@beispiel.de>');
  });

  // Chromium's editor starts a paragraph on Enter inside one: the lines a reply starts with are
  // lines, so the plain text gets one line break as the HTML shows one.
  it('starts a reply on lines, not paragraphs', () => {
    const v = vorbelegen('antwort', BEZUG, null);
    expect(v.html!.startsWith('<div><br></div><div><br></div><div data-kp-zitat="">')).toBe(true);
  });

  it('quotes the reference mail below the reply text, escaped', () => {
    const v = vorbelegen('antwort', { ...BEZUG, fromLabel: 'A <b>' }, null, 'Danke!\n\nZweiter');
    expect(v.html).toContain('<div>Danke!</div><div><br></div><div>Zweiter</div>');
    expect(v.html).toContain('Am 15. Januar 2025 um 09:05 schrieb A &lt;b&gt; &lt;jonas@beispiel.de&gt;:');
    expect(v.html).toContain('<blockquote style="margin:4px 0 0 0;padding:0 0 0 10px"><p>Hallo &amp; <b>gut</b></p></blockquote>');
  });

  it('forwards with the header block and keeps a WG: subject', () => {
    const v = vorbelegen('weiter', { ...BEZUG, subject: 'WG: Angebot', html: null, body: ['a', 'b'] }, null);
    expect(v.betreff).toBe('WG: Angebot');
    expect(v.html).toContain('-------- Weitergeleitete Nachricht --------');
    expect(v.html).toContain('An: ANNA@beispiel.de, lena@beispiel.de, jonas@beispiel.de');
    expect(v.html).toContain('<p>a</p><p><br></p><p>b</p>');
    expect(vorbelegen('weiter', { ...BEZUG, anListe: [] }, null).html).not.toContain('An: ');
  });

  it('continues a draft without signature, with its disclosure', () => {
    const v = vorbelegen('entwurf', { ...BEZUG, html: '<div data-kel-mail-disclosure="">K</div><p>x</p>' }, null);
    expect(v).toMatchObject({ betreff: 'Angebot', ohneSignatur: true, kelAuthored: true, cc: 'anna@beispiel.de, felix@beispiel.de' });
  });
});

const sig = (name: string, konto: string | null, standard = false, standardAntwort = false): Signatur => ({ name, html: `<p>${name}</p>`, konto, standard, standardAntwort });

describe('default signature', () => {
  const liste = [sig('frei', null, true), sig('eigen-neu', 'anna@x.de', true), sig('antwort', null, false, true), sig('team', 'team@x.de', true, true)];
  it.each([
    ['new mail: bound to the sender wins', 'anna@x.de', false, 'eigen-neu'],
    ['reply: the reply default first', 'anna@x.de', true, 'antwort'],
    ['another sender only sees its own and free ones', 'team@x.de', false, 'team'],
    ['unknown sender: free default', 'wer@x.de', false, 'frei'],
  ])('%s', (_, von, antwort, soll) => {
    expect(standardSignatur(liste, von as string, antwort as boolean)?.name).toBe(soll);
  });
  it('falls back to the first bound to the sender, else none', () => {
    expect(standardSignatur([sig('a', null), sig('b', 'anna@x.de')], 'anna@x.de', false)?.name).toBe('b');
    expect(standardSignatur([sig('a', null)], 'anna@x.de', true)).toBeNull();
  });
});

describe('final HTML', () => {
  const D = '<div data-kel-mail-disclosure="">Kel</div>';
  const S = '<div data-kel-mail-signature="">Gruss</div>';
  const ZITAT = '<div data-kp-zitat=""><blockquote><div data-kel-mail-disclosure="">alt</div></blockquote></div>';
  it.each([
    ['signature before the quote', `<p>Hi</p>${ZITAT}`, null, S, `<p>Hi</p>${S}${ZITAT}`],
    ['disclosure and signature at the end', '<p>Hi</p>', D, S, `<p>Hi</p>${D}<p><br></p>${S}`],
    ['disclosure before a signature already there', `<p>Hi</p><div data-kel-mail-signature="">alt</div>`, D, null, `<p>Hi</p>${D}<div data-kel-mail-signature="">alt</div>`],
    ['a continued draft keeps one disclosure', `<div data-kel-mail-disclosure="">eins</div><p>Hi</p><div data-kel-mail-disclosure="">zwei</div>${ZITAT}`, D, S, `${D}<p>Hi</p>${S}${ZITAT}`],
    ['disclosure switched off removes the block', `<div data-kel-mail-disclosure="">eins</div><p>Hi</p>`, null, null, '<p>Hi</p>'],
    ['nothing to insert', '<p>Hi</p>', null, null, '<p>Hi</p>'],
    ['before the first blockquote without quote container', '<p>Hi</p><blockquote>q</blockquote>', null, S, `<p>Hi</p>${S}<blockquote>q</blockquote>`],
  ])('%s', (_, body, d, s, soll) => {
    expect(endHtml(body, d, s)).toBe(soll);
  });

  it('finds no disclosure inside a quoted reply', () => {
    expect(hasDisclosureBlock(ZITAT)).toBe(false);
    expect(replaceDisclosureBlock(ZITAT, D)).toBe(ZITAT);
  });
});

describe('remote pictures of a quote', () => {
  // Loading them would tell the sender that the mail was read.
  it('stay inert in the editor and go out unchanged', () => {
    const html = '<p><img src="https://t.example/p.png" alt="x"><img src="//t.example/q.png"><img src="data:image/png;base64,AA=="><img src="cid:a"></p>';
    const ruhig = fernbilderRuhen(html);
    const quellen = (h: string) => [...new DOMParser().parseFromString(h, 'text/html').images].map((i) => i.getAttribute('src'));
    expect(quellen(ruhig)).toEqual([null, null, 'data:image/png;base64,AA==', 'cid:a']);
    const zurueck = fernbilderZurueck(ruhig);
    expect(quellen(zurueck)).toEqual(quellen(html));
    expect(zurueck).not.toContain('data-kelvo');
    expect(zurueck).not.toContain('title=');
  });
});

describe('small rules', () => {
  it('reads a start record or none', () => {
    expect(startrecordLesen(null)).toBeNull();
    expect(startrecordLesen('{kaputt')).toBeNull();
    expect(startrecordLesen('[1]')).toBeNull();
    expect(startrecordLesen('{"betreff":"x"}')).toEqual({ betreff: 'x' });
  });
  it('counts words and characters, makes window tokens', () => {
    expect(zaehlung('  zwei  Wörter ')).toBe('2 Wörter · 15 Zeichen');
    expect(fensterToken(1700000000000, () => 0.5)).toBe('1700000000000-iiiiii');
  });
  it('splits search words and highlights longest first without overlap', () => {
    expect(suchwoerter('Straße-Plan a 2025')).toEqual(['straße', 'plan', '2025']);
    expect(hervorheben('Angebot Angebote', ['angebot', 'angebote']).filter((t) => t.treffer).map((t) => t.text)).toEqual(['Angebot', 'Angebote']);
    expect(hervorheben('Plan', [])).toEqual([{ text: 'Plan', treffer: false }]);
  });
  it('short date: time today, else the date', () => {
    const jetzt = new Date(2025, 0, 15, 12).getTime();
    expect(kurzdatum(new Date(2025, 0, 15, 8, 3).getTime(), jetzt)).toBe('08:03');
    expect(kurzdatum(new Date(2024, 11, 10, 8, 3).getTime(), jetzt)).toBe('10.12.24');
  });
  it('search notes in order', () => {
    expect(suchhinweise({ aufbauOffen: 1200, bedeutung: 'besetzt' }).map((h) => h.text)).toEqual([
      '1.200 ältere Nachrichten stehen noch nicht im Volltext — sie sind dort nicht auffindbar. Ob der Aufbau noch läuft, meldet der Kern hier nicht.',
      'Es läuft ein Abgleich; die Vektorsuche war so lange nicht zu fragen. Der Volltext steht.',
    ]);
    expect(suchhinweise({ klage: 'Index kaputt', bedeutung: 'beigetragen' }).map((h) => h.text)).toEqual(['Index kaputt']);
    expect(suchhinweise({ bedeutung: 'beigetragen' }).map((h) => h.text)).toEqual(['Unten stehen Treffer, die nur die Bedeutungssuche mit dem Einbettungsmodell gefunden hat.']);
    expect(suchhinweise({ bedeutung: 'nichts' })).toEqual([]);
  });
});

describe('attachment limits', () => {
  // What fits is counted as sent: Base64 and its line breaks, so 22,988,010 file bytes fill 30 MB.
  const einzeln = (mb: string) => `„a.bin“ wird beim Versand ${mb} groß (Anhänge wachsen um ein Drittel) — mehr als 30 MB nimmt kaum ein Server an.`;
  const zusammen = '„a.bin“ passt nicht mehr dazu: Alle Anhänge zusammen dürfen beim Versand höchstens 30 MB groß werden.';
  it.each([
    ['the largest file that fits alone', 22_988_010, 0, null],
    ['three bytes more alone', 22_988_013, 0, einzeln('30,1 MB')],
    ['a file of 25 MB, as servers see it', 26_214_400, 10, einzeln('34,3 MB')],
    ['filling the rest exactly', 1_000, 22_987_010, null],
    ['past the rest', 1_003, 22_987_010, zusammen],
    ['an empty file to a full list', 0, 22_988_010, null],
  ])('%s', (_n, groesse, schon, text) => {
    expect(anhangAbweisung('a.bin', groesse, schon)).toBe(text);
  });

  it('counts Base64 with its line breaks', () => {
    expect([0, 1, 3, 57, 58].map(versandgroesse)).toEqual([0, 6, 6, 78, 84]);
  });
});
