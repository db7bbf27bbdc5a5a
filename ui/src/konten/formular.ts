// The account forms' rules without the view: the form state, its start
// values, when the connect button is enabled, and the command's arguments.
// The core checks every server before it stores anything; the forms check
// only that nothing is missing.

export type Sicherheit = 'tls' | 'starttls';

export interface Mailserver {
  host: string;
  port: number;
  sicherheit: Sicherheit;
  benutzer: string;
}
export interface DavServer {
  url: string;
  benutzer: string;
}
/** The settings record of a standard account, as the core stores and sends it. */
export interface ImapEinstellungen {
  imap: Mailserver;
  smtp: Mailserver;
  carddav: DavServer | null;
  caldav: DavServer | null;
  gesendet: string;
  entwuerfe: string;
  papierkorb: string;
  gesendete_kopie: boolean;
  /** Missing in accounts stored before the form asked. */
  smtp_eigene_zugangsdaten?: boolean;
  /** The sender's display name in From; missing in accounts stored before. */
  name?: string;
}
export interface JmapEinstellungen {
  url: string;
  benutzer: string;
  anmeldung: 'kennwort' | 'token';
  account_id: string;
  erlaubte_origins: string[];
  carddav: DavServer | null;
  caldav: DavServer | null;
  name?: string;
}

/**
 * The display name proposed from the address: its local part split at ".", "_" and "-",
 * each piece capitalised ("julia.hartmann@…" gives "Julia Hartmann"); none without letters.
 */
export function namensvorschlag(adresse: string): string {
  const lokal = adresse.trim().split('@')[0] ?? '';
  if (!/\p{L}/u.test(lokal)) return '';
  return lokal.split(/[._-]+/).filter(Boolean).map((t) => t.charAt(0).toLocaleUpperCase('de-DE') + t.slice(1)).join(' ');
}

/** The name field's text: as typed once the user typed, else the proposal. */
export const absendername = (name: string | null, adresse: string) => (name ?? namensvorschlag(adresse));

/** Retention choices: days and label; 0 keeps all mail. */
export const AUFBEWAHRUNG: readonly [number, string][] = [
  [30, '1 Monat'], [90, '3 Monate'], [180, '6 Monate'], [365, '1 Jahr'], [1095, '3 Jahre'], [1825, '5 Jahre'], [0, 'Alle'],
];

export const PORTS: Record<'imap' | 'smtp', Record<Sicherheit, number>> = {
  imap: { tls: 993, starttls: 143 },
  smtp: { tls: 465, starttls: 587 },
};

/** A DAV service box: switched on, address, and either the receiving credentials or its own. */
export interface DavFeld {
  an: boolean;
  url: string;
  gleich: boolean;
  benutzer: string;
  kennwort: string;
}
export interface ServerFeld {
  host: string;
  sicherheit: Sicherheit;
  port: string;
  benutzer: string;
  kennwort: string;
}
export interface ImapStand {
  imap: ServerFeld;
  smtp: ServerFeld & { gleich: boolean };
  carddav: DavFeld;
  caldav: DavFeld;
  gesendet: string;
  entwuerfe: string;
  papierkorb: string;
  gesendeteKopie: boolean;
  /** null until the user types: the form shows the proposal from the address. */
  name: string | null;
}

const davAus = (): DavFeld => ({ an: false, url: '', gleich: true, benutzer: '', kennwort: '' });

function davAusStart(d: DavServer | null | undefined, imapBenutzer: string): DavFeld {
  if (!d) return davAus();
  const gleich = d.benutzer === imapBenutzer;
  return { an: true, url: d.url, gleich, benutzer: gleich ? '' : d.benutzer, kennwort: '' };
}

/** The form's start: the defaults of a new account, or the stored settings (no passwords). */
export function imapStart(start?: ImapEinstellungen | null): ImapStand {
  if (!start) {
    return {
      imap: { host: '', sicherheit: 'tls', port: '993', benutzer: '', kennwort: '' },
      smtp: { host: '', sicherheit: 'starttls', port: '587', benutzer: '', kennwort: '', gleich: true },
      carddav: davAus(), caldav: davAus(), gesendet: '', entwuerfe: '', papierkorb: '', gesendeteKopie: true, name: null,
    };
  }
  // As stored; an older account without the mark counts as same when the users match.
  const smtpGleich = !start.smtp_eigene_zugangsdaten && start.smtp.benutzer === start.imap.benutzer;
  return {
    imap: { host: start.imap.host, sicherheit: start.imap.sicherheit, port: String(start.imap.port), benutzer: start.imap.benutzer, kennwort: '' },
    smtp: {
      host: start.smtp.host, sicherheit: start.smtp.sicherheit, port: String(start.smtp.port),
      benutzer: smtpGleich ? '' : start.smtp.benutzer, kennwort: '', gleich: smtpGleich,
    },
    carddav: davAusStart(start.carddav, start.imap.benutzer),
    caldav: davAusStart(start.caldav, start.imap.benutzer),
    gesendet: start.gesendet ?? '', entwuerfe: start.entwuerfe ?? '', papierkorb: start.papierkorb ?? '',
    gesendeteKopie: start.gesendete_kopie !== false,
    name: start.name ?? null,
  };
}

