// The rules of the packages page: the texts of a package's state, of a
// removal, of the font catalogue and the installation's progress.

export interface Paket {
  kennung?: string;
  name: string;
  fassung?: string;
  lizenz?: string;
  klage?: string;
  laeuft?: boolean;
  endungen?: string[];
  ordner?: string;
  nachschub?: string | boolean;
  quelltext?: string;
  lizenzdateien?: string[];
}

export interface Schriftenstand {
  da: boolean;
  familien: number;
  dateien: number;
  quellen: string[];
  ordner: string;
  klagen: string[];
}

export interface Bestaetigung {
  kennung: string;
  name: string;
  fassung: string;
  schluessel: string;
  sha256: string;
  rechte: [string, string][];
  neu?: string[];
}

export interface Holstand {
  laeuft: boolean;
  phase: string;
  geholt: number;
  gesamt: number;
  text: string;
  klage: string;
  fassung?: string;
  neustart: boolean;
  bestaetigung?: Bestaetigung | null;
}

export const KEINE_ERWEITERUNG = 'Es ist keine Erweiterung installiert. Ohne den Editor lassen sich Anhänge nur ansehen, nicht bearbeiten — und die Knöpfe dafür erscheinen gar nicht.';

export function pakete(roh: unknown): Paket[] {
  return Array.isArray(roh) ? roh.filter((p) => p && typeof p.name === 'string') : [];
}

export function laufText(p: Paket): string {
  if (p.laeuft) return `Läuft. Öffnet ${(p.endungen ?? []).map((e) => `.${e}`).join(', ')}.`;
  return 'Eingespielt, aber noch nicht geladen — dafür muss Fenra Kelvo einmal neu starten.';
}

export function entferntText(kennung: string, fassungen: readonly string[], bytes: number): string {
  return `„${kennung}" ist entfernt (${fassungen.length ? fassungen.join(', ') : 'keine Fassung'}, ${Math.round(bytes / 1048576)} MB frei).`;
}

/** Fetched of total in percent, at most 100; none while the total is unknown. */
export function fortschritt(s: Pick<Holstand, 'geholt' | 'gesamt'>): number | null {
  if (!(s.gesamt > 0)) return null;
  return Math.min(100, Math.round((s.geholt / s.gesamt) * 100));
}

export function schriftenText(s: Schriftenstand): { familien: string; rest: string } {
  return {
    familien: String(s.familien),
    rest: ` ${s.familien === 1 ? 'Familie' : 'Familien'} über den Grundstock hinaus, aus ${s.dateien} ${s.dateien === 1 ? 'Datei' : 'Dateien'}.`,
  };
}

export function uebergangenText(klagen: readonly string[]): string {
  if (!klagen.length) return '';
  const rest = klagen.length - 5;
  return `Übergangen: ${klagen.slice(0, 5).join(' · ')}${rest > 0 ? ` … und ${rest} weitere` : ''}`;
}
