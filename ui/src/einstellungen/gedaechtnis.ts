// The rules of "Kontext und Gedächtnis" and of memory care: context
// profiles, memory kinds and care states, the limits of the inputs, which
// version may be taken as valid, and the records the core reads and answers.

export interface KontextEinstellungen {
  fensterToken: number;
  antwortToken: number;
  verdichtenAbProzent: number;
  letzteRunden: number;
  erinnerungToken: number;
  automatisch: boolean;
  themenAutomatisch?: boolean;
  semantischeSuche?: boolean;
}

export type Profil = 'kurz' | 'standard' | 'recherche' | 'individuell';

type Profilwerte = Pick<KontextEinstellungen, 'antwortToken' | 'erinnerungToken' | 'letzteRunden' | 'verdichtenAbProzent'>;

export const PROFILE: [Exclude<Profil, 'individuell'>, string, Profilwerte][] = [
  ['kurz', 'Kurz · früher verdichten', { antwortToken: 3000, erinnerungToken: 4000, letzteRunden: 2, verdichtenAbProzent: 50 }],
  ['standard', 'Standard · ausgewogen', { antwortToken: 6000, erinnerungToken: 6000, letzteRunden: 4, verdichtenAbProzent: 70 }],
  ['recherche', 'Recherche · mehr Belege und Gesprächsrunden', { antwortToken: 8000, erinnerungToken: 24000, letzteRunden: 8, verdichtenAbProzent: 80 }],
];

export const PROFILNAMEN: [Profil, string][] = [...PROFILE.map(([k, t]): [Profil, string] => [k, t]), ['individuell', 'Individuell']];

/** The profile's four values; the two budgets never above a third of the window. */
export function profilAnwenden(e: KontextEinstellungen, p: Profil): KontextEinstellungen {
  const eintrag = PROFILE.find(([k]) => k === p);
  if (!eintrag) return e;
  const w = eintrag[2];
  const drittel = Math.floor(e.fensterToken / 3);
  return {
    ...e,
    antwortToken: Math.min(w.antwortToken, drittel),
    erinnerungToken: Math.min(w.erinnerungToken, drittel),
    letzteRunden: w.letzteRunden,
    verdichtenAbProzent: w.verdichtenAbProzent,
  };
}

/** The first profile that gives back the current values, else "individuell". */
export function profilErkennen(e: KontextEinstellungen): Profil {
  for (const [k] of PROFILE) {
    const n = profilAnwenden(e, k);
    if (n.antwortToken === e.antwortToken && n.erinnerungToken === e.erinnerungToken
      && n.letzteRunden === e.letzteRunden && n.verdichtenAbProzent === e.verdichtenAbProzent) return k;
  }
  return 'individuell';
}

export const ZAHLENFELDER: [keyof KontextEinstellungen, string, number, number][] = [
  ['fensterToken', 'Kontextfenster in Token', 16384, 1048576],
  ['antwortToken', 'Reserve für die Antwort', 1024, 16384],
  ['verdichtenAbProzent', 'Verdichten ab Auslastung in Prozent', 40, 85],
  ['letzteRunden', 'Letzte Gesprächsrunden unverdichtet lassen', 2, 20],
  ['erinnerungToken', 'Budget für Erinnerungen in Token', 1000, 32000],
];

/** The note beside the window field: Kel's smallest window, and a stored smaller one read as it. */
export function mindestfensterSatz(f: { mindestens: number; gespeichert: number | null }): string {
  const satz = `Kel braucht mindestens ${zahl(f.mindestens)} Token Kontextfenster.`;
  return f.gespeichert === null ? satz
    : `${satz} Gespeichert waren ${zahl(f.gespeichert)} Token; Kel rechnet bis zum nächsten Speichern mit ${zahl(f.mindestens)}.`;
}

export const ARTEN: [string, string][] = [
  ['ziel', 'Ziel'],
  ['beteiligter', 'Beteiligte Person / Rolle'],
  ['fakt', 'Fakt'],
  ['praeferenz', 'Persönliche Präferenz'],
  ['entscheidung', 'Entscheidung'],
  ['offene_frage', 'Offene Frage'],
  ['aufgabe', 'Erwähnte Aufgabe'],
];
export const artName = (k: string | null | undefined) => ARTEN.find(([a]) => a === k)?.[1] ?? (k ?? '');

/** The topic file's memories by kind: the known kinds in their order, then the others as they come. */
export function nachArt<T extends { art?: string | null }>(liste: readonly T[]): [string, string, T[]][] {
  const gruppen = new Map<string, T[]>();
  for (const e of liste) {
    const k = e.art ?? '';
    const g = gruppen.get(k);
    if (g) g.push(e);
    else gruppen.set(k, [e]);
  }
  const bekannt = ARTEN.filter(([k]) => gruppen.has(k)).map(([k, name]): [string, string, T[]] => [k, name, gruppen.get(k)!]);
  const andere = [...gruppen].filter(([k]) => !ARTEN.some(([a]) => a === k)).map(([k, g]): [string, string, T[]] => [k, artName(k), g]);
  return [...bekannt, ...andere];
}

