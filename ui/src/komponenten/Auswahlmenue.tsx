// The select menu: a button with the current value and a list below it
// (above when it would come closer than 8 px to the bottom).
import { useEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';

export interface Option<T extends string> {
  wert: T;
  text: string;
  hinweis?: string;
}

const ZEILE = 30;
const RAND = 8;

export function menueLage(knopf: { left: number; top: number; bottom: number; width: number }, anzahl: number, fenster: { breite: number; hoehe: number }) {
  const hoehe = Math.min(260, anzahl * ZEILE + 8);
  const breite = Math.min(380, Math.max(knopf.width, 168));
  const oben = knopf.bottom + 4 + hoehe > fenster.hoehe - RAND;
  const top = Math.max(RAND, oben ? knopf.top - 4 - hoehe : knopf.bottom + 4);
  const left = Math.min(Math.max(RAND, knopf.left), fenster.breite - RAND - breite);
  return { top, left, breite, hoehe };
}

export function Auswahlmenue<T extends string>({ wert, optionen, onWahl, label, gesperrt = false }: { wert: T; optionen: Option<T>[]; onWahl: (w: T) => void; label: string; gesperrt?: boolean }) {
  const [offen, setOffen] = useState(false);
  const knopf = useRef<HTMLButtonElement>(null);
  const liste = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!offen) return;
    const zu = (e: Event) => {
      if (e instanceof KeyboardEvent && e.key !== 'Escape') return;
      if (e instanceof MouseEvent && (liste.current?.contains(e.target as Node) || knopf.current?.contains(e.target as Node))) return;
      setOffen(false);
    };
    window.addEventListener('mousedown', zu);
    window.addEventListener('keydown', zu);
    window.addEventListener('resize', zu);
    return () => {
      window.removeEventListener('mousedown', zu);
      window.removeEventListener('keydown', zu);
      window.removeEventListener('resize', zu);
    };
  }, [offen]);
  const aktuell = optionen.find((o) => o.wert === wert);
  const lage = offen && knopf.current ? menueLage(knopf.current.getBoundingClientRect(), optionen.length, { breite: window.innerWidth, hoehe: window.innerHeight }) : null;
  return (
    <>
      <button ref={knopf} className="knopf" aria-haspopup="listbox" aria-expanded={offen} aria-label={label} disabled={gesperrt} onClick={() => setOffen((o) => !o)}>
        {aktuell?.text ?? ''} ▾
      </button>
      {lage && createPortal(
        <div ref={liste} role="listbox" className="popover" style={{ top: lage.top, left: lage.left, width: lage.breite, maxHeight: lage.hoehe, overflow: 'auto', padding: 4, position: 'fixed' }}>
          {optionen.map((o) => (
            <div key={o.wert} role="option" aria-selected={o.wert === wert} style={{ height: ZEILE, display: 'flex', alignItems: 'center', gap: 6, padding: '0 8px', fontWeight: o.wert === wert ? 600 : 400, cursor: 'pointer' }}
              onClick={() => { onWahl(o.wert); setOffen(false); }}>
              <span style={{ width: 14 }}>{o.wert === wert ? '✓' : ''}</span>
              <span style={{ flex: 1 }}>{o.text}</span>
              {o.hinweis && <span className="klein farbe-quiet">{o.hinweis}</span>}
            </div>
          ))}
        </div>,
        document.body,
      )}
    </>
  );
}
