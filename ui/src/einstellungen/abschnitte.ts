// The settings' sections: ids, icons, labels, descriptions, the navigation
// groups and which entries the navigation shows.

export const ABSCHNITTE = [
  ['konten', 'users-three', 'Konten'],
  ['signaturen', 'signature', 'Signaturen'],
  ['kategorien', 'tag', 'Kategorien'],
  ['spamfilter', 'shield-warning', 'Spamfilter'],
  ['linkschutz', 'link-simple', 'Linkschutz'],
  ['synchronisierung', 'arrows-clockwise', 'Synchronisierung'],
  ['regeln', 'funnel', 'Regeln'],
  ['abwesenheit', 'airplane-takeoff', 'Abwesenheit'],
  ['ki', 'sparkle', 'Assistent'],
  ['ansicht', 'palette', 'Ansicht'],
  ['tasten', 'keyboard', 'Tastenkürzel'],
  ['anbindungen', 'plugs-connected', 'Anbindungen'],
  ['mcp', 'plug', 'MCP'],
  ['erweiterungen', 'package', 'Erweiterungen'],
  ['ueber', 'info', 'Über'],
] as const;
export type Abschnitt = (typeof ABSCHNITTE)[number][0];

export const GRUPPEN: [string, Abschnitt[]][] = [
  ['Postfach', ['konten', 'signaturen', 'kategorien', 'regeln', 'abwesenheit']],
  ['Schutz und Abgleich', ['spamfilter', 'linkschutz', 'synchronisierung']],
  ['Assistent', ['ki', 'anbindungen', 'mcp']],
  ['Programm', ['ansicht', 'tasten', 'erweiterungen', 'ueber']],
];

export const BESCHREIBUNGEN: Record<string, string> = {
  konten: 'Postfächer, Freigaben und was davon lokal liegt.',
  signaturen: 'Was beim Verfassen unter die Nachricht kommt.',
  kategorien: 'Farben und Namen, mit denen Nachrichten markiert werden.',
  spamfilter: 'Quarantäne und Regeln des Spamfilters.',
  linkschutz: 'Wie Fenra Kelvo mit Verweisen und Bildern in Nachrichten umgeht.',
  synchronisierung: 'Was noch zum Server unterwegs ist.',
  regeln: 'Regeln, die der Server auf neue Post anwendet.',
  abwesenheit: 'Die automatische Antwort, solange du nicht da bist.',
  ki: 'Modell, Umfang und Verbrauch des Assistenten.',
  ansicht: 'Farben, Dichte und Verhalten der Oberfläche.',
  tasten: 'Was sich ohne Maus erreichen lässt.',
  anbindungen: 'Dienste, die der Assistent erreichen darf.',
  mcp: 'Was externe KI-Programme über MCP lesen und ändern dürfen.',
  erweiterungen: 'Pakete, die Fenra Kelvo nachinstalliert.',
  ueber: 'Fassung, Herausgeber und mitgelieferte Lizenzen.',
  update: 'Eine neuere Fassung nachsehen und einspielen.',
};

/** A plugin's contribution to the settings (place "einstellungen"). */
export interface Beitrag {
  plugin: string;
  id: string;
  titel: string;
  icon: string;
}

// The relay plugin brings its own spam-filter page.
export const RELAIS = 'relmora';

export const pluginSeite = (b: Beitrag) => `plugin:${b.plugin}:${b.id}`;

export function istAbschnitt(id: string): id is Abschnitt {
  return ABSCHNITTE.some(([a]) => a === id);
}

/** A page another view may ask for: every section, and the update page outside the navigation. */
export function istSeitenadresse(id: string): boolean {
  return istAbschnitt(id) || id === 'update';
}

export interface Navigationsgruppe {
  titel: string;
  eintraege: { id: string; icon: string; label: string }[];
}

/** The navigation's groups in order: the four fixed ones, "Weiteres", then "Pakete". */
export function navigationsgruppen(beitraege: readonly Beitrag[]): Navigationsgruppe[] {
  const ohneSpam = beitraege.some((b) => b.plugin === RELAIS);
  const eintrag = (id: string) => {
    const a = ABSCHNITTE.find(([x]) => x === id)!;
    return { id: a[0], icon: a[1], label: a[2] };
  };
  const sichtbar = (id: string) => !(ohneSpam && id === 'spamfilter');
  const gruppen: Navigationsgruppe[] = GRUPPEN.map(([titel, ids]) => ({ titel, eintraege: ids.filter(sichtbar).map(eintrag) }));
  const gruppiert = new Set(GRUPPEN.flatMap(([, ids]) => ids));
  const weitere = ABSCHNITTE.filter(([id]) => !gruppiert.has(id) && sichtbar(id)).map(([id]) => eintrag(id));
  if (weitere.length) gruppen.push({ titel: 'Weiteres', eintraege: weitere });
  if (beitraege.length) {
    gruppen.push({ titel: 'Pakete', eintraege: beitraege.map((b) => ({ id: pluginSeite(b), icon: b.icon, label: b.titel })) });
  }
  return gruppen.filter((g) => g.eintraege.length > 0);
}

/** Icon, label and description of the page head. */
export function seitenkopf(seite: string, beitraege: readonly Beitrag[]): { icon: string; label: string; beschreibung: string } {
  if (seite === 'update') return { icon: 'download-simple', label: 'Aktualisierung', beschreibung: BESCHREIBUNGEN.update };
  const b = beitraege.find((x) => pluginSeite(x) === seite);
  if (b) return { icon: b.icon, label: b.titel, beschreibung: 'Einstellungen dieser Erweiterung.' };
  const a = ABSCHNITTE.find(([x]) => x === seite);
  return a ? { icon: a[1], label: a[2], beschreibung: BESCHREIBUNGEN[a[0]] ?? '' } : { icon: 'gear-six', label: seite, beschreibung: '' };
}

/** The foot's update entry: shown while an update is offered or its page is open. */
export function updateEintrag(verfuegbar: boolean, offen: boolean): { text: string; betont: boolean } | null {
  if (!verfuegbar && !offen) return null;
  return { text: verfuegbar ? 'Update verfügbar' : 'Aktualisierung', betont: verfuegbar && !offen };
}
