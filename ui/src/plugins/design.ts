// The design message a plugin page receives: the interface's colour and size
// tokens as they stand on the root element, so a page can match the window.
import { useEffect, type RefObject } from 'react';
import { gespeicherteGroesse } from '../speicher/speicher';

const FARBEN = ['bg0', 'bg1', 'bg2', 'bg3', 'card', 'card2', 'good', 'acFg', 'sel', 'fg', 'fg2', 'fg3', 'fgPostfach', 'fgOrdner', 'fgOrdnerAn', 'bd', 'bdS', 'hover', 'ac', 'bad'] as const;
const MASSE = ['rowPy', 'colPx', 'secGap', 'sideW', 'fsList'] as const;

export interface Designnachricht {
  art: 'tarvex-design';
  farben: Record<string, string>;
  masse: Record<string, string>;
  theme: 'light' | 'dark';
}

// A stored width outside its bounds counts as unset here, not as the bound.
function breite(name: string, min: number, max: number, vorgabe: number): string {
  const g = gespeicherteGroesse(name);
  return `${g !== null && g >= min && g <= max ? g : vorgabe}px`;
}

export function designnachricht(wurzel: HTMLElement = document.documentElement): Designnachricht {
  const stil = getComputedStyle(wurzel);
  const wert = (name: string) => stil.getPropertyValue(`--${name}`).trim();
  const farben: Record<string, string> = {};
  for (const f of FARBEN) farben[f] = wert(f);
  farben.bg = farben.bg0;
  const masse: Record<string, string> = {};
  for (const m of MASSE) masse[m] = wert(m);
  masse.mailSideW = breite('sideW', 170, 520, 246);
  masse.mailListW = breite('listW', 260, 760, 378);
  return { art: 'tarvex-design', farben, masse, theme: wurzel.getAttribute('data-theme') === 'light' ? 'light' : 'dark' };
}

/** Posts the design message to a frame of another origin on load and whenever the root's attributes change. */
export function useDesignFuerRahmen(rahmen: RefObject<HTMLIFrameElement | null>, ursprung: string | null): void {
  useEffect(() => {
    const f = rahmen.current;
    if (!f || !ursprung) return;
    const senden = () => f.contentWindow?.postMessage(designnachricht(), ursprung);
    f.addEventListener('load', senden);
    const beobachter = new MutationObserver(senden);
    beobachter.observe(document.documentElement, { attributes: true });
    return () => {
      f.removeEventListener('load', senden);
      beobachter.disconnect();
    };
  }, [rahmen, ursprung]);
}
