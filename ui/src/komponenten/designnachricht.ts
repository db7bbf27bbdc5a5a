// The design values a framed page of another origin receives: the current
// colour and size tokens of the page root, the mail columns' stored widths
// and the theme. Posted on load and after every change of the root's
// attributes, addressed to the frame's origin only.
import { useEffect, type RefObject } from 'react';

const FARBEN = ['bg0', 'bg1', 'bg2', 'bg3', 'card', 'card2', 'good', 'acFg', 'sel', 'fg', 'fg2', 'fg3', 'fgPostfach', 'fgOrdner', 'fgOrdnerAn', 'bd', 'bdS', 'hover', 'ac', 'bad'] as const;
const MASSE = ['rowPy', 'colPx', 'secGap', 'sideW', 'fsList'] as const;

function gespeicherteBreite(schluessel: string, vorgabe: number, min: number, max: number): string {
  let n = NaN;
  try {
    n = Number(localStorage.getItem(schluessel));
  } catch {
    // no storage: the default
  }
  return `${Number.isFinite(n) && n >= min && n <= max ? n : vorgabe}px`;
}

export function designNachricht(wurzel: HTMLElement = document.documentElement) {
  const stil = getComputedStyle(wurzel);
  const wert = (name: string) => stil.getPropertyValue(`--${name}`).trim();
  const farben: Record<string, string> = {};
  for (const f of FARBEN) farben[f] = wert(f);
  farben.bg = farben.bg0;
  const masse: Record<string, string> = {};
  for (const m of MASSE) masse[m] = wert(m);
  masse.mailSideW = gespeicherteBreite('tarvex.sideW', 246, 170, 520);
  masse.mailListW = gespeicherteBreite('tarvex.listW', 378, 260, 760);
  return { art: 'tarvex-design', farben, masse, theme: wurzel.getAttribute('data-theme') === 'light' ? 'light' : 'dark' };
}

/** Posts the design message to the frame on load and whenever the root's attributes change. */
export function useDesignFuerRahmen(rahmen: RefObject<HTMLIFrameElement | null>, ursprung: string | null): void {
  useEffect(() => {
    const f = rahmen.current;
    if (!f || !ursprung) return;
    const senden = () => f.contentWindow?.postMessage(designNachricht(), ursprung);
    f.addEventListener('load', senden);
    const beobachter = new MutationObserver(senden);
    beobachter.observe(document.documentElement, { attributes: true });
    return () => {
      f.removeEventListener('load', senden);
      beobachter.disconnect();
    };
  }, [rahmen, ursprung]);
}
