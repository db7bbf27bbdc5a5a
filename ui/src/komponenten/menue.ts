import { useEffect } from 'react';

/** Closes an open menu on any click or right click outside the elements that match `innen`. */
export function useAussenKlickSchliesst(offen: boolean, innen: string, schliessen: () => void): void {
  useEffect(() => {
    if (!offen) return;
    const zu = (e: Event) => {
      if (!(e.target as Element | null)?.closest?.(innen)) schliessen();
    };
    window.addEventListener('mousedown', zu);
    window.addEventListener('contextmenu', zu, true);
    return () => {
      window.removeEventListener('mousedown', zu);
      window.removeEventListener('contextmenu', zu, true);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [offen, innen]);
}
