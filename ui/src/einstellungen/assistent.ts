// The rules behind the assistant's settings blocks, kept apart from the
// views so they can be checked with a fixed clock.

export type Umfang = 'aus' | 'knopf' | 'voll';
export type Laenge = 'kurz' | 'mittel' | 'lang';

export interface ModellStand {
  url: string;
  modell: string;
  hatSchluessel: boolean;
  bereit: boolean;
  denken?: boolean;
  einbettModell?: string | null;
  einbettBreite?: number;
  einbettRueckstand?: number;
}

export interface Variante {
  name: string;
  denken: boolean;
  dauerMs: number;
  eingabeToken: number;
  ausgabeToken: number;
  probe?: string | null;
  fehler?: string | null;
}

export interface UmfangEintrag {
  konto: string;
  wirksam: Umfang;
  eigen: boolean;
}

export interface Verbrauchszeile {
  konto: string;
  anlass: string;
  aufrufe: number;
  eingabeToken: number;
  ausgabeToken: number;
}

export interface Verbrauch {
  eingabeToken: number;
  ausgabeToken: number;
  aufrufe: number;
  zeilen: Verbrauchszeile[];
}

export const UMFAENGE: [Umfang, string, string][] = [
  ['aus', 'Aus', 'gar nicht'],
  ['knopf', 'Auf Klick', 'nur wenn du es anstösst'],
  ['voll', 'Voll', 'auch im Hintergrund'],
];

export const LAENGEN: [Laenge, string, string][] = [
  ['kurz', 'Kurz', 'höchstens drei Sätze, ein Absatz'],
  ['mittel', 'Mittel', 'zwei Absätze, vier bis sieben Sätze'],
  ['lang', 'Lang', 'drei bis vier Absätze, acht bis vierzehn Sätze'],
];

export type Zeitraum = 'monat' | 'woche' | 'dreissig' | 'immer';

export const ZEITRAEUME: [Zeitraum, string][] = [
  ['monat', 'Diesen Monat'],
  ['woche', 'Letzte 7 Tage'],
  ['dreissig', 'Letzte 30 Tage'],
  ['immer', 'Seit jeher'],
];

const TAG_MS = 86_400_000;

/** The start of a usage period in milliseconds, seen from `jetzt`. */
export function zeitraumBeginn(z: Zeitraum, jetzt: Date): number {
  switch (z) {
    case 'monat': return new Date(jetzt.getFullYear(), jetzt.getMonth(), 1).getTime();
    case 'woche': return jetzt.getTime() - 7 * TAG_MS;
    case 'dreissig': return jetzt.getTime() - 30 * TAG_MS;
    case 'immer': return 0;
  }
}

const ANLAESSE: Record<string, string> = {
  einschaetzung: 'Einschätzung',
  entwuerfe: 'Antwortentwürfe',
  aufgaben: 'Aufgaben',
  termin: 'Terminvorschlag',
  kontext: 'Kontext',
  uebersetzung: 'Übersetzung',
};

export const anlassText = (schluessel: string) => ANLAESSE[schluessel] ?? schluessel;

/** The index of the fastest variant that worked (the first on a tie), or -1. */
export function schnellste(varianten: Variante[]): number {
  let beste = -1;
  varianten.forEach((v, i) => {
    if (v.fehler) return;
    if (beste < 0 || v.dauerMs < varianten[beste].dauerMs) beste = i;
  });
  return beste;
}

// The origin as the core compares it: only http: and https: have one.
function ursprung(text: string): string | null {
  try {
    const u = new URL(text.trim());
    return u.protocol === 'http:' || u.protocol === 'https:' ? u.origin : null;
  } catch {
    return null;
  }
}

/**
 * Whether a stored key would go along with the typed endpoint: the core
 * reuses it only for the stored endpoint's origin.
 */
export function schluesselGiltFuer(gespeichert: string, getippt: string): boolean {
  const alt = ursprung(gespeichert);
  return alt !== null && alt === ursprung(getippt);
}

/** The skip list as it is stored: lines trimmed, blank ones dropped. */
export const listeBereinigen = (text: string) =>
  text.split('\n').map((z) => z.trim()).filter((z) => z !== '');

/** The label of the embedding button. */
export function einbettKnopf(feld: string, aktiv: string, laeuft: boolean): string {
  if (laeuft) return 'Fragt an …';
  const f = feld.trim();
  if (f !== '') return f === aktiv ? 'Erneut setzen' : 'Übernehmen';
  return aktiv !== '' ? 'Abschalten' : 'Übernehmen';
}

export const ersteZeile = (text: string) => text.split('\n')[0];

/** One variant's detail line. */
export function variantenZeile(v: Variante): string {
  if (v.fehler) return ersteZeile(v.fehler);
  const s = (v.dauerMs / 1000).toLocaleString('de-DE', { minimumFractionDigits: 1, maximumFractionDigits: 1 });
  const teile = `${s} s · ${v.eingabeToken.toLocaleString('de-DE')} ein · ${v.ausgabeToken.toLocaleString('de-DE')} aus`;
  return v.probe ? `${teile} · ${v.probe}` : teile;
}
