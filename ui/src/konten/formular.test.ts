import { describe, expect, it } from 'vitest';
import {
  imapArgumente, imapBereit, imapStart, jmapArgumente, jmapBereit, jmapStart, namensvorschlag, originsListe, portZahl, verlusteBehalten, verlustZeile,
  type ImapStand, type JmapStand,
} from './formular';

function imap(mehr: (s: ImapStand) => void = () => {}): ImapStand {
  const s = imapStart();
  s.imap.host = 'imap.beispiel.de';
  s.smtp.host = 'smtp.beispiel.de';
  s.imap.kennwort = 'geheim';
  mehr(s);
  return s;
}

function jmap(mehr: (s: JmapStand) => void = () => {}): JmapStand {
  const s = jmapStart();
  s.url = 'https://mail.beispiel.de/.well-known/jmap';
  s.zugang = 'geheim';
  mehr(s);
  return s;
}

describe('IMAP form rules', () => {
  it.each<[string, string, (s: ImapStand) => void, boolean]>([
    ['complete', 'a@b.de', () => {}, true],
    ['address without at sign', 'ab.de', () => {}, false],
    ['no IMAP host', 'a@b.de', (s) => void (s.imap.host = '  '), false],
    ['no SMTP host', 'a@b.de', (s) => void (s.smtp.host = ''), false],
    ['no IMAP password', 'a@b.de', (s) => void (s.imap.kennwort = ''), false],
    ['port out of range', 'a@b.de', (s) => void (s.imap.port = '70000'), false],
    ['SMTP own credentials missing', 'a@b.de', (s) => void (s.smtp.gleich = false), false],
    ['SMTP own credentials given', 'a@b.de', (s) => Object.assign(s.smtp, { gleich: false, benutzer: 'x', kennwort: 'y' }), true],
    ['CardDAV on without address', 'a@b.de', (s) => void (s.carddav.an = true), false],
    ['CardDAV with receiving credentials', 'a@b.de', (s) => Object.assign(s.carddav, { an: true, url: 'https://dav' }), true],
    ['CalDAV own credentials without password', 'a@b.de', (s) => Object.assign(s.caldav, { an: true, url: 'https://dav', gleich: false, benutzer: 'x' }), false],
  ])('%s', (_name, adresse, aendern, bereit) => {
    expect(imapBereit(adresse, imap(aendern))).toBe(bereit);
  });

  it('sends the IMAP user and password for SMTP and DAV with the same credentials, trims, and null for a switched-off service', () => {
    const s = imap((x) => {
      x.imap.host = ' imap.beispiel.de ';
      Object.assign(x.carddav, { an: true, url: ' https://dav.beispiel.de/ ' });
    });
    expect(imapArgumente(' anna@beispiel.de ', s)).toEqual({
      einstellungen: {
        imap: { host: 'imap.beispiel.de', port: 993, sicherheit: 'tls', benutzer: 'anna@beispiel.de' },
        smtp: { host: 'smtp.beispiel.de', port: 587, sicherheit: 'starttls', benutzer: 'anna@beispiel.de' },
        carddav: { url: 'https://dav.beispiel.de/', benutzer: 'anna@beispiel.de' },
        caldav: null,
        gesendet: '', entwuerfe: '', papierkorb: '', gesendete_kopie: true, smtp_eigene_zugangsdaten: false, name: 'Anna',
      },
      geheimnisse: { imap: 'geheim', smtp: 'geheim', carddav: 'geheim', caldav: '' },
    });
  });

  it('starts an edit with the same-credentials options where the stored users match', () => {
    const s = imapStart({
      imap: { host: 'i', port: 143, sicherheit: 'starttls', benutzer: 'anna' },
      smtp: { host: 's', port: 465, sicherheit: 'tls', benutzer: 'versand' },
      carddav: { url: 'https://k', benutzer: 'anna' }, caldav: { url: 'https://c', benutzer: 'kal' },
      gesendet: 'Sent', entwuerfe: '', papierkorb: '', gesendete_kopie: false,
    });
    expect([s.smtp.gleich, s.smtp.benutzer, s.carddav.gleich, s.caldav.gleich, s.caldav.benutzer, s.imap.port, s.gesendeteKopie])
      .toEqual([false, 'versand', true, false, 'kal', '143', false]);
  });

  it('shows own SMTP credentials as stored, also under the same user name, and keeps the choice through a save', () => {
    const gespeichert = (eigene: boolean | undefined, smtpBenutzer: string) => imapStart({
      imap: { host: 'i', port: 993, sicherheit: 'tls', benutzer: 'anna' },
      smtp: { host: 's', port: 587, sicherheit: 'starttls', benutzer: smtpBenutzer },
      carddav: null, caldav: null, gesendet: '', entwuerfe: '', papierkorb: '', gesendete_kopie: true,
      ...(eigene === undefined ? {} : { smtp_eigene_zugangsdaten: eigene }),
    });
    const faelle: [string, boolean | undefined, string, boolean, string][] = [
      ['own, same user name', true, 'anna', false, 'anna'],
      ['same', false, 'anna', true, ''],
      ['stored before the mark, same user', undefined, 'anna', true, ''],
      ['stored before the mark, other user', undefined, 'versand', false, 'versand'],
    ];
    for (const [name, eigene, benutzer, gleich, feld] of faelle) {
      const s = gespeichert(eigene, benutzer);
      expect([name, s.smtp.gleich, s.smtp.benutzer]).toEqual([name, gleich, feld]);
      s.imap.kennwort = 'a';
      s.smtp.kennwort = 'b';
      const { einstellungen, geheimnisse } = imapArgumente('anna@beispiel.de', s);
      expect([name, einstellungen.smtp_eigene_zugangsdaten, einstellungen.smtp.benutzer, geheimnisse.smtp])
        .toEqual([name, !gleich, 'anna' === benutzer || gleich ? 'anna' : benutzer, gleich ? 'a' : 'b']);
    }
  });

  it('proposes the sender name from the address until the user types one, and sends what the field shows', () => {
    const faelle: [string, string][] = [
      ['julia.hartmann@beispiel.de', 'Julia Hartmann'], ['max_m-mueller@x.de', 'Max M Mueller'],
      ['ömer@x.de', 'Ömer'], ['4711@x.de', ''], ['', ''],
    ];
    for (const [adresse, name] of faelle) expect([adresse, namensvorschlag(adresse)]).toEqual([adresse, name]);
    const s = imap(() => {});
    expect(imapArgumente('julia.hartmann@beispiel.de', s).einstellungen.name).toBe('Julia Hartmann');
    expect(imapArgumente('julia.hartmann@beispiel.de', { ...s, name: '' }).einstellungen.name).toBe('');
    expect(imapArgumente('julia.hartmann@beispiel.de', { ...s, name: ' Dr. Julia Hartmann ' }).einstellungen.name).toBe('Dr. Julia Hartmann');
    expect(imapStart({ ...imapArgumente('a@b.de', { ...s, name: 'Vertrieb' }).einstellungen }).name).toBe('Vertrieb');
    expect(jmapArgumente('julia.hartmann@beispiel.de', jmapStart()).einstellungen.name).toBe('Julia Hartmann');
    expect(jmapStart({ ...jmapArgumente('a@b.de', jmapStart()).einstellungen, name: '' }).name).toBe('');
  });

  it.each([['993', 993], ['0', null], ['65535', 65535], ['65536', null], ['1.5', null], ['', null]])('port %s', (text, zahl) => {
    expect(portZahl(text)).toBe(zahl);
  });
});