export const PFLEGEZUSTAENDE: Record<string, string> = {
  abgelaufen: 'Gültigkeit abgelaufen',
  pruefen: 'Fachquelle erneut prüfen',
  feld_bestaetigt: 'Vergleichsfeld bestätigt',
  aus_chat: 'Aus dem Gespräch abgeleitet',
  gegenbehauptung: 'Ungeklärte Gegenbehauptung',
};
export const pflegezustand = (k: string | null | undefined) => (k ? PFLEGEZUSTAENDE[k] ?? '' : '');

export const suchbar = (text: string) => text.trim().length >= 3;

export const TAGE_MIN = 1;
export const TAGE_MAX = 36500;
/** Days of the retention rule: a whole number from 1 to 36,500. */
export function tageGueltig(text: string): boolean {
  if (!/^\d+$/.test(text.trim())) return false;
  const n = Number(text.trim());
  return n >= TAGE_MIN && n <= TAGE_MAX;
}

export const zahl = (n: number) => n.toLocaleString('de-DE');

export function datum(ms: number): string {
  return new Date(ms).toLocaleDateString('de-DE', { day: '2-digit', month: '2-digit', year: 'numeric' });
}

export function zeitpunkt(ms: number): string {
  return new Date(ms).toLocaleString('de-DE', { day: '2-digit', month: '2-digit', year: 'numeric', hour: '2-digit', minute: '2-digit' });
}

// ---- Memory care

export interface Fachreferenz {
  anbindung: string;
  werkzeug: string;
  mandant: string;
  konto: string;
  objekttyp: string;
  kennung: string;
  argumente: unknown;
  kennungArgument: string;
  mandantArgument: string;
  kontoArgument: string;
  kennungPfad: string;
  mandantPfad: string;
  kontoPfad: string;
  wertPfad: string;
  erwarteterWert: unknown;
}

export const neueReferenz = (): Fachreferenz => ({
  anbindung: '', werkzeug: '', mandant: '', konto: '', objekttyp: '', kennung: '',
  argumente: {}, kennungArgument: '/id', mandantArgument: '', kontoArgument: '',
  kennungPfad: '/id', mandantPfad: '', kontoPfad: '', wertPfad: '', erwarteterWert: '',
});

export interface Pflege {
  wichtig?: boolean;
  gueltigBis?: number | null;
  intervallTage?: number;
  referenz?: Fachreferenz | null;
  zustand?: string | null;
  geprueftAm?: number | null;
  hinweis?: string | null;
}

export interface Erinnerung {
  id: number;
  thema: string;
  schluessel: string;
  gesperrt: boolean;
  offeneKonflikte: number;
  einordnung?: { art?: string | null; zustand?: string | null; hinweis?: string | null } | null;
  pflege?: Pflege | null;
  aktuell: number;
  faden?: number | null;
}

export interface Version {
  version: number;
  nummer: number;
  text: string;
  quelle?: string | number | null;
  zeit?: number | null;
  zitat?: string | null;
  beleg?: unknown;
}

export interface Verlauf {
  versionen: Version[];
  konflikte: { status: string; grund: string }[];
  einordnungen: { art: string; zustand: string; quelle?: string | null; zeit?: number | null }[];
}

/**
 * Whether a version offers "als gültig übernehmen": any version of a
 * contradicted or excluded memory (the current one too, to settle it), else
 * only the versions that are not the current one.
 */
export function uebernehmbar(e: Erinnerung, offen: number, v: Version): boolean {
  return offen > 0 || e.gesperrt || v.version !== e.aktuell;
}

export const offeneKonflikte = (v: Verlauf | null) => (v?.konflikte ?? []).filter((k) => k.status === 'offen');

/** "Quelle jetzt prüfen": a stored reference, and the memory still in use. */
export const quellePruefbar = (e: Erinnerung) => !e.gesperrt && !!e.pflege?.referenz;

export const zielFaeden = <T extends { id: number }>(faeden: T[], gewaehlt: number | null) =>
  faeden.filter((f) => f.id !== gewaehlt);

/** A local date-time field's value as ms: null when empty, NaN when it gives no time. */
export function gueltigBisLesen(text: string): number | null {
  if (text.trim() === '') return null;
  return new Date(text).getTime();
}

/** ms as the value of a local date-time field. */
export function alsDatumfeld(ms: number | null | undefined): string {
  if (ms === null || ms === undefined) return '';
  const d = new Date(ms);
  const z = (n: number) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${z(d.getMonth() + 1)}-${z(d.getDate())}T${z(d.getHours())}:${z(d.getMinutes())}`;
}

/** JSON text read, or the parser's text. */
export function jsonLesen(text: string): { wert: unknown } | { fehler: string } {
  try {
    return { wert: JSON.parse(text) };
  } catch (e) {
    return { fehler: e instanceof Error ? e.message : String(e) };
  }
}
