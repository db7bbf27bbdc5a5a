// The six templates for one full and one sparse record, written by hand
// from the rendering rules; the pieces several templates share are named once.
import { ANGABEN_VORGABE, type SignaturAngaben } from '../signaturvorlagen';

export const VOLL: SignaturAngaben = {
  ...ANGABEN_VORGABE,
  name: 'Anna Berger', rolle: 'Leitung Vertrieb', department: 'Außendienst', firma: 'Muster & Söhne <GmbH> "Nord"',
  email: 'anna@muster.de', telefon: '+49 40 123-45', mobil: '0171 5551234', webseite: 'www.muster.de', meetingUrl: 'cal.muster.de/anna',
  strasse: 'Hafenweg 3', plz: '20457', ort: 'Hamburg', pflicht: true, sitz: 'Hamburg', gericht: 'Amtsgericht Hamburg', hrnummer: 'HRB 12345',
  geschaeftsfuehrer: 'Erika Muster', aufsichtsrat: 'Max Beispiel', ustid: 'DE123456789', farbe: '#0f766e',
  logo: 'data:image/png;base64,iVBORw0KGgo=', logoHoehe: 0, logoBreiteNatur: 200, logoHoeheNatur: 100,
  privacyInfo: 'https://muster.de/datenschutz',
};
export const KNAPP: SignaturAngaben = { ...ANGABEN_VORGABE, name: 'Ben Kurz', email: 'ben@kurz.de' };

const F = "font-family:'Segoe UI',Arial,Helvetica,sans-serif";
const T13 = `${F};font-size:13px;line-height:1.5;color:#4b5563`;
const TAB = 'role="presentation" cellpadding="0" cellspacing="0" border="0"';
const FIRMA = 'Muster &amp; Söhne &lt;GmbH&gt; &quot;Nord&quot;';
const IMG = `<img src="data:image/png;base64,iVBORw0KGgo=" alt="${FIRMA}" width="88" height="44" style="width:88px;height:44px;border:0;display:block">`;
const LOGO = `<div style="margin-bottom:8px">${IMG}</div>`;
const MAIL = (c: string) => `<a href="mailto:anna@muster.de" style="color:${c};text-decoration:none">anna@muster.de</a>`;
const WEB = (c: string) => `<a href="https://www.muster.de" style="color:${c};text-decoration:none">www.muster.de</a>`;
const TERMIN = (c: string) => `<a href="https://cal.muster.de/anna" style="color:${c};text-decoration:none">Termin vereinbaren</a>`;
const FUSS = '<div style="margin-top:10px;border-top:1px solid #e5e7eb;padding-top:6px;font-size:10.5px;line-height:1.45;color:#9ca3af">' +
  `<div>${FIRMA} · Sitz: Hamburg · Amtsgericht Hamburg HRB 12345</div><div>Geschäftsführer: Erika Muster</div>` +
  '<div>Vorsitz des Aufsichtsrats: Max Beispiel</div><div>USt-IdNr.: DE123456789</div></div>';
const SCHUTZ = '<div style="margin-top:10px;font-size:11px;line-height:1.5;color:#6b7280">' +
  '<a href="https://muster.de/datenschutz" style="color:#6b7280;text-decoration:none">Datenschutz-Information</a></div>';
const P = ' &nbsp;·&nbsp; ';
const BEN = (c: string) => `<a href="mailto:ben@kurz.de" style="color:${c};text-decoration:none">ben@kurz.de</a>`;

