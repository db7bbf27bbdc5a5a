// The launcher at the foot of the rail: Kel's mood, new items, and the
// newest notification as a speech bubble.

import { useEffect, useState, useSyncExternalStore } from 'react';
import { chatknopfLabel, chatknopfTipp, chatstand } from './signale';
import { Sprechblase } from './Sprechblase';

const AUSBLENDEN_MS = 9000;
const weggeklickt = new Set<number>();

/** The small static figure: a disc with its ring and two eyes; the mood is a class. */
export function Figurklein({ stimmung }: { stimmung: string }) {
  const boegen = Array.from({ length: 8 }, (_, i) => i);
  return (
    <svg viewBox="0 0 100 100" className={`figur klein stimmung-${stimmung}`} aria-hidden="true" width={28} height={28}>
      <circle cx={50} cy={50} r={38} className="figur-scheibe" />
      {boegen.map((i) => {
        const a = (i / 8) * 2 * Math.PI;
        const b = a + Math.PI / 5;
        return (
          <path key={i} className={`figur-bogen b${i}`} fill="none" strokeWidth={6}
            d={`M${50 + 44 * Math.cos(a)},${50 + 44 * Math.sin(a)} A44,44 0 0 1 ${50 + 44 * Math.cos(b)},${50 + 44 * Math.sin(b)}`} />
        );
      })}
      <circle cx={38} cy={46} r={7} className="figur-auge" />
      <circle cx={62} cy={46} r={7} className="figur-auge" />
    </svg>
  );
}

export function Chatknopf() {
  const s = useSyncExternalStore(chatstand.abonnieren, chatstand.lesen, chatstand.lesen);
  const [, neu] = useState(0);
  const m = s.meldung && !weggeklickt.has(s.meldung.id) ? s.meldung : null;

  useEffect(() => {
    if (!m) return;
    const uhr = window.setTimeout(() => {
      weggeklickt.add(m.id);
      neu((n) => n + 1);
    }, AUSBLENDEN_MS);
    return () => window.clearTimeout(uhr);
  }, [m]);

  const oeffnen = () =>
    window.dispatchEvent(new CustomEvent('kelvo-chat-oeffnen', m ? { detail: { gespraech: m.gespraech } } : undefined));

  return (
    <div className="ma-chatknopf">
      {m && (
        <Sprechblase text={m.text} onOeffnen={oeffnen}
          onAusblenden={() => { weggeklickt.add(m.id); neu((n) => n + 1); }} />
      )}
      <button type="button" className="kachel" aria-label={chatknopfLabel(s.hinweise, s.stimmung, s.auftraege)}
        data-tip={m ? undefined : chatknopfTipp(s.stimmung)} data-tip-seite="rechts" onClick={oeffnen}>
        <Figurklein stimmung={s.stimmung} />
        {s.hinweise > 0 && <span className="ma-abzeichen">{s.hinweise}</span>}
      </button>
    </div>
  );
}
