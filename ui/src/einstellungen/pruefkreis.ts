// The rules of "Prüfkreislauf und Erfahrungswissen": labels of runs and
// categories, the line of a run and of one result, and when a run may start.

export interface Pruefeinstellungen {
  enabled: boolean;
  autoAdopt: boolean;
  dailyCalls: number;
  dailyTokens: number;
  intervalHours: number;
}

export interface Pruefergebnis {
  passed: boolean;
  variant: string;
  caseId: string;
  detail?: string | null;
}

export interface Prueflauf {
  id: string | number;
  status: string;
  results?: Pruefergebnis[];
  model?: string | null;
  createdAt?: number | null;
  baselineId?: string | number | null;
}

export interface Pruefstand {
  settings: Pruefeinstellungen;
  usage?: { calls: number };
  caseCount: number;
  activeProfile: string | number;
  suiteVersion?: string | number | null;
  canRollback?: boolean;
  /** Category keys of what was learnt. */
  lessons?: string[];
  error?: string | null;
  runs?: Prueflauf[];
  incidents?: { category: string; count: number }[];
}

export const POLL_MS = 5000;

export const LAUFZUSTAENDE: Record<string, string> = {
  running: 'Prüfung läuft',
  adopted: 'Verbesserung übernommen',
  rejected: 'Keine belegte Verbesserung',
  invalidated: 'Prüfung wegen geändertem Stand beendet',
  review: 'Verbesserung zur Prüfung vorhanden',
};

export const KATEGORIEN: Record<string, string> = {
  source_account: 'Quellpostfach und Antwortbezug',
  receipt: 'Bestätigte Ausführung',
  calendar: 'Kalenderzeiten',
  loop: 'Wiederholungsschleifen',
  workflow: 'Aufgaben und Abläufe',
  memory: 'Widersprüchliche Erinnerungen',
  research: 'Interne Suche und Webrückfragen',
  rule_scope: 'Gezielte Mailregeln',
  execution: 'Ausführungsfehler',
  mail_preparation: 'Vorbereitung einer Mailaktion',
  model_format: 'Ungültige KI-Arbeitsantwort',
};

export const kategorie = (k: string) => KATEGORIEN[k] ?? k;
export const laufzustand = (k: string) => LAUFZUSTAENDE[k] ?? k;

/** The category of a case id without its trailing "-<digits>", and whether it is the control case. */
export function fall(caseId: string): { kategorie: string; kontrolle: boolean } {
  return { kategorie: kategorie(caseId.replace(/-\d+$/, '')), kontrolle: /-1$/.test(caseId) };
}

export function ergebnisZeile(r: Pruefergebnis): string {
  const f = fall(r.caseId);
  return `${r.passed ? 'Bestanden' : 'Nicht bestanden'} · ${r.variant === 'baseline' ? 'Ausgangsstand' : 'Variante'} · ${f.kategorie}${f.kontrolle ? ' (Kontrollfall)' : ''}: ${r.detail ?? ''}`;
}

export function laufZeile(l: Prueflauf, faelle: number): string {
  return `Prüflauf ${l.id}: ${laufzustand(l.status)} · ${(l.results ?? []).length}/${2 * faelle}`;
}

/** "Jetzt prüfen": the stored settings switched on and the newest run not running. */
export function pruefenMoeglich(s: Pruefstand | null): boolean {
  if (!s || !s.settings.enabled) return false;
  const neuester = neuesterLauf(s.runs ?? []);
  return neuester?.status !== 'running';
}

// Run ids rise: the newest run has the highest.
function neuesterLauf(laeufe: Prueflauf[]): Prueflauf | undefined {
  return laeufe.reduce<Prueflauf | undefined>((a, l) => (!a || Number(l.id) > Number(a.id) ? l : a), undefined);
}

export function verbrauchZeile(s: Pruefstand, tagesaufrufe: number): string {
  return `Heute ${s.usage?.calls ?? 0} von ${tagesaufrufe} Prüfaufrufen. Tokenbudget wird vor jedem Aufruf vorsichtig reserviert. Prüfaufrufe zählen zusätzlich zum allgemeinen KI-Tageslimit. Ein vollständiger Vergleich benötigt ${2 * s.caseCount} Aufrufe und kann sich über mehrere Tage erstrecken.`;
}

/** The model the self-check asks, as the user set it up under "Assistent". */
export function kiBeschreibung(url: string, modell: string): string {
  const adresse = url.trim();
  if (adresse === '') return 'über die KI, sobald unter „Assistent“ ein Endpunkt eingetragen ist';
  let wo = adresse;
  try {
    wo = new URL(adresse).host || adresse;
  } catch {
    // a text the settings let through stays as typed
  }
  return modell.trim() ? `über deine eingerichtete KI (${modell.trim()} bei ${wo})` : `über deine eingerichtete KI bei ${wo}`;
}
