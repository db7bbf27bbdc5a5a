// The memory state of one conversation's topic archive as the core answers
// it, in the parts the settings read.
import type { Erinnerung, KontextEinstellungen } from './gedaechtnis';

export interface Titel {
  id: number;
  titel: string;
}

export interface Aussage {
  version: number;
  nummer: number;
  text: string;
  zitat?: string | null;
  quelle?: number | string | null;
  zeit?: number | null;
  begruendung?: string | null;
  beleg?: number | null;
  widerspruch?: boolean;
}

export interface Pruefbedarf {
  noetig?: boolean;
  gruende?: string[];
}

export interface Akte {
  thema?: string | null;
  hinweis?: string | null;
  gespraeche: (Titel & { archiviert?: boolean })[];
  faeden: Titel[];
  erinnerungen: { id: number; faden?: number | null; art?: string | null; zustand?: string | null; aussagen: Aussage[] }[];
  zusagen: { id: number; titel: string; status: string; faelligMs?: number | null; pruefbedarf?: Pruefbedarf | null; gespraech?: number | null }[];
  prueffolgen: { art: string; id: number; pruefbedarf?: Pruefbedarf | null; gespraech?: number | null }[];
}

export interface Aufbewahrung {
  regel: { aktiv: boolean; tage: number };
  revision: number;
  thema?: Titel | null;
  gespraeche?: Titel[];
  zuletzt?: number | null;
  schutzgruende?: string[];
}

export interface Loeschvorschau {
  thema?: Titel | null;
  gespraeche?: Titel[];
  vollstaendig: boolean;
  umfang: Record<string, number>;
  weitereInhalte?: Record<string, number> | null;
  erhalten?: { originale: number; aktionsprotokolle: number } | null;
  hinweis?: string | null;
  schutzgruende?: string[];
  moeglich: boolean;
  marke: string;
}

export interface Faden extends Titel {
  nachrichten: number;
}

export interface Protokolleintrag {
  art: string;
  id: number;
  zeit: number;
  rueckgaengigMoeglich?: boolean;
}

export interface Gedaechtnisstand {
  thema: Titel;
  themen: Titel[];
  einstellungen: KontextEinstellungen;
  /** Kel's smallest window, and the stored one when it was smaller and is read as that. */
  fenster?: { mindestens: number; gespeichert: number | null };
  /** The rules and memories the user gave Kel, newest first, rules before memories. */
  gemerkt?: { id: number; art: string; text: string; quelle: string; herkunft?: string; zeit: number }[];
  akte?: Akte | null;
  zugriff?: { kreis: number | null; kreise: Titel[] } | null;
  aufbewahrung?: Aufbewahrung | null;
  intelligenz: {
    revision: number;
    hinweis?: string | null;
    faeden: Faden[];
    pflegeProtokoll: Protokolleintrag[];
    manuell: { art: string; id: number; vorgang: string; text: string; quelle: string; zeit: number; version: number }[];
    erinnerungen: Erinnerung[];
  };
  kontext?: {
    genutzt: number;
    grenze: number;
    geladeneErinnerungen?: { id: number; thema: string; grund: string; versionen?: number[]; belege?: number[] }[];
  } | null;
  abschnitte: {
    id: number;
    gespraech: number;
    von: number;
    bis: number;
    gesperrt: boolean;
    inhalt?: { zusammenfassung?: string; notizen?: { art: string; text: string; belege?: number[] }[] } | null;
  }[];
}

/** Helpers the memory tools get from the block that owns the state. */
export interface Gedaechtniszugang {
  gespraech: number;
  stand: Gedaechtnisstand;
  /** After a change: search and read source cleared, the state read again. */
  geaendert: () => Promise<void>;
  belegLesen: (nachricht: number) => void;
}
