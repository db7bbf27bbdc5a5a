// A small modal dialog over a dimmed layer: the focus goes in on opening and stays inside
// until it closes; Escape and a click beside it close it.
import { useEffect, useRef, type CSSProperties, type ReactNode } from 'react';
import { fokusZiele, useDialogtasten } from './dialogtasten';

export function Modaldialog({ label, rolle = 'dialog', onSchliessen, style, children }: {
  label: string;
  rolle?: 'dialog' | 'alertdialog';
  onSchliessen: () => void;
  style?: CSSProperties;
  children: ReactNode;
}) {
  const wurzel = useRef<HTMLDivElement>(null);
  useDialogtasten(wurzel, onSchliessen, true);
  useEffect(() => {
    const el = wurzel.current;
    if (el && !el.contains(document.activeElement)) fokusZiele(el)[0]?.focus();
  }, []);
  return (
    <div className="schicht" onMouseDown={(e) => e.target === e.currentTarget && onSchliessen()}>
      <div ref={wurzel} className="dialog" role={rolle} aria-modal="true" aria-label={label} style={style}>
        {children}
      </div>
    </div>
  );
}