export const ERWARTET: Record<string, [string, string]> = {
  schlicht: [
    `<div style="${T13}">${LOGO}<div style="font-weight:600;color:#111827">Anna Berger</div>` +
    `<div style="color:#6b7280">Leitung Vertrieb · Außendienst · ${FIRMA}</div><div style="height:8px"></div>` +
    '<div style="margin-bottom:2px"><span style="color:#6b7280">Tel.</span> +49 40 123-45</div>' +
    '<div style="margin-bottom:2px"><span style="color:#6b7280">Mobil</span> 0171 5551234</div>' +
    `<div style="margin-bottom:2px">${MAIL('#4b5563')}</div><div style="margin-bottom:2px">${WEB('#4b5563')}</div>` +
    `<div style="margin-bottom:2px">${TERMIN('#4b5563')}</div><div style="margin-top:8px;color:#6b7280">Hafenweg 3, 20457 Hamburg</div>${FUSS}${SCHUTZ}</div>`,
    `<div style="${T13}"><div style="font-weight:600;color:#111827">Ben Kurz</div><div style="height:8px"></div>` +
    `<div style="margin-bottom:2px">${BEN('#4b5563')}</div></div>`,
  ],
  linie: [
    `<div style="${F};font-size:13px;line-height:1.55;color:#4b5563">${LOGO}` +
    `<div style="font-weight:600;color:#0f766e;letter-spacing:.02em">${FIRMA}</div>` +
    '<div style="margin-top:2px"><span style="font-weight:600;color:#111827">Anna Berger</span> &nbsp;|&nbsp; <span style="color:#6b7280">Leitung Vertrieb · Außendienst</span></div>' +
    '<div style="border-top:1px solid #d1d5db;margin:7px 0 6px;width:340px"></div>' +
    `<div>Tel. +49 40 123-45${P}Mobil 0171 5551234${P}${MAIL('#0f766e')}${P}${WEB('#0f766e')}${P}${TERMIN('#0f766e')}</div>` +
    `<div style="color:#6b7280;margin-top:3px">Hafenweg 3, 20457 Hamburg</div>${FUSS}${SCHUTZ}</div>`,
    `<div style="${F};font-size:13px;line-height:1.55;color:#4b5563"><div style="margin-top:2px"><span style="font-weight:600;color:#111827">Ben Kurz</span></div>` +
    `<div style="border-top:1px solid #d1d5db;margin:7px 0 6px;width:340px"></div><div>${BEN('#2563eb')}</div></div>`,
  ],
  balken: [
    `<div style="${T13}">${LOGO}<table ${TAB} style="border-collapse:collapse"><tr>` +
    '<td style="width:3px;background-color:#0f766e;font-size:0;line-height:0">&nbsp;</td>' +
    `<td style="padding-left:12px;${T13}"><div style="font-weight:600;color:#111827;font-size:14px">Anna Berger</div>` +
    `<div style="color:#6b7280">Leitung Vertrieb · Außendienst · ${FIRMA}</div>` +
    `<div style="margin-top:6px">Tel. +49 40 123-45${P}Mobil 0171 5551234</div>` +
    `<div>${MAIL('#0f766e')}${P}${WEB('#0f766e')}${P}${TERMIN('#0f766e')}</div>` +
    `<div style="color:#6b7280;margin-top:6px">Hafenweg 3, 20457 Hamburg</div></td></tr></table>${FUSS}${SCHUTZ}</div>`,
    `<div style="${T13}"><table ${TAB} style="border-collapse:collapse"><tr>` +
    '<td style="width:3px;background-color:#2563eb;font-size:0;line-height:0">&nbsp;</td>' +
    `<td style="padding-left:12px;${T13}"><div style="font-weight:600;color:#111827;font-size:14px">Ben Kurz</div>` +
    `<div>${BEN('#2563eb')}</div></td></tr></table></div>`,
  ],
  zwei: [
    `<div style="${T13}">${LOGO}<table ${TAB} style="border-collapse:collapse"><tr>` +
    `<td valign="top" style="padding-right:16px;${T13}"><div style="font-weight:600;color:#111827;font-size:14px">Anna Berger</div>` +
    '<div style="color:#6b7280">Leitung Vertrieb</div><div style="color:#6b7280">Außendienst</div>' +
    `<div style="margin-top:6px;font-weight:600;color:#0f766e">${FIRMA}</div><div style="color:#6b7280">Hafenweg 3, 20457 Hamburg</div></td>` +
    `<td valign="top" style="border-left:1px solid #d1d5db;padding-left:16px;${T13}">` +
    '<div style="margin-bottom:2px"><span style="color:#6b7280">Tel.</span> +49 40 123-45</div>' +
    '<div style="margin-bottom:2px"><span style="color:#6b7280">Mobil</span> 0171 5551234</div>' +
    `<div style="margin-bottom:2px">${MAIL('#0f766e')}</div><div style="margin-bottom:2px">${WEB('#0f766e')}</div>` +
    `<div style="margin-bottom:2px">${TERMIN('#0f766e')}</div></td></tr></table>${FUSS}${SCHUTZ}</div>`,
    `<div style="${T13}"><table ${TAB} style="border-collapse:collapse"><tr>` +
    `<td valign="top" style="padding-right:16px;${T13}"><div style="font-weight:600;color:#111827;font-size:14px">Ben Kurz</div></td>` +
    `<td valign="top" style="border-left:1px solid #d1d5db;padding-left:16px;${T13}"><div style="margin-bottom:2px">${BEN('#2563eb')}</div></td></tr></table></div>`,
  ],
  karte: [
    `<table ${TAB} style="border-collapse:collapse;${F};color:#223039"><tr>` +
    `<td valign="top" width="190" style="width:190px;padding-right:23px"><table ${TAB} width="190" style="border-collapse:collapse;${F};width:190px">` +
    `<tr><td style="padding-bottom:11px;border-bottom:1px solid #b8c7ce;font-size:16px;line-height:19px;font-weight:bold;color:#223039;${F}">Anna Berger</td></tr>` +
    `<tr><td style="padding-top:11px;font-size:13px;line-height:16px;font-weight:bold;color:#0f766e;${F}">Leitung Vertrieb</td></tr>` +
    `<tr><td style="padding-top:4px;font-size:12px;line-height:17px;color:#4d606b;${F}">Außendienst</td></tr>` +
    `<tr><td style="padding-top:17px">${IMG}</td></tr></table></td>` +
    `<td valign="top" style="border-left:1px solid #b8c7ce;padding-left:22px"><table ${TAB} style="border-collapse:collapse;${F}">` +
    `<tr><td style="font-size:13px;line-height:17px;font-weight:bold;color:#223039;${F}">${FIRMA}</td></tr>` +
    `<tr><td style="padding-top:4px;font-size:12px;line-height:17px;color:#4d606b;${F}">Hafenweg 3, 20457 Hamburg</td></tr>` +
    `<tr><td style="padding-top:12px;font-size:11px;line-height:17px;color:#4d606b;${F}">Sitz: Hamburg<br>Registernummer: HRB 12345<br>` +
    'Registergericht: Amtsgericht Hamburg<br>Geschäftsführer: Erika Muster<br>Vorsitz des Aufsichtsrats: Max Beispiel<br>USt-IdNr.: DE123456789</td></tr>' +
    `<tr><td style="padding-top:12px"><table ${TAB} style="border-collapse:collapse;${F};font-size:12px;line-height:21px;color:#4d606b">` +
    `<tr><td valign="top" style="padding-right:8px;font-weight:bold;${F}">Fon</td><td style="${F}"><a href="tel:+494012345" style="color:#4d606b;text-decoration:none">+49 40 123-45</a></td></tr>` +
    `<tr><td valign="top" style="padding-right:8px;font-weight:bold;${F}">Mobil</td><td style="${F}"><a href="tel:01715551234" style="color:#4d606b;text-decoration:none">0171 5551234</a></td></tr>` +
    `<tr><td valign="top" style="padding-right:8px;font-weight:bold;${F}">Mail</td><td style="${F}">${MAIL('#0f766e')}</td></tr>` +
    `<tr><td valign="top" style="padding-right:8px;font-weight:bold;${F}">Web</td><td style="${F}">${WEB('#0f766e')}</td></tr>` +
    `<tr><td valign="top" style="padding-right:8px;font-weight:bold;${F}">Termin</td><td style="${F}">${TERMIN('#0f766e')}</td></tr></table></td></tr>` +
    `<tr><td>${SCHUTZ}</td></tr></table></td></tr></table>`,
    `<table ${TAB} style="border-collapse:collapse;${F};color:#223039"><tr>` +
    `<td valign="top" width="190" style="width:190px;padding-right:23px"><table ${TAB} width="190" style="border-collapse:collapse;${F};width:190px">` +
    `<tr><td style="padding-bottom:11px;border-bottom:1px solid #b8c7ce;font-size:16px;line-height:19px;font-weight:bold;color:#223039;${F}">Ben Kurz</td></tr></table></td>` +
    `<td valign="top" style="border-left:1px solid #b8c7ce;padding-left:22px"><table ${TAB} style="border-collapse:collapse;${F}">` +
    `<tr><td style="padding-top:12px"><table ${TAB} style="border-collapse:collapse;${F};font-size:12px;line-height:21px;color:#4d606b">` +
    `<tr><td valign="top" style="padding-right:8px;font-weight:bold;${F}">Mail</td><td style="${F}">${BEN('#2563eb')}</td></tr></table></td></tr></table></td></tr></table>`,
  ],
  kompakt: [
    `<div style="${F};font-size:12.5px;line-height:1.5;color:#4b5563"><div><span style="font-weight:600;color:#111827">Anna Berger</span>${P}Leitung Vertrieb${P}Außendienst${P}${FIRMA}</div>` +
    `<div style="color:#6b7280">Tel. +49 40 123-45${P}Mobil 0171 5551234${P}${MAIL('#0f766e')}${P}${WEB('#0f766e')}${P}${TERMIN('#0f766e')}</div>${FUSS}${SCHUTZ}</div>`,
    `<div style="${F};font-size:12.5px;line-height:1.5;color:#4b5563"><div><span style="font-weight:600;color:#111827">Ben Kurz</span></div>` +
    `<div style="color:#6b7280">${BEN('#2563eb')}</div></div>`,
  ],
};
