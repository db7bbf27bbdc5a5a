// The rules of the page "Anbindungen" apart from its component: the
// templates, the picker's status, the tool filter with its bulk changes and
// texts, unsaved changes and reading a typed tool definition. A connection
// is edited as the record the core listed: fields the page does not know
// travel back unchanged.

export type Art = 'rag' | 'crm' | 'internet' | 'sonstige';
export type Wirkung = 'lesen' | 'schreiben';

export interface Werkzeug {
  kennung: string;
  beschreibung: string;
  aktiv: boolean;
  wirkung: Wirkung;
  schema: unknown;
  methode: string;
  pfad: string;
  parameter: Record<string, string>;
  rumpf: unknown;
  ergebnisPfad: string;
  quellen: Record<string, string> | null;
  remoteName: string;
  remoteStand: string;
  [weitere: string]: unknown;
}

export interface Verbindung {
  kennung: string;
  name: string;
  art: Art;
  protokoll: 'rest' | 'mcp';
  basisUrl: string;
  aktiv: boolean;
  httpErlaubt: boolean;
  schluesselHeader: string;
  bearer: boolean;
  werkzeuge: Werkzeug[];
  revision: number;
  [weitere: string]: unknown;
}

export interface Gelistet {
  verbindung: Verbindung;
  hatSchluessel: boolean;
}

export const ARTEN: [Art, string][] = [
  ['rag', 'Unternehmenswissen / RAG'], ['crm', 'CRM'], ['internet', 'Internetsuche'], ['sonstige', 'Weiteres System'],
];

export function neuesWerkzeug(): Werkzeug {
  return {
    kennung: 'suchen',
    beschreibung: 'Sucht Daten im eingerichteten System.',
    aktiv: false,
    wirkung: 'lesen',
    schema: { type: 'object', properties: { frage: { type: 'string' } }, required: ['frage'], additionalProperties: false },
    methode: 'POST',
    pfad: '',
    parameter: {},
    rumpf: { query: '{{frage}}' },
    ergebnisPfad: '',
    quellen: null,
    remoteName: '',
    remoteStand: '',
  };
}

/** A new connection from the template of its kind. */
export function vorlage(art: Art): Verbindung {
  const v: Verbindung = {
    kennung: '', name: '', art, protokoll: 'rest', basisUrl: '', aktiv: false, httpErlaubt: false,
    schluesselHeader: '', bearer: false, werkzeuge: [], revision: 0,
  };
  if (art !== 'internet') return v;
  return {
    ...v,
    kennung: 'internetsuche',
    name: 'Internetsuche',
    werkzeuge: [{
      ...neuesWerkzeug(),
      aktiv: true,
      beschreibung: 'Sucht öffentliche Webseiten. Erst intern suchen und bei fehlenden Belegen im Chat nachfragen.',
      methode: 'GET',
      pfad: 'search',
      parameter: { q: 'frage', format: 'format' },
      rumpf: null,
      schema: {
        type: 'object',
        properties: {
          frage: { type: 'string', minLength: 1, maxLength: 500 },
          format: { type: 'string', const: 'json', default: 'json' },
        },
        required: ['frage', 'format'],
        additionalProperties: false,
      },
      quellen: { liste: '/results', text: '/content', titel: '/title', url: '/url', kennung: '', stelle: '', aktualisiert: '' },
    }],
  };
}

const anzahl = (n: number, einzahl: string) => `${n} ${einzahl}${n === 1 ? '' : 'e'}`;

/** The picker's status of a connection. */
export function statusText(v: Pick<Verbindung, 'aktiv' | 'werkzeuge'>): string {
  if (!v.aktiv) return 'Vorbereitet';
  const n = v.werkzeuge.filter((w) => w.aktiv).length;
  return n === 0 ? 'Keine Werkzeuge aktiv' : `${anzahl(n, 'Werkzeug')} aktiv`;
}

/** The notice after saving. */
export function speicherhinweis(v: Pick<Verbindung, 'aktiv' | 'werkzeuge'>): string {
  if (!v.aktiv) return 'Als inaktive Verbindung gespeichert. Du kannst das System später anschließen.';
  return v.werkzeuge.some((w) => w.aktiv)
    ? 'Gespeichert. Die eingeschalteten Werkzeuge stehen Kel zur Verfügung.'
    : 'Verbindung gespeichert. Noch kein Werkzeug ist eingeschaltet; Kel kann das System deshalb noch nicht verwenden.';
}

