// The chat's state report (`agent_stand`) of the shown conversation and its polling: loaded
// again while the window is open, every 200 ms after the user's own send or answer while a job
// waits (`beschleunigen`), never two loads at once; a load for a conversation left meanwhile is
// dropped and done again for the shown one. Each load asks for what changed since the report
// held (`seit`) and works it in, so a poll costs the same however long the conversation is.

import { type MutableRefObject, useCallback, useEffect, useRef, useState } from 'react';
import { api, fehlerText } from '../api/client';
import { EILIG_MS, ladeabstand, type Nachricht } from './chat';
import type { Arbeitsdokument, Arbeitsplan } from './Dokumentliste';
import type { Mailbezug } from './freigabe';
import type { KelServerstand } from './Laufkarte';
import type { Taetigkeit } from './lauf';
import { type Chatstand, standEinarbeiten, zahl } from './stand';

export interface Chatzustand extends Chatstand {
  nachrichten?: Nachricht[];
  activeJobId?: number | null;
  entstehend?: { text?: string } | null;
  kontext?: unknown;
  topicContext?: { source?: Mailbezug | null } | null;
  arbeitsplanHinweise?: { id: number; gespraech: number; rolle: string; titel: string }[];
  anbindungen?: { kennung: string; name: string }[];
  doing?: Taetigkeit[] | null;
  dokumente?: Arbeitsdokument[];
  ablaeufe?: Arbeitsplan[];
  kelServer?: KelServerstand;
}

export interface Chatzustandsquelle {
  stand: Chatzustand | null;
  // Loads the state now (after a load under way, once more).
  laden: () => Promise<void>;
  // Loads every 200 ms while a job waits, for the next EILIG_MS.
  beschleunigen: MutableRefObject<() => void>;
  // Forgets the state of the conversation left.
  zuruecksetzen: () => void;
}

export function useChatzustand(
  gespraechRef: MutableRefObject<number>,
  gespraech: number,
  offen: boolean,
  setFehler: (text: string) => void,
): Chatzustandsquelle {
  const [stand, setStand] = useState<Chatzustand | null>(null);
  const gehalten = useRef<Chatzustand | null>(null);
  const laeuft = useRef(false);
  const nochmal = useRef(false);

  const laden = useCallback(async () => {
    if (laeuft.current) {
      nochmal.current = true;
      return;
    }
    laeuft.current = true;
    try {
      do {
        nochmal.current = false;
        const fuer = gespraechRef.current;
        try {
          const basis = gehalten.current?.gespraech === fuer ? gehalten.current : null;
          const antwort = (await api.agentStand(fuer, true, basis?.stand)) as Chatzustand & { seit?: string };
          let s = standEinarbeiten<Chatzustand>(basis, antwort);
          // The held report was not the one answered against: once more, whole.
          if (s === null) s = standEinarbeiten<Chatzustand>(null, (await api.agentStand(fuer, true)) as Chatzustand);
          if (fuer !== gespraechRef.current) {
            nochmal.current = true;
            continue;
          }
          const vorher = gehalten.current;
          gehalten.current = s;
          // Nothing changed: the shown state stays as it is.
          if (s === null || (s !== antwort && Object.keys(antwort).every((k) => k === 'seit' || k === 'stand'))) continue;
          if (s !== antwort || !gleicherStand(vorher, s)) setStand(s);
        } catch (e) {
          if (fuer === gespraechRef.current) setFehler(fehlerText(e));
        }
      } while (nochmal.current);
    } finally {
      laeuft.current = false;
    }
  }, []);

  // After the user's own send or answer the state is loaded every 200 ms
  // while a job waits, for at most 30 s; `beschleunigen` restarts the clock.
  const eiligBis = useRef(0);
  const beschleunigen = useRef<() => void>(() => {});
  useEffect(() => {
    let uhr = 0;
    let vorbei = false;
    const runde = async () => {
      if (typeof document === 'undefined' || !document.hidden) await laden();
      if (vorbei) return;
      window.clearTimeout(uhr);
      uhr = window.setTimeout(runde, ladeabstand(zahl(gehalten.current?.wartend), offen, Date.now() < eiligBis.current));
    };
    beschleunigen.current = () => {
      eiligBis.current = Date.now() + EILIG_MS;
      window.clearTimeout(uhr);
      uhr = window.setTimeout(runde, ladeabstand(1, offen, true));
    };
    void runde();
    return () => {
      vorbei = true;
      window.clearTimeout(uhr);
      beschleunigen.current = () => {};
    };
  }, [laden, offen, gespraech]);

  // A step of the co-worker in the shown conversation (the card it made, its answer) is
  // loaded when the core tells of it, not at the next poll; the poll stays for a lost message.
  useEffect(() => {
    if (!offen) return;
    let abmelden: (() => Promise<void>) | null = null;
    let vorbei = false;
    api
      .agentStandAbonnieren((g: number) => {
        if (g === gespraechRef.current) void laden();
      })
      .then((ab: () => Promise<void>) => {
        if (vorbei) void ab();
        else abmelden = ab;
      })
      .catch(() => {
        // without the channel the poll carries the state
      });
    return () => {
      vorbei = true;
      if (abmelden) void abmelden();
    };
  }, [laden, offen]);

  const zuruecksetzen = useCallback(() => {
    setStand(null);
    gehalten.current = null;
  }, []);

  return { stand, laden, beschleunigen, zuruecksetzen };
}

// Equal but for the marker: an answer of no changes re-renders nothing.
function gleicherStand(a: Chatzustand | null, b: Chatzustand): boolean {
  if (!a) return false;
  const ohne = (s: Chatzustand) => JSON.stringify({ ...s, stand: undefined });
  return a === b || ohne(a) === ohne(b);
}