export const voll = (s: string) => s.trim() !== '';
export const adresseGueltig = (adresse: string) => adresse.includes('@');

/** A port as the core takes it: a whole number from 1 to 65,535, or none. */
export function portZahl(text: string): number | null {
  if (!/^\s*\d+\s*$/.test(text)) return null;
  const n = Number(text);
  return n >= 1 && n <= 65_535 ? n : null;
}

function davBereit(d: DavFeld, eigeneNoetig: boolean): boolean {
  if (!d.an) return true;
  if (!voll(d.url)) return false;
  return (!eigeneNoetig && d.gleich) || (voll(d.benutzer) && d.kennwort !== '');
}

export function imapBereit(adresse: string, s: ImapStand): boolean {
  return (
    adresseGueltig(adresse) && voll(s.imap.host) && voll(s.smtp.host) && s.imap.kennwort !== '' &&
    portZahl(s.imap.port) !== null && portZahl(s.smtp.port) !== null &&
    (s.smtp.gleich || (voll(s.smtp.benutzer) && s.smtp.kennwort !== '')) &&
    davBereit(s.carddav, false) && davBereit(s.caldav, false)
  );
}

/** The arguments of `imap_verbinden` besides the address and the retention. */
export function imapArgumente(adresse: string, s: ImapStand): { einstellungen: ImapEinstellungen; geheimnisse: Record<'imap' | 'smtp' | 'carddav' | 'caldav', string> } {
  const benutzer = s.imap.benutzer.trim() || adresse.trim();
  const dav = (d: DavFeld): DavServer | null => (d.an ? { url: d.url.trim(), benutzer: d.gleich ? benutzer : d.benutzer.trim() } : null);
  const davKennwort = (d: DavFeld) => (d.an ? (d.gleich ? s.imap.kennwort : d.kennwort) : '');
  return {
    einstellungen: {
      imap: { host: s.imap.host.trim(), port: portZahl(s.imap.port) ?? 0, sicherheit: s.imap.sicherheit, benutzer },
      smtp: { host: s.smtp.host.trim(), port: portZahl(s.smtp.port) ?? 0, sicherheit: s.smtp.sicherheit, benutzer: s.smtp.gleich ? benutzer : s.smtp.benutzer.trim() },
      carddav: dav(s.carddav),
      caldav: dav(s.caldav),
      gesendet: s.gesendet, entwuerfe: s.entwuerfe, papierkorb: s.papierkorb, gesendete_kopie: s.gesendeteKopie,
      smtp_eigene_zugangsdaten: !s.smtp.gleich,
      name: absendername(s.name, adresse).trim(),
    },
    geheimnisse: {
      imap: s.imap.kennwort,
      smtp: s.smtp.gleich ? s.imap.kennwort : s.smtp.kennwort,
      carddav: davKennwort(s.carddav),
      caldav: davKennwort(s.caldav),
    },
  };
}

/** The same state with every password emptied. */
export function imapOhneKennwoerter(s: ImapStand): ImapStand {
  return {
    ...s,
    imap: { ...s.imap, kennwort: '' }, smtp: { ...s.smtp, kennwort: '' },
    carddav: { ...s.carddav, kennwort: '' }, caldav: { ...s.caldav, kennwort: '' },
  };
}

export interface JmapStand {
  url: string;
  anmeldung: 'kennwort' | 'token';
  benutzer: string;
  zugang: string;
  carddav: DavFeld;
  caldav: DavFeld;
  accountId: string;
  origins: string;
  name: string | null;
}

export function jmapStart(start?: JmapEinstellungen | null): JmapStand {
  const dav = (d: DavServer | null | undefined): DavFeld =>
    d ? { an: true, url: d.url, gleich: false, benutzer: d.benutzer, kennwort: '' } : { ...davAus(), gleich: false };
  return {
    url: start?.url ?? '', anmeldung: start?.anmeldung === 'token' ? 'token' : 'kennwort', benutzer: start?.benutzer ?? '', zugang: '',
    carddav: dav(start?.carddav), caldav: dav(start?.caldav),
    accountId: start?.account_id ?? '', origins: (start?.erlaubte_origins ?? []).join('\n'),
    name: start?.name ?? null,
  };
}

