// The floating dialog window of the event dialog and the contact form: a
// fixed panel above the page (not modal) that the user drags by its head
// and resizes at its corner. Place and size live under the caller's
// remember key as {x, y, w, h} (panelLage, panelZiehen); every drag and
// every size change stores them. Escape inside the panel closes it and
// goes no further; a field that takes Escape itself (and stops it) keeps
// the panel open.
//
//   <Schwebedialog titel="Neuer Termin" untertitel="Anna" icon="calendar-plus"
//     merkSchluessel="kp.fenster.termin.2" breite={620} hoehe={840} minBreite={520} minHoehe={480}
//     fuss={<button …>Speichern</button>} onSchliessen={zu}>…fields…</Schwebedialog>
//
// `breite` and `hoehe` are the default size in px, at most `anteil` of the
// window (default 94 % wide, 92 % high); the user's size stays within
// 96 % × 94 % of the window and the minimum. The content scrolls; `fuss`
// stands fixed below it.
import { useEffect, useRef, useState, type KeyboardEvent, type MouseEvent as ReactMouseEvent, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { schreiben } from '../speicher/speicher';
import { panelLage, panelZiehen, type Lage } from './ablage';
import { Icon } from './Icon';

export interface SchwebedialogProps {
  titel: ReactNode;
  untertitel?: ReactNode;
  icon: string;
  merkSchluessel: string;
  breite: number;
  hoehe: number;
  anteil?: { w: number; h: number };
  minBreite: number;
  minHoehe: number;
  /** Shown in the head between the titles and the close button. */
  extra?: ReactNode;
  fuss?: ReactNode;
  onSchliessen: () => void;
  children: ReactNode;
}

function fenster() {
  return { breite: window.innerWidth, hoehe: window.innerHeight };
}

function gespeichert(schluessel: string): string | null {
  try {
    return localStorage.getItem(schluessel);
  } catch {
    return null;
  }
}

/** Width and height kept between the minimum and 96 % × 94 % of the window. */
export function groesseBegrenzen(l: Lage, min: { w: number; h: number }, f: { breite: number; hoehe: number }): Lage {
  const w = Math.max(min.w, Math.min(l.w, f.breite * 0.96));
  const h = Math.max(min.h, Math.min(l.h, f.hoehe * 0.94));
  return { ...l, w, h };
}

export function Schwebedialog({
  titel, untertitel, icon, merkSchluessel, breite, hoehe, anteil = { w: 0.94, h: 0.92 }, minBreite, minHoehe,
  extra, fuss, onSchliessen, children,
}: SchwebedialogProps) {
  const [lage, setLage] = useState<Lage>(() => {
    const f = fenster();
    const vorgabe = { w: Math.round(Math.min(breite, f.breite * anteil.w)), h: Math.round(Math.min(hoehe, f.hoehe * anteil.h)) };
    return groesseBegrenzen(panelLage(gespeichert(merkSchluessel), vorgabe, f), { w: minBreite, h: minHoehe }, f);
  });
  const panel = useRef<HTMLDivElement>(null);
  const aktuell = useRef(lage);
  aktuell.current = lage;

  const merken = (l: Lage) => schreiben(merkSchluessel, JSON.stringify({ x: l.x, y: l.y, w: l.w, h: l.h }));

  // The size the user pulled at the corner (the browser's own resize).
  useEffect(() => {
    const el = panel.current;
    if (!el || typeof ResizeObserver === 'undefined') return;
    const beobachter = new ResizeObserver(() => {
      const w = el.offsetWidth;
      const h = el.offsetHeight;
      const l = aktuell.current;
      if (Math.abs(w - l.w) < 1 && Math.abs(h - l.h) < 1) return;
      const neu = { ...l, w, h };
      setLage(neu);
      merken(neu);
    });
    beobachter.observe(el);
    return () => beobachter.disconnect();
  }, [merkSchluessel]);

  const ziehen = (e: ReactMouseEvent<HTMLDivElement>) => {
    if (e.button !== 0 || (e.target as Element).closest('button, input, select, textarea, a')) return;
    e.preventDefault();
    const dx = e.clientX - aktuell.current.x;
    const dy = e.clientY - aktuell.current.y;
    let letzte: Lage | null = null;
    const bewegen = (m: MouseEvent) => {
      letzte = { ...aktuell.current, ...panelZiehen(m.clientX - dx, m.clientY - dy, fenster()) };
      setLage(letzte);
    };
    const los = () => {
      window.removeEventListener('mousemove', bewegen);
      window.removeEventListener('mouseup', los);
      if (letzte) merken(letzte);
    };
    window.addEventListener('mousemove', bewegen);
    window.addEventListener('mouseup', los);
  };

  const taste = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.key !== 'Escape' || e.defaultPrevented) return;
    e.stopPropagation();
    e.preventDefault();
    onSchliessen();
  };

  return createPortal(
    <div ref={panel} className="schwebe" role="dialog" aria-label={typeof titel === 'string' ? titel : undefined} onKeyDown={taste}
      style={{ left: lage.x, top: lage.y, width: lage.w, height: lage.h, minWidth: minBreite, minHeight: minHoehe }}>
      <div className="schwebe-kopf" onMouseDown={ziehen}>
        <Icon name={icon} groesse={18} farbe="var(--ac)" />
        <div className="schwebe-titel">
          <b>{titel}</b>
          {untertitel && <span>{untertitel}</span>}
        </div>
        {extra}
        <button className="knopf" aria-label="Schließen" data-tip="Schließen" onClick={onSchliessen}>
          <Icon name="x" />
        </button>
      </div>
      <div className="schwebe-inhalt">{children}</div>
      {fuss && <div className="schwebe-fuss">{fuss}</div>}
    </div>,
    document.body,
  );
}
