// Whether the rail offers the overview: asked at start, every 30 s while the window is visible
// and whenever the overview page saw a change; the tile shows while the overview has content,
// with the count of what waits for the user.

import { useEffect } from 'react';
import { api } from '../api/client';
import { chatstand } from './signale';
import { gruppieren, uebersichtHatInhalt, type Uebersichtsdaten } from './uebersicht';

const TAKT_MS = 30_000;

export function useUebersichtssignal() {
  useEffect(() => {
    let weg = false;
    const fragen = async () => {
      try {
        const d = ((await api.agentOverview()) ?? {}) as Uebersichtsdaten;
        if (weg) return;
        const g = gruppieren(d, Date.now());
        chatstand.setzen({ overview: uebersichtHatInhalt(d, g), waiting: g.waiting.length });
      } catch {
        // A failed question keeps the tile as it was; the next one tries again.
      }
    };
    const geaendert = () => void fragen();
    void fragen();
    const uhr = window.setInterval(() => { if (!document.hidden) void fragen(); }, TAKT_MS);
    window.addEventListener('kelvo-overview-changed', geaendert);
    return () => {
      weg = true;
      window.clearInterval(uhr);
      window.removeEventListener('kelvo-overview-changed', geaendert);
    };
  }, []);
}