describe('JMAP form rules', () => {
  it.each<[string, (s: JmapStand) => void, boolean]>([
    ['complete', () => {}, true],
    ['no address', (s) => void (s.url = ''), false],
    ['no secret', (s) => void (s.zugang = ''), false],
    ['CalDAV without password', (s) => Object.assign(s.caldav, { an: true, url: 'https://c', benutzer: 'a' }), false],
    ['CalDAV complete', (s) => Object.assign(s.caldav, { an: true, url: 'https://c', benutzer: 'a', kennwort: 'k' }), true],
  ])('%s', (_name, aendern, bereit) => {
    expect(jmapBereit('a@b.de', jmap(aendern))).toBe(bereit);
  });

  it('sends origins typed on two lines with blank lines between as two', () => {
    expect(originsListe('https://a.example\n\n\n  https://b.example  \n')).toEqual(['https://a.example', 'https://b.example']);
    const { einstellungen, geheimnisse } = jmapArgumente('a@b.de', jmap((s) => void (s.origins = 'https://a.example\n\nhttps://b.example')));
    expect(einstellungen.erlaubte_origins).toEqual(['https://a.example', 'https://b.example']);
    expect(einstellungen.benutzer).toBe('a@b.de');
    expect(geheimnisse).toEqual({ zugang: 'geheim', carddav: '', caldav: '' });
  });
});

describe('disconnect losses', () => {
  const v = (notizen: number, notizenBeimAnbieter: boolean, aufgaben: number, aufgabenBeimAnbieter: boolean) =>
    ({ konto: 'anna@beispiel.de', notizen, notizenBeimAnbieter, aufgaben, aufgabenBeimAnbieter });
  it.each([
    ['one local note and three local tasks', v(1, false, 3, false), 'anna@beispiel.de: 1 Notiz und 3 Aufgaben'],
    ['notes at the provider, one local task', v(4, true, 1, false), 'anna@beispiel.de: 1 Aufgabe'],
    ['two local notes, tasks at the provider', v(2, false, 5, true), 'anna@beispiel.de: 2 Notizen'],
    ['notes all at the provider, no tasks', v(3, true, 0, false), null],
    ['nothing at all', v(0, false, 0, false), null],
  ])('%s', (_name, eintrag, zeile) => {
    const bleibt = verlusteBehalten([eintrag]);
    expect(bleibt.length ? verlustZeile(bleibt[0]) : null).toBe(zeile);
  });
});
