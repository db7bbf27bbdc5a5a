// The signature details and the six templates that turn them into
// signature HTML. Every user text is escaped; only the house colour goes in
// as it stands (the core stores nothing but "#rrggbb" there).

export interface SignaturAngaben {
  department: string;
  meetingUrl: string;
  privacyInfo: string;
  name: string;
  rolle: string;
  firma: string;
  email: string;
  telefon: string;
  mobil: string;
  webseite: string;
  strasse: string;
  plz: string;
  ort: string;
  pflicht: boolean;
  sitz: string;
  gericht: string;
  hrnummer: string;
  geschaeftsfuehrer: string;
  aufsichtsrat: string;
  ustid: string;
  farbe: string;
  logo: string;
  logoHoehe: number;
  logoBreiteNatur: number;
  logoHoeheNatur: number;
}
export type Textfeld = Exclude<keyof SignaturAngaben, 'pflicht' | 'logoHoehe' | 'logoBreiteNatur' | 'logoHoeheNatur'>;

export const HAUSFARBE = '#2563eb';
export const ANGABEN_VORGABE: SignaturAngaben = {
  department: '', meetingUrl: '', privacyInfo: '', name: '', rolle: '', firma: '', email: '', telefon: '', mobil: '',
  webseite: '', strasse: '', plz: '', ort: '', pflicht: false, sitz: '', gericht: '', hrnummer: '', geschaeftsfuehrer: '',
  aufsichtsrat: '', ustid: '', farbe: HAUSFARBE, logo: '', logoHoehe: 0, logoBreiteNatur: 0, logoHoeheNatur: 0,
};

/** The interface defaults overlaid with a loaded record: known keys of the right type only. */
export function angabenAus(roh: unknown): SignaturAngaben {
  const a: SignaturAngaben = { ...ANGABEN_VORGABE };
  if (!roh || typeof roh !== 'object') return a;
  const r = roh as Record<string, unknown>;
  for (const k of Object.keys(ANGABEN_VORGABE) as (keyof SignaturAngaben)[]) {
    const v = r[k];
    if (typeof v === typeof ANGABEN_VORGABE[k]) (a as unknown as Record<string, unknown>)[k] = v;
  }
  return a;
}

export const HAUPTFELDER: { schluessel: Textfeld; label: string }[] = [
  { schluessel: 'name', label: 'Name' },
  { schluessel: 'rolle', label: 'Funktion' },
  { schluessel: 'department', label: 'Abteilung' },
  { schluessel: 'firma', label: 'Firma' },
  { schluessel: 'email', label: 'E-Mail' },
  { schluessel: 'telefon', label: 'Telefon' },
  { schluessel: 'mobil', label: 'Mobil' },
  { schluessel: 'webseite', label: 'Webseite' },
  { schluessel: 'meetingUrl', label: 'Meeting-Link' },
  { schluessel: 'strasse', label: 'Straße' },
  { schluessel: 'plz', label: 'PLZ' },
  { schluessel: 'ort', label: 'Ort' },
];
export const FELDGRENZEN: Partial<Record<Textfeld, number>> = { meetingUrl: 2048, department: 160 };

export const PFLICHTFELDER: { schluessel: Textfeld; label: string; beispiel: string; muss: boolean }[] = [
  { schluessel: 'firma', label: 'Firma (mit Rechtsform)', beispiel: 'Muster Handel GmbH', muss: true },
  { schluessel: 'sitz', label: 'Sitz der Gesellschaft', beispiel: 'Hamburg', muss: true },
  { schluessel: 'gericht', label: 'Registergericht', beispiel: 'Amtsgericht Hamburg', muss: true },
  { schluessel: 'hrnummer', label: 'Handelsregister-Nr.', beispiel: 'HRB 12345', muss: true },
  { schluessel: 'geschaeftsfuehrer', label: 'Geschäftsführer', beispiel: 'Erika Muster, Max Beispiel', muss: true },
  { schluessel: 'aufsichtsrat', label: 'Aufsichtsratsvorsitz', beispiel: 'nur falls vorhanden', muss: false },
  { schluessel: 'ustid', label: 'USt-IdNr.', beispiel: 'DE123456789', muss: false },
];

