// The update flag: the first view that needs it starts `update_pruefen` and
// repeats it every hour; a check never overlaps another, a failed check
// leaves the flag as it was.
import { useSyncExternalStore } from 'react';
import { api } from '../api/client';

const STUNDE_MS = 3_600_000;
let verfuegbar = false;
let gestartet = false;
let laeuft = false;
const hoerer = new Set<() => void>();

async function pruefen() {
  if (laeuft) return;
  laeuft = true;
  try {
    const r = await api.updatePruefen();
    const neu = !!r?.verfuegbar;
    if (neu !== verfuegbar) {
      verfuegbar = neu;
      hoerer.forEach((h) => h());
    }
  } catch {
    // the flag stays
  } finally {
    laeuft = false;
  }
}

function abonnieren(h: () => void) {
  hoerer.add(h);
  if (!gestartet) {
    gestartet = true;
    void pruefen();
    window.setInterval(() => void pruefen(), STUNDE_MS);
  }
  return () => hoerer.delete(h);
}

/** Asks again now, as the update page does after its own look. */
export function updateNachsehen(): void {
  void pruefen();
}

export function useUpdateVerfuegbar(): boolean {
  return useSyncExternalStore(abonnieren, () => verfuegbar, () => verfuegbar);
}
