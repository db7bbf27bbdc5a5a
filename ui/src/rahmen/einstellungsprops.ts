// The appearance part of the settings' properties, from the shared stores.
import type { EinstellungenProps } from '../einstellungen/typen';
import { aiInList, useSpeicher } from '../speicher/speicher';
import { akzent, akzentEigen, dichte, fgOrdner, fgPostfach, linien, schrift, thema, type Akzent } from '../speicher/darstellung';

export type Darstellungsprops = Omit<EinstellungenProps, 'sectionRequest' | 'initialSection' | 'onOnboard' | 'onKontoWechsel' | 'stand' | 'beitraege'>;

export function useDarstellungsprops(): Darstellungsprops {
  return {
    theme: useSpeicher(thema), setTheme: (t) => thema.setzen(t),
    accent: useSpeicher(akzent), setAccent: (a) => akzent.setzen(a as Akzent),
    density: useSpeicher(dichte), setDensity: (d) => dichte.setzen(d),
    eigeneFarbe: useSpeicher(akzentEigen), setEigeneFarbe: (f) => akzentEigen.setzen(f),
    linien: useSpeicher(linien), setLinien: (l) => linien.setzen(l),
    schriftfarbe: useSpeicher(schrift), setSchriftfarbe: (f) => schrift.setzen(f),
    postfachfarbe: useSpeicher(fgPostfach), setPostfachfarbe: (f) => fgPostfach.setzen(f),
    ordnerfarbe: useSpeicher(fgOrdner), setOrdnerfarbe: (f) => fgOrdner.setzen(f),
    aiInList: useSpeicher(aiInList), setAiInList: (an) => aiInList.setzen(an),
  };
}