export function jmapBereit(adresse: string, s: JmapStand): boolean {
  return adresseGueltig(adresse) && voll(s.url) && s.zugang !== '' && davBereit(s.carddav, true) && davBereit(s.caldav, true);
}

/** Origins one per line; any white space separates, empty entries drop out. */
export function originsListe(text: string): string[] {
  return text.split(/\s+/).filter((o) => o !== '');
}

export function jmapArgumente(adresse: string, s: JmapStand): { einstellungen: JmapEinstellungen; geheimnisse: Record<'zugang' | 'carddav' | 'caldav', string> } {
  const dav = (d: DavFeld): DavServer | null => (d.an ? { url: d.url.trim(), benutzer: d.benutzer.trim() } : null);
  return {
    einstellungen: {
      url: s.url.trim(), benutzer: s.benutzer.trim() || adresse.trim(), anmeldung: s.anmeldung, account_id: s.accountId.trim(),
      erlaubte_origins: originsListe(s.origins), carddav: dav(s.carddav), caldav: dav(s.caldav),
      name: absendername(s.name, adresse).trim(),
    },
    geheimnisse: { zugang: s.zugang, carddav: s.carddav.an ? s.carddav.kennwort : '', caldav: s.caldav.an ? s.caldav.kennwort : '' },
  };
}

export function jmapOhneKennwoerter(s: JmapStand): JmapStand {
  return { ...s, zugang: '', carddav: { ...s.carddav, kennwort: '' }, caldav: { ...s.caldav, kennwort: '' } };
}

/** German digit grouping. */
export const zahl = (n: number) => n.toLocaleString('de-DE');

/** A mail or draft still in an account's outbox, as `trennen_verlust` names it. */
export interface Unversandt {
  marke: string;
  betreff: string;
  an: string;
  unklar: boolean;
}

export interface TrennVerlust {
  konto: string;
  notizen: number;
  notizenBeimAnbieter: boolean;
  aufgaben: number;
  aufgabenBeimAnbieter: boolean;
  postausgang?: Unversandt[];
}

/** Every unsent mail of the entries, with its account. */
export function unversandtAus(liste: readonly TrennVerlust[]): (Unversandt & { konto: string })[] {
  return liste.flatMap((v) => (v.postausgang ?? []).map((u) => ({ ...u, konto: v.konto })));
}

/** "<konto>: „Betreff“ an <an>", and for one that may have gone out the warning after it. */
export function unversandtZeile(u: Unversandt & { konto: string }): string {
  const zeile = `${u.konto}: „${u.betreff || '(ohne Betreff)'}“${u.an ? ` an ${u.an}` : ''}`;
  return u.unklar ? `${zeile} — Kann bereits versendet sein.` : zeile;
}

/** The entries of `trennen_verlust` that would lose something: local-only notes or tasks. */
export function verlusteBehalten(liste: readonly TrennVerlust[]): TrennVerlust[] {
  return liste.filter((v) => (v.notizen > 0 && !v.notizenBeimAnbieter) || (v.aufgaben > 0 && !v.aufgabenBeimAnbieter));
}

/** "<konto>: 1 Notiz und 3 Aufgaben": only what stays local. */
export function verlustZeile(v: TrennVerlust): string {
  const teile: string[] = [];
  if (v.notizen > 0 && !v.notizenBeimAnbieter) teile.push(`${zahl(v.notizen)}${v.notizen === 1 ? ' Notiz' : ' Notizen'}`);
  if (v.aufgaben > 0 && !v.aufgabenBeimAnbieter) teile.push(`${zahl(v.aufgaben)}${v.aufgaben === 1 ? ' Aufgabe' : ' Aufgaben'}`);
  return `${v.konto}: ${teile.join(' und ')}`;
}

export function protokollLabel(protokoll: string | undefined): string {
  switch (protokoll) {
    case 'graph': return 'Microsoft 365 · Graph';
    case 'imap': return 'IMAP / SMTP';
    case 'jmap': return 'JMAP';
    default: return 'Exchange · EWS';
  }
}

export function kontoart(protokoll: string | undefined): string {
  switch (protokoll) {
    case 'graph': return 'Microsoft 365';
    case 'imap': return 'IMAP / SMTP';
    case 'jmap': return 'JMAP';
    default: return 'Exchange';
  }
}

export const zustellung = (protokoll: string | undefined) => (protokoll === 'graph' || protokoll === 'jmap' ? 'Abfrage' : 'Push');
