import { useEffect } from 'react';

/** Closes an open menu on the next click anywhere (not the click that opened it). */
export function useNaechsterKlickSchliesst(offen: boolean, schliessen: () => void): void {
  useEffect(() => {
    if (!offen) return;
    const t = window.setTimeout(() => window.addEventListener('click', schliessen), 0);
    return () => {
      window.clearTimeout(t);
      window.removeEventListener('click', schliessen);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [offen]);
}
