// The texts of the status line, from `status`, `sync_fortschritt` and the
// last pass.

/** How the program's last pass that ran to its end came out, whoever started it. */
export interface AbgleichAusgang {
  nr: number;
  fehler: string | null;
  teilFehler: string | null;
}

export interface Status {
  account?: string;
  messageCount: number;
  embedBacklog: number;
  volltextOffen: number;
  indexedVectors: number;
  semanticReady: boolean;
  storage: string;
  vectorStart: string;
  encrypted: boolean;
  abgleich?: AbgleichAusgang;
}

export interface Fortschritt {
  laeuft: boolean;
  ordner: string;
  geholt: number;
  erwartet: number;
  restMs: number | null;
}

const ZAHL = new Intl.NumberFormat('de-DE');
export function zahl(n: number): string {
  return ZAHL.format(n);
}

export type Farbe = 'good' | 'warn' | 'quiet';

export function ablage(status: Status | null): { text: string; farbe: Farbe; verschluesselt: boolean } {
  if (!status) return { text: 'Ablage wird geprüft …', farbe: 'quiet', verschluesselt: false };
  if (status.encrypted) return { text: 'Datenbank verschlüsselt (LUKS/fscrypt)', farbe: 'good', verschluesselt: true };
  if (status.storage === 'Platte') return { text: 'Lokal, unverschlüsselt', farbe: 'warn', verschluesselt: false };
  if (status.storage === 'Arbeitsspeicher') return { text: 'Nur im Arbeitsspeicher', farbe: 'quiet', verschluesselt: false };
  return { text: 'Attrappen, nichts gespeichert', farbe: 'quiet', verschluesselt: false };
}

/** "noch ~…": whole seconds as "s", "min s" below an hour, else "h min". */
export function restzeit(ms: number): string {
  const s = Math.round(ms / 1000);
  if (s < 60) return `noch ~${s} s`;
  if (s < 3600) return `noch ~${Math.floor(s / 60)} min ${s % 60} s`;
  return `noch ~${Math.floor(s / 3600)} h ${Math.floor((s % 3600) / 60)} min`;
}

export function fortschrittProzent(f: Fortschritt | null): number {
  if (!f || f.erwartet <= 0) return 0;
  return Math.min(100, Math.max(0, (f.geholt / f.erwartet) * 100));
}

export function bestandText(status: Status | null): string {
  return status ? `${zahl(status.messageCount)} Nachrichten` : 'lädt …';
}

export function zeilentext(status: Status | null, f: Fortschritt | null): string {
  if (f?.laeuft) return `${zahl(f.geholt)} von ${zahl(f.erwartet)} geholt${f.ordner ? ` · ${f.ordner}` : ''}`;
  return bestandText(status);
}

export function vektorsuche(status: Status | null, zuletztWiederhergestellt: number): { text: string; warnung: boolean } {
  if (!status) return { text: '…', warnung: false };
  if (status.embedBacklog > 0) {
    const n = zahl(status.embedBacklog);
    if (zuletztWiederhergestellt > 0 || status.vectorStart === 'verworfen') return { text: `${n} werden nachgeholt · wird neu aufgebaut`, warnung: true };
    return { text: `${n} warten auf Einbettung`, warnung: true };
  }
  if (status.semanticReady) return { text: `bereit · ${zahl(status.indexedVectors)} Vektoren`, warnung: false };
  if (status.vectorStart === 'verworfen') return { text: 'war unbrauchbar, wird neu aufgebaut', warnung: false };
  return { text: 'nicht verfügbar', warnung: false };
}

export function hinweiszahl(n: number): string {
  return n === 1 ? 'Ein Hinweis' : `${n} Hinweise`;
}

export function fassungspille(fassung: string, live: boolean): string {
  if (live) return fassung ? `Fenra Kelvo ${fassung}` : '';
  return fassung ? `Fenra Kelvo ${fassung} · Attrappen` : 'Attrappen';
}
