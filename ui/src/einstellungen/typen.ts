// What the main window hands the settings, and what every page gets.
import type { Beitrag } from './abschnitte';

export interface EinstellungenProps {
  /** Counts up whenever another view asks for `initialSection`. */
  sectionRequest: number;
  initialSection: string;
  theme: 'dark' | 'light';
  setTheme: (t: 'dark' | 'light') => void;
  accent: string;
  setAccent: (a: string) => void;
  density: '' | 'kompakt' | 'weit';
  setDensity: (d: '' | 'kompakt' | 'weit') => void;
  eigeneFarbe: string;
  setEigeneFarbe: (f: string) => void;
  linien: '' | 'deutlich' | 'stark';
  setLinien: (l: '' | 'deutlich' | 'stark') => void;
  schriftfarbe: string;
  setSchriftfarbe: (f: string) => void;
  postfachfarbe: string;
  setPostfachfarbe: (f: string) => void;
  ordnerfarbe: string;
  setOrdnerfarbe: (f: string) => void;
  aiInList: boolean;
  setAiInList: (an: boolean) => void;
  onOnboard?: () => void;
  /** After an account was connected, removed or disconnected; `entfernt` names the mailboxes that went. */
  onKontoWechsel: (entfernt?: string[]) => void;
  /** The core's change stamp. */
  stand: number;
  /** Plugin pages of the settings. */
  beitraege?: Beitrag[];
}

export interface Konto {
  adresse: string;
  name: string;
  verbunden: boolean;
  protokoll?: string;
}

export type SeitenProps = EinstellungenProps & { konten: Konto[] };