export const FARBPALETTE = ['#2563eb', '#0f766e', '#b91c1c', '#7c3aed', '#c2410c', '#334155'];

export const LOGO_VORGABE = 44;
export const LOGO_MIN = 20;
export const LOGO_MAX = 200;
export const AUTOSPEICHERN_MS = 700;
export const LOGO_GRENZE = 300_000;
export const MESSFRIST_MS = 4_000;

// ---- helpers ---------------------------------------------------------------

const SCHRIFT = "font-family:'Segoe UI',Arial,Helvetica,sans-serif";
const TEXT = '#4b5563';
const ZWEIT = '#6b7280';
const NAME = '#111827';
const LINIE = '#d1d5db';

export function escape(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

const gesetzt = (t: string) => t.trim() !== '';

export function verbinden(teile: readonly string[], trenner: string): string {
  return teile.filter(gesetzt).join(trenner);
}

export function adresszeile(a: SignaturAngaben): string {
  return verbinden([a.strasse, verbinden([a.plz, a.ort], ' ')], ', ');
}

const SCHEMA = /^[a-z][a-z0-9+.-]*:/i;
const STEUERZEICHEN = /[\u0000-\u001f\u007f]/;

/**
 * A checked web address: the text with "https://" in front unless it
 * begins with a scheme; it must then be an absolute http or https address
 * without user name and password. Answers the normalised address or null.
 */
export function webadresse(text: string): string | null {
  if (text === '' || STEUERZEICHEN.test(text)) return null;
  const t = text.trim();
  if (t === '') return null;
  let url: URL;
  try {
    url = new URL(SCHEMA.test(t) ? t : `https://${t}`);
  } catch {
    return null;
  }
  if (url.protocol !== 'http:' && url.protocol !== 'https:') return null;
  if (url.username !== '' || url.password !== '') return null;
  return url.href;
}

export function logoHoehe(a: Pick<SignaturAngaben, 'logoHoehe'>): number {
  const h = Math.round(a.logoHoehe);
  if (!Number.isFinite(h) || h <= 0) return LOGO_VORGABE;
  return Math.min(LOGO_MAX, Math.max(LOGO_MIN, h));
}

export function logoBreite(a: Pick<SignaturAngaben, 'logoBreiteNatur' | 'logoHoeheNatur'>, hoehe: number): number {
  if (!(a.logoBreiteNatur > 0 && a.logoHoeheNatur > 0)) return 0;
  return Math.max(1, Math.round((hoehe * a.logoBreiteNatur) / a.logoHoeheNatur));
}

function logoTag(a: SignaturAngaben): string {
  const h = logoHoehe(a);
  const b = logoBreite(a, h);
  const alt = gesetzt(a.firma) ? escape(a.firma) : 'Logo';
  const masse = b
    ? `width="${b}" height="${h}" style="width:${b}px;height:${h}px;border:0;display:block"`
    : `height="${h}" style="height:${h}px"`;
  return `<img src="${escape(a.logo)}" alt="${alt}" ${masse}>`;
}

function logoBlock(a: SignaturAngaben): string {
  return a.logo ? `<div style="margin-bottom:8px">${logoTag(a)}</div>` : '';
}

function verweis(href: string, text: string, farbe: string): string {
  return `<a href="${escape(href)}" style="color:${farbe};text-decoration:none">${text}</a>`;
}

function mailLink(a: SignaturAngaben, farbe: string): string {
  return gesetzt(a.email) ? verweis(`mailto:${a.email}`, escape(a.email), farbe) : '';
}

// A typed scheme must be http or https (a "javascript:" link would run in
// the live previews); without one the address is taken as https.
function webLink(a: SignaturAngaben, farbe: string): string {
  const t = a.webseite.trim();
  if (t === '') return '';
  const ziel = SCHEMA.test(t) ? webadresse(t) : `https://${t}`;
  return ziel ? verweis(ziel, escape(a.webseite), farbe) : '';
}

function meetingLink(a: SignaturAngaben, farbe: string): string {
  const ziel = webadresse(a.meetingUrl);
  return ziel ? verweis(ziel, 'Termin vereinbaren', farbe) : '';
}

function zeile(label: string, wert: string): string {
  if (wert === '') return '';
  const kopf = label ? `<span style="color:${ZWEIT}">${label}</span> ` : '';
  return `<div style="margin-bottom:2px">${kopf}${wert}</div>`;
}

// The five ways of reaching the user in a template's row form: telephone,
// mobile, mail, web site and meeting link.
function erreichbar(a: SignaturAngaben, farbe: string, reihe: (label: string, wert: string) => string, labels: string[],
  nummer: (t: string) => string = escape): string {
  const werte = [gesetzt(a.telefon) ? nummer(a.telefon) : '', gesetzt(a.mobil) ? nummer(a.mobil) : '', mailLink(a, farbe), webLink(a, farbe), meetingLink(a, farbe)];
  return werte.map((w, i) => reihe(labels[i], w)).join('');
}

/** An escaped text, or '' when it is blank. */
const feld = (t: string) => (gesetzt(t) ? escape(t) : '');

function mitLabel(label: string, wert: string): string {
  return gesetzt(wert) ? `${label}${escape(wert)}` : '';
}

function pflichtfuss(a: SignaturAngaben): string {
  if (!a.pflicht) return '';
  const zeilen = [
    verbinden([escape(a.firma), mitLabel('Sitz: ', a.sitz), verbinden([escape(a.gericht), escape(a.hrnummer)], ' ')], ' · '),
    mitLabel('Geschäftsführer: ', a.geschaeftsfuehrer),
    mitLabel('Vorsitz des Aufsichtsrats: ', a.aufsichtsrat),
    mitLabel('USt-IdNr.: ', a.ustid),
  ].filter((z) => z !== '');
  if (!zeilen.length) return '';
  return `<div style="margin-top:10px;border-top:1px solid #e5e7eb;padding-top:6px;font-size:10.5px;line-height:1.45;color:#9ca3af">${zeilen.map((z) => `<div>${z}</div>`).join('')}</div>`;
}

function datenschutz(a: SignaturAngaben): string {
  if (!gesetzt(a.privacyInfo)) return '';
  const t = a.privacyInfo.trim();
  const ziel = /^(https?:\/\/|www\.)/i.test(t) && !/\s/.test(t) ? webadresse(t) : null;
  const inhalt = ziel ? verweis(ziel, 'Datenschutz-Information', ZWEIT) : escape(a.privacyInfo).replace(/\r\n|\r|\n/g, '<br>');
  return `<div style="margin-top:10px;font-size:11px;line-height:1.5;color:${ZWEIT}">${inhalt}</div>`;
}

const textStil = (groesse: string, zeilenhoehe: string) => `${SCHRIFT};font-size:${groesse};line-height:${zeilenhoehe};color:${TEXT}`;
const aussen = (groesse: string, zeilenhoehe: string, inhalt: string) => `<div style="${textStil(groesse, zeilenhoehe)}">${inhalt}</div>`;
const div = (stil: string, inhalt: string) => (inhalt === '' ? '' : stil ? `<div style="${stil}">${inhalt}</div>` : `<div>${inhalt}</div>`);
const span = (stil: string, inhalt: string) => (gesetzt(inhalt) ? `<span style="${stil}">${inhalt}</span>` : '');
const TABELLE = 'role="presentation" cellpadding="0" cellspacing="0" border="0"';

// ---- templates -------------------------------------------------------------

function schlicht(a: SignaturAngaben): string {
  const abstand = [a.telefon, a.mobil, a.email, a.webseite].some(gesetzt);
  return aussen('13px', '1.5', [
    logoBlock(a),
    div(`font-weight:600;color:${NAME}`, feld(a.name)),
    div(`color:${ZWEIT}`, verbinden([escape(a.rolle), escape(a.department), escape(a.firma)], ' · ')),
    abstand ? '<div style="height:8px"></div>' : '',
    erreichbar(a, TEXT, zeile, ['Tel.', 'Mobil', '', '', '']),
    div(`margin-top:8px;color:${ZWEIT}`, escape(adresszeile(a))),
    pflichtfuss(a),
    datenschutz(a),
  ].join(''));
}

function kontaktteile(a: SignaturAngaben, farbe: string): string[] {
  return [mitLabel('Tel. ', a.telefon), mitLabel('Mobil ', a.mobil), mailLink(a, farbe), webLink(a, farbe), meetingLink(a, farbe)];
}

function linie(a: SignaturAngaben): string {
  const kopf = verbinden([
    span(`font-weight:600;color:${NAME}`, escape(a.name)),
    span(`color:${ZWEIT}`, verbinden([escape(a.rolle), escape(a.department)], ' · ')),
  ], ' &nbsp;|&nbsp; ');
  return aussen('13px', '1.55', [
    logoBlock(a),
    div(`font-weight:600;color:${a.farbe};letter-spacing:.02em`, feld(a.firma)),
    div('margin-top:2px', kopf),
    `<div style="border-top:1px solid ${LINIE};margin:7px 0 6px;width:340px"></div>`,
    div('', verbinden(kontaktteile(a, a.farbe), ' &nbsp;·&nbsp; ')),
    div(`color:${ZWEIT};margin-top:3px`, escape(adresszeile(a))),
    pflichtfuss(a),
    datenschutz(a),
  ].join(''));
}

function balken(a: SignaturAngaben): string {
  const [tel, mobil, ...links] = kontaktteile(a, a.farbe);
  const inhalt = [
    div(`font-weight:600;color:${NAME};font-size:14px`, feld(a.name)),
    div(`color:${ZWEIT}`, verbinden([escape(a.rolle), escape(a.department), escape(a.firma)], ' · ')),
    div('margin-top:6px', verbinden([tel, mobil], ' &nbsp;·&nbsp; ')),
    div('', verbinden(links, ' &nbsp;·&nbsp; ')),
    div(`color:${ZWEIT};margin-top:6px`, escape(adresszeile(a))),
  ].join('');
  const tabelle = `<table ${TABELLE} style="border-collapse:collapse"><tr>` +
    `<td style="width:3px;background-color:${a.farbe};font-size:0;line-height:0">&nbsp;</td>` +
    `<td style="padding-left:12px;${textStil('13px', '1.5')}">${inhalt}</td></tr></table>`;
  return aussen('13px', '1.5', logoBlock(a) + tabelle + pflichtfuss(a) + datenschutz(a));
}

function zwei(a: SignaturAngaben): string {
  const links = [
    div(`font-weight:600;color:${NAME};font-size:14px`, feld(a.name)),
    div(`color:${ZWEIT}`, feld(a.rolle)),
    div(`color:${ZWEIT}`, feld(a.department)),
    div(`margin-top:6px;font-weight:600;color:${a.farbe}`, feld(a.firma)),
    div(`color:${ZWEIT}`, escape(adresszeile(a))),
  ].join('');
  const rechts = erreichbar(a, a.farbe, zeile, ['Tel.', 'Mobil', '', '', '']);
  const spalten = rechts
    ? `<table ${TABELLE} style="border-collapse:collapse"><tr>` +
      `<td valign="top" style="padding-right:16px;${textStil('13px', '1.5')}">${links}</td>` +
      `<td valign="top" style="border-left:1px solid ${LINIE};padding-left:16px;${textStil('13px', '1.5')}">${rechts}</td></tr></table>`
    : links;
  return aussen('13px', '1.5', logoBlock(a) + spalten + pflichtfuss(a) + datenschutz(a));
}

const K_DUNKEL = '#223039';
const K_TEXT = '#4d606b';
const K_LINIE = '#b8c7ce';

function telLink(nummer: string): string {
  return verweis(`tel:${nummer.replace(/[^0-9+]/g, '')}`, escape(nummer), K_TEXT);
}

function karte(a: SignaturAngaben): string {
  const tabelle = (stil: string, inhalt: string, breite?: number) =>
    `<table ${TABELLE}${breite ? ` width="${breite}"` : ''} style="border-collapse:collapse;${SCHRIFT}${stil}">${inhalt}</table>`;
  const reihe = (stil: string, inhalt: string) => (inhalt === '' ? '' : `<tr><td${stil ? ` style="${stil}"` : ''}>${inhalt}</td></tr>`);
  const text = (stil: string) => `${stil};${SCHRIFT}`;
  const h = logoHoehe(a);
  const spalte = Math.max(190, a.logo ? logoBreite(a, h) : 0);

  const links = [
    reihe(text(`padding-bottom:11px;border-bottom:1px solid ${K_LINIE};font-size:16px;line-height:19px;font-weight:bold;color:${K_DUNKEL}`), feld(a.name)),
    reihe(text(`padding-top:11px;font-size:13px;line-height:16px;font-weight:bold;color:${a.farbe}`), feld(a.rolle)),
    reihe(text(`padding-top:4px;font-size:12px;line-height:17px;color:${K_TEXT}`), feld(a.department)),
    reihe('padding-top:17px', a.logo ? logoTag(a) : ''),
  ].join('');

  const pflicht = a.pflicht
    ? [mitLabel('Sitz: ', a.sitz), mitLabel('Registernummer: ', a.hrnummer), mitLabel('Registergericht: ', a.gericht),
      mitLabel('Geschäftsführer: ', a.geschaeftsfuehrer), mitLabel('Vorsitz des Aufsichtsrats: ', a.aufsichtsrat),
      mitLabel('USt-IdNr.: ', a.ustid)].filter((z) => z !== '').join('<br>')
    : '';
  const kontakt = (label: string, wert: string) =>
    wert === '' ? '' : `<tr><td valign="top" style="${text('padding-right:8px;font-weight:bold')}">${label}</td><td style="${SCHRIFT}">${wert}</td></tr>`;
  const kontakte = erreichbar(a, a.farbe, kontakt, ['Fon', 'Mobil', 'Mail', 'Web', 'Termin'], telLink);
  const rechts = [
    reihe(text(`font-size:13px;line-height:17px;font-weight:bold;color:${K_DUNKEL}`), feld(a.firma)),
    reihe(text(`padding-top:4px;font-size:12px;line-height:17px;color:${K_TEXT}`), escape(adresszeile(a))),
    reihe(text(`padding-top:12px;font-size:11px;line-height:17px;color:${K_TEXT}`), pflicht),
    reihe('padding-top:12px', kontakte ? tabelle(`;font-size:12px;line-height:21px;color:${K_TEXT}`, kontakte) : ''),
  ].join('');
  const schutz = datenschutz(a);
  if (rechts === '' && schutz === '') return tabelle('', links);
  return tabelle(`;color:${K_DUNKEL}`,
    `<tr><td valign="top" width="${spalte}" style="width:${spalte}px;padding-right:23px">${tabelle(`;width:${spalte}px`, links, spalte)}</td>` +
    `<td valign="top" style="border-left:1px solid ${K_LINIE};padding-left:22px">${tabelle('', rechts + reihe('', schutz))}</td></tr>`);
}

function kompakt(a: SignaturAngaben): string {
  const kopf = verbinden([span(`font-weight:600;color:${NAME}`, escape(a.name)), escape(a.rolle), escape(a.department), escape(a.firma)], ' &nbsp;·&nbsp; ');
  return aussen('12.5px', '1.5', [
    div('', kopf),
    div(`color:${ZWEIT}`, verbinden(kontaktteile(a, a.farbe), ' &nbsp;·&nbsp; ')),
    pflichtfuss(a),
    datenschutz(a),
  ].join(''));
}

export interface SignaturVorlage {
  id: string;
  name: string;
  beschreibung: string;
  bauen: (a: SignaturAngaben) => string;
}

export const VORLAGEN: SignaturVorlage[] = [
  { id: 'schlicht', name: 'Schlicht', beschreibung: 'Nur Text, keine Linien. Kommt überall gleich an — auch dort, wo Bilder abgeschaltet sind.', bauen: schlicht },
  { id: 'linie', name: 'Mit Trennlinie', beschreibung: 'Name über einer dünnen Linie, die Angaben darunter. Der Klassiker im Geschäftsverkehr.', bauen: linie },
  { id: 'balken', name: 'Farbbalken', beschreibung: 'Ein schmaler Balken in der Hausfarbe links neben den Angaben. Fällt auf, ohne ein Bild zu brauchen.', bauen: balken },
  { id: 'zwei', name: 'Zweispaltig', beschreibung: 'Person links, Erreichbarkeit rechts, getrennt durch eine senkrechte Linie. Für viele Angaben.', bauen: zwei },
  { id: 'karte', name: 'Visitenkarte', beschreibung: 'Name und Logo links, Firma und Erreichbarkeit rechts, dazwischen eine senkrechte Linie. Die Vorlage für ein Logo.', bauen: karte },
  { id: 'kompakt', name: 'Einzeilig', beschreibung: 'Alles in wenige Zeilen. Für Antwortketten, in denen sich sonst zehn Signaturen stapeln.', bauen: kompakt },
];

/** Labels of the blank required fields of the legal footer. */
export function offenePflichtfelder(a: SignaturAngaben): string[] {
  return PFLICHTFELDER.filter((f) => f.muss && !gesetzt(a[f.schluessel])).map((f) => f.label);
}

/** Whether a meeting link is typed but not usable. */
export function meetingLinkFalsch(a: Pick<SignaturAngaben, 'meetingUrl'>): boolean {
  return gesetzt(a.meetingUrl) && webadresse(a.meetingUrl) === null;
}

// ---- logo ------------------------------------------------------------------

const MAILBILDER = ['image/png', 'image/jpeg', 'image/gif', 'image/webp', 'image/bmp'];

/**
 * Why a chosen file cannot be the logo, or null. Only the image types that
 * mail programs show pass: an SVG would be refused when stored.
 */
export function logoTypFehler(name: string, typ: string): string | null {
  if (!typ.startsWith('image/')) return `${name} ist kein Bild.`;
  if (!MAILBILDER.includes(typ.toLowerCase())) {
    return `${name} ist kein Bild, das Mailprogramme zeigen — bitte PNG, JPEG, GIF, WebP oder BMP wählen.`;
  }
  return null;
}

export function logoZuGross(name: string, daten: string): string | null {
  if (daten.length <= LOGO_GRENZE) return null;
  return `${name} ist ${Math.round(daten.length / 1024)} KB gross — mehr als ${Math.round(LOGO_GRENZE / 1024)} KB geht nicht, denn das Logo hängt an jeder Mail. Ein Logo braucht selten mehr als 20 KB.`;
}

export function logoMeldung(laenge: number, natur: { breite: number; hoehe: number } | null, hoehe: number): string {
  const kb = Math.max(1, Math.round(laenge / 1024));
  return natur
    ? `Logo übernommen (${kb} KB, ${natur.breite}×${natur.hoehe} Punkte). In der Signatur steht es ${hoehe} Punkte hoch — die Höhe lässt sich unten einstellen.`
    : `Logo übernommen (${kb} KB). Die Grösse liess sich nicht messen; die Breite wird beim Speichern nachgemessen.`;
}