/** What a tool row and the test picker call a tool. */
export function werkzeugname(v: Pick<Verbindung, 'kennung'>, w: Pick<Werkzeug, 'kennung'>): string {
  return v.kennung ? `${v.kennung}.${w.kennung}` : w.kennung;
}

export type Zugriff = 'alle' | Wirkung;
export interface Filter {
  suche: string;
  zugriff: Zugriff;
}
export const OHNE_FILTER: Filter = { suche: '', zugriff: 'alle' };

export const filtert = (f: Filter) => f.suche.trim() !== '' || f.zugriff !== 'alle';

/** The indexes of the tools the filter shows, in their order. */
export function gezeigt(v: Pick<Verbindung, 'kennung' | 'werkzeuge'>, f: Filter): number[] {
  const such = f.suche.trim().toLocaleLowerCase('de');
  const aus: number[] = [];
  v.werkzeuge.forEach((w, i) => {
    if (f.zugriff !== 'alle' && w.wirkung !== f.zugriff) return;
    if (such && !`${v.kennung}.${w.kennung} ${w.remoteName ?? ''} ${w.beschreibung ?? ''}`.toLocaleLowerCase('de').includes(such)) return;
    aus.push(i);
  });
  return aus;
}

/** The labels of the access filter: "Alle (n)", "Lesend (n)", "Schreibend (n)". */
export function zugriffsoptionen(werkzeuge: readonly Pick<Werkzeug, 'wirkung'>[]): [Zugriff, string][] {
  const n = (w: Wirkung) => werkzeuge.filter((x) => x.wirkung === w).length;
  return [['alle', `Alle (${werkzeuge.length})`], ['lesen', `Lesend (${n('lesen')})`], ['schreiben', `Schreibend (${n('schreiben')})`]];
}

/** "N Treffer" while filtering, else "N Werkzeuge". */
export function mengenwort(n: number, filternd: boolean): string {
  return filternd ? `${n} Treffer` : `${n} Werkzeuge`;
}

export type Sammelaenderung = { aktiv: boolean } | { wirkung: Wirkung };

/** Applies a bulk change to the shown tools; answers the new copy and the report. */
export function sammeln(v: Verbindung, indizes: readonly number[], aenderung: Sammelaenderung): { verbindung: Verbindung; meldung: string } {
  const betroffen = new Set(indizes);
  const werkzeuge = v.werkzeuge.map((w, i) => (betroffen.has(i) ? { ...w, ...aenderung } : w));
  const was = 'wirkung' in aenderung
    ? `als ${aenderung.wirkung === 'lesen' ? 'lesend' : 'schreibend'} eingestellt`
    : aenderung.aktiv ? 'eingeschaltet' : 'ausgeschaltet';
  return { verbindung: { ...v, werkzeuge }, meldung: `${anzahl(indizes.length, 'Werkzeug')} ${was}. Noch nicht gespeichert.` };
}

/** The summary under the filters. */
export function zusammenfassung(v: Pick<Verbindung, 'werkzeuge'>, indizes: readonly number[], filternd: boolean): string {
  const alle = v.werkzeuge.length;
  const aktiv = indizes.filter((i) => v.werkzeuge[i]?.aktiv).length;
  const kopf = filternd ? `${indizes.length} von ${alle} Werkzeugen` : `${alle} Werkzeuge`;
  return `${kopf} · ${aktiv} ${filternd ? 'Treffer' : 'Werkzeuge'} eingeschaltet`;
}

/** The state of the bulk check box: all shown on, some, or none. */
export function sammelzustand(v: Pick<Verbindung, 'werkzeuge'>, indizes: readonly number[]): 'an' | 'teils' | 'aus' {
  const an = indizes.filter((i) => v.werkzeuge[i]?.aktiv).length;
  if (indizes.length > 0 && an === indizes.length) return 'an';
  return an > 0 ? 'teils' : 'aus';
}

export interface Bearbeitung {
  kopie: Verbindung | null;
  schnappschuss: string;
  schluessel: string;
  schluesselLoeschen: boolean;
  definitionOffen: boolean;
}

