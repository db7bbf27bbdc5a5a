// Which contribution the `plugins` area shows: set by `tarvex-plugin-oeffnen`
// when that contribution exists, then the area is switched to.
import { useEffect, useRef, useState } from 'react';
import { beitragGeladen } from './beitraege';

export interface Pluginwahl {
  plugin: string;
  beitrag: string;
  kontext?: unknown;
}

export function usePluginwahl(zeigen: () => void): Pluginwahl | null {
  const [wahl, setWahl] = useState<Pluginwahl | null>(null);
  const zu = useRef(zeigen);
  zu.current = zeigen;
  useEffect(() => {
    let weg = false;
    const oeffnen = (e: Event) => {
      const d = (e as CustomEvent).detail ?? {};
      void beitragGeladen(d.plugin, d.beitrag).then((b) => {
        if (weg || !b) return;
        setWahl({ plugin: b.plugin, beitrag: b.id, kontext: d.kontext });
        zu.current();
      });
    };
    window.addEventListener('tarvex-plugin-oeffnen', oeffnen);
    return () => {
      weg = true;
      window.removeEventListener('tarvex-plugin-oeffnen', oeffnen);
    };
  }, []);
  return wahl;
}
