// Small shared widgets: segmented control, switch, chip, accent picker,
// colour field.
import type { ReactNode } from 'react';
import { AKZENTE, type Akzent } from '../speicher/darstellung';

export function Segmente<T extends string>({ werte, wert, onWahl, label, gesperrt, titel }: { werte: [T, string][]; wert: T; onWahl: (w: T) => void; label: string; gesperrt?: boolean; titel?: string }) {
  return (
    <div className="segmente" role="group" aria-label={label} title={titel}>
      {werte.map(([w, text]) => (
        <button key={w} aria-pressed={w === wert} disabled={gesperrt} onClick={() => onWahl(w)}>
          {text}
        </button>
      ))}
    </div>
  );
}

export function Schalter({ label, an, onWechsel, gesperrt, tip }: { label: ReactNode; an: boolean; onWechsel: (an: boolean) => void; gesperrt?: boolean; tip?: string }) {
  return (
    <label className="schalter" data-tip={tip}>
      <span>{label}</span>
      <input type="checkbox" role="switch" checked={an} disabled={gesperrt} onChange={(e) => onWechsel(e.target.checked)} />
    </label>
  );
}

export function Chip({ an, children, onClick }: { an?: boolean; children: ReactNode; onClick?: () => void }) {
  return (
    <button className="knopf" style={{ borderRadius: 99, background: an ? 'var(--aiS)' : undefined, color: an ? 'var(--ai)' : undefined }} onClick={onClick}>
      {children}
    </button>
  );
}

const AKZENTNAMEN: Record<Exclude<Akzent, 'eigen'>, [string, string]> = {
  '': ['Violett', 'oklch(62% .17 276)'],
  teal: ['Teal', 'oklch(62% .12 195)'],
  moos: ['Moos', 'oklch(60% .13 150)'],
  bernstein: ['Bernstein', 'oklch(70% .14 68)'],
  rose: ['Rosé', 'oklch(64% .16 350)'],
  stahl: ['Stahl', 'oklch(58% .08 245)'],
};

export function Akzentwahl({ wert, eigen, onWahl, onEigen }: { wert: Akzent; eigen: string; onWahl: (a: Akzent) => void; onEigen: (farbe: string) => void }) {
  return (
    <div style={{ display: 'flex', gap: 6, alignItems: 'center', flexWrap: 'wrap' }}>
      {AKZENTE.filter((a): a is Exclude<Akzent, 'eigen'> => a !== 'eigen').map((a) => (
        <button key={a || 'violett'} aria-label={AKZENTNAMEN[a][0]} data-tip={AKZENTNAMEN[a][0]} aria-pressed={wert === a} onClick={() => onWahl(a)}
          style={{ width: 22, height: 22, borderRadius: '50%', border: wert === a ? '2px solid var(--fg)' : '1px solid var(--bd)', background: AKZENTNAMEN[a][1], cursor: 'pointer' }} />
      ))}
      <label data-tip="Eigene Farbe" style={{ display: 'inline-flex', alignItems: 'center' }}>
        <input type="color" aria-label="Eigene Farbe" value={eigen} onChange={(e) => { onEigen(e.target.value); onWahl('eigen'); }} />
      </label>
    </div>
  );
}

export function Farbfeld({ label, wert, onWert }: { label: string; wert: string; onWert: (w: string) => void }) {
  return (
    <span style={{ display: 'inline-flex', gap: 6, alignItems: 'center' }}>
      <input type="color" aria-label={label} value={wert || '#000000'} onChange={(e) => onWert(e.target.value)} />
      {wert && (
        <button className="knopf" data-tip="Auf die eingebaute Farbe zurück" aria-label="Auf die eingebaute Farbe zurück" onClick={() => onWert('')}>
          ×
        </button>
      )}
    </span>
  );
}

/** Text colour on a swatch: "#1a1a1a" or "#ffffff" by relative luminance. */
export function textAufFarbe(hex: string): string {
  let h = hex.trim().replace(/^#/, '');
  if (/^[0-9a-f]{3}$/i.test(h)) h = h.split('').map((c) => c + c).join('');
  if (!/^[0-9a-f]{6}$/i.test(h)) h = 'ffffff';
  const kanal = (i: number) => {
    const c = parseInt(h.slice(i, i + 2), 16) / 255;
    return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  };
  const l = 0.2126 * kanal(0) + 0.7152 * kanal(2) + 0.0722 * kanal(4);
  return (l + 0.05) / 0.0616 >= 1.05 / (l + 0.05) ? '#1a1a1a' : '#ffffff';
}

/** Font size stepper: steps of 0.5 between 10 and 20, shown 13.5 when unset. */
export function Groessenstufe({ wert, onWert, label }: { wert: number; onWert: (w: number) => void; label: string }) {
  const gezeigt = wert || 13.5;
  const setze = (w: number) => onWert(Math.min(20, Math.max(10, w)));
  return (
    <span role="group" aria-label={label} style={{ display: 'inline-flex', alignItems: 'center', gap: 4 }}>
      <button className="knopf" aria-label="kleiner" onClick={() => setze(gezeigt - 0.5)}>−</button>
      <span className="mono">{String(gezeigt).replace('.', ',')}</span>
      <button className="knopf" aria-label="größer" onClick={() => setze(gezeigt + 0.5)}>+</button>
    </span>
  );
}

/** Column resizer: 5 px wide, drags a width within its bounds. */
/** The grip between two columns; `rechts`: the column it sizes lies to its right. */
export function Spaltengriff({ breite, min, max, onBreite, rechts = false }: { breite: number; min: number; max: number; onBreite: (b: number) => void; rechts?: boolean }) {
  const ziehen = (e: React.PointerEvent) => {
    const start = e.clientX;
    const anfang = breite;
    const alt = document.body.style.userSelect;
    document.body.style.userSelect = 'none';
    document.body.style.cursor = 'col-resize';
    const bewegen = (m: PointerEvent) => onBreite(Math.min(max, Math.max(min, anfang + (rechts ? start - m.clientX : m.clientX - start))));
    const los = () => {
      document.body.style.userSelect = alt;
      document.body.style.cursor = '';
      window.removeEventListener('pointermove', bewegen);
      window.removeEventListener('pointerup', los);
    };
    window.addEventListener('pointermove', bewegen);
    window.addEventListener('pointerup', los);
  };
  return <div role="separator" aria-orientation="vertical" data-tip="Spaltenbreite ziehen" onPointerDown={ziehen} style={{ width: 5, cursor: 'col-resize', flex: 'none' }} />;
}