export function ungespeichert(b: Bearbeitung): boolean {
  if (!b.kopie) return false;
  return JSON.stringify(b.kopie) !== b.schnappschuss || b.schluessel !== '' || b.schluesselLoeschen || b.definitionOffen;
}

export const UNVOLLSTAENDIG = 'Bitte eine vollständige Werkzeugdefinition mit Kennung, Schema und Wirkung angeben.';

/** A typed definition: the tool, or the text to show. */
export function definitionLesen(text: string): { werkzeug: Werkzeug } | { fehler: string } {
  let wert: unknown;
  try {
    wert = JSON.parse(text);
  } catch (e) {
    return { fehler: e instanceof Error ? e.message : String(e) };
  }
  if (!wert || typeof wert !== 'object' || Array.isArray(wert)) return { fehler: UNVOLLSTAENDIG };
  const w = wert as Record<string, unknown>;
  if (typeof w.kennung !== 'string' || !('schema' in w) || (w.wirkung !== 'lesen' && w.wirkung !== 'schreiben')) return { fehler: UNVOLLSTAENDIG };
  return { werkzeug: w as Werkzeug };
}

/** Switching the protocol switches the connection off and empties its tools. */
export function protokollWechseln(v: Verbindung, protokoll: Verbindung['protokoll']): Verbindung {
  return protokoll === v.protokoll ? v : { ...v, protokoll, aktiv: false, werkzeuge: [] };
}

export type Anmeldung = 'keine' | 'bearer' | 'header';
export function anmeldungVon(v: Pick<Verbindung, 'schluesselHeader' | 'bearer'>): Anmeldung {
  if (!v.schluesselHeader) return 'keine';
  return v.bearer && v.schluesselHeader.toLowerCase() === 'authorization' ? 'bearer' : 'header';
}
export function anmeldungSetzen(v: Verbindung, a: Anmeldung): Verbindung {
  if (a === 'keine') return { ...v, schluesselHeader: '', bearer: false };
  if (a === 'bearer') return { ...v, schluesselHeader: 'Authorization', bearer: true };
  const eigener = v.schluesselHeader && v.schluesselHeader.toLowerCase() !== 'authorization' ? v.schluesselHeader : 'X-API-Key';
  return { ...v, schluesselHeader: eigener, bearer: false };
}

/** The tools of the saved state that the test may run: the reading ones. */
export function testwerkzeuge(gespeichert: Verbindung | undefined): Werkzeug[] {
  return gespeichert ? gespeichert.werkzeuge.filter((w) => w.wirkung === 'lesen') : [];
}

/** The preset test arguments of a tool. */
export function testargumente(v: Pick<Verbindung, 'art'>): string {
  return JSON.stringify(v.art === 'internet' ? { frage: 'Meine erste Suchfrage', format: 'json' } : { frage: 'Meine erste Suchfrage' }, null, 2);
}

/** The list of `anbindungen_stand`, keeping each record as it came. */
export function listeLesen(roh: unknown): Gelistet[] {
  const l = roh && typeof roh === 'object' ? (roh as { verbindungen?: unknown }).verbindungen : undefined;
  return (Array.isArray(l) ? l : [])
    .filter((e) => e && e.verbindung && typeof e.verbindung === 'object')
    .map((e) => ({
      verbindung: { ...e.verbindung, werkzeuge: Array.isArray(e.verbindung.werkzeuge) ? e.verbindung.werkzeuge : [] } as Verbindung,
      hatSchluessel: e.hatSchluessel === true,
    }));
}

/** Every parameter description a tool's schema holds, nested ones by their dotted path: the model
 * reads them as the server wrote them, so the user sees them too. */
export function parameterbeschreibungen(schema: unknown, pfad = ''): [string, string][] {
  const aus: [string, string][] = [];
  if (!schema || typeof schema !== 'object') return aus;
  const eig = (schema as { properties?: unknown }).properties;
  if (!eig || typeof eig !== 'object') return aus;
  for (const [name, teil] of Object.entries(eig as Record<string, unknown>)) {
    const voll = pfad ? `${pfad}.${name}` : name;
    const d = teil && typeof teil === 'object' ? (teil as { description?: unknown }).description : undefined;
    if (typeof d === 'string' && d.trim() !== '') aus.push([voll, d]);
    aus.push(...parameterbeschreibungen(teil, voll));
  }
  return aus;
}
