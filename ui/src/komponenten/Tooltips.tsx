// The tooltip layer: any element with `data-tip` shows its text after the
// pointer rests on it for 420 ms.
import { useEffect, useState } from 'react';
import { createPortal } from 'react-dom';

interface Tip {
  text: string;
  x: number;
  y: number;
  rechts: boolean;
  oben: boolean;
}

export function tipLage(r: DOMRect, rechts: boolean, fensterBreite: number, fensterHoehe: number): Omit<Tip, 'text'> {
  if (rechts) return { x: r.right + 8, y: r.top + r.height / 2, rechts: true, oben: false };
  const mitte = Math.min(fensterBreite - 168, Math.max(168, r.left + r.width / 2));
  const oben = fensterHoehe - r.bottom < 34;
  return { x: mitte, y: oben ? r.top - 8 : r.bottom + 8, rechts: false, oben };
}

export function Tooltips() {
  const [tip, setTip] = useState<Tip | null>(null);
  useEffect(() => {
    let uhr: number | undefined;
    let ziel: Element | null = null;
    const weg = () => {
      window.clearTimeout(uhr);
      ziel = null;
      setTip(null);
    };
    const ueber = (e: PointerEvent) => {
      const el = (e.target as Element | null)?.closest?.('[data-tip]') ?? null;
      if (el === ziel) return;
      weg();
      if (!el) return;
      ziel = el;
      uhr = window.setTimeout(() => {
        const text = el.getAttribute('data-tip');
        if (!text || !el.isConnected) return;
        const lage = tipLage(el.getBoundingClientRect(), el.getAttribute('data-tip-seite') === 'rechts', window.innerWidth, window.innerHeight);
        setTip({ text, ...lage });
      }, 420);
    };
    document.addEventListener('pointerover', ueber);
    document.addEventListener('pointerdown', weg, true);
    window.addEventListener('blur', weg);
    return () => {
      weg();
      document.removeEventListener('pointerover', ueber);
      document.removeEventListener('pointerdown', weg, true);
      window.removeEventListener('blur', weg);
    };
  }, []);
  if (!tip) return null;
  const stil = tip.rechts
    ? { left: tip.x, top: tip.y, transform: 'translateY(-50%)' }
    : { left: tip.x, top: tip.y, transform: tip.oben ? 'translate(-50%, -100%)' : 'translateX(-50%)' };
  return createPortal(
    <div role="tooltip" className={`tip${tip.rechts ? ' rechts' : ''}`} style={stil}>
      {tip.text}
    </div>,
    document.body,
  );
}
