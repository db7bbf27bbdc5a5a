import { useCallback, useState } from 'react';

// The kinds of notice a page clears by itself once their cause is gone.
export type NotizArt = 'ladefehler';

type Notiz = { text: string; art?: NotizArt };

// A page's one notice line with the kind of what it reports, so that a later step clears its
// own kind of notice and never another one that happens to read alike.
export function useNotiz(): [string, (text: string, art?: NotizArt) => void, (art: NotizArt) => void] {
  const [notiz, setNotizStand] = useState<Notiz>({ text: '' });
  const setzen = useCallback((text: string, art?: NotizArt) => setNotizStand({ text, art }), []);
  const loeschen = useCallback((art: NotizArt) => setNotizStand((n) => (n.art === art ? { text: '' } : n)), []);
  return [notiz.text, setzen, loeschen];
}
