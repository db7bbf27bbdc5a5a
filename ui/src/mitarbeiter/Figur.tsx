// Kel's figure: a disc with a ring of eight arcs and two star eyes that
// follow the pointer, with a thought bubble whose cells morph into the
// topic's shape. Values ease toward their targets frame by frame and the
// loop stops once everything has arrived.

import { useEffect, useRef, useState } from 'react';
import { annaehern, augenmasse, blasenzellen, type Thema, type Zelle, zeigerFolgen } from './tafeln';

export type Figurstimmung = 'ruhe' | 'denkt' | 'sucht' | 'spricht' | 'freut';

// The line drawing each topic adds to its cells.
const THEMENSTRICHE: Record<Thema, React.ReactNode> = {
  mail: <path d="M24,31 L50,52 L76,31" />,
  doc: <path d="M36,32 H64 M36,42 H64 M36,52 H60 M36,62 H56" />,
  reply: <g strokeWidth={0} className="figur-punkte"><circle cx={36} cy={43} r={3.5} /><circle cx={50} cy={43} r={3.5} /><circle cx={64} cy={43} r={3.5} /></g>,
  calendar: <path d="M22,41 H78 M40,41 V79 M59,41 V79 M22,60 H78" />,
  contact: <path d="M40,60 Q50,70 60,60" />,
  list: <g strokeWidth={0} className="figur-punkte"><circle cx={30} cy={26.5} r={2.5} /><circle cx={30} cy={49.5} r={2.5} /><circle cx={30} cy={72.5} r={2.5} /></g>,
};

interface Werte {
  zellen: Zelle[];
  koerper: [number, number];
  blick: [number, number];
  augen: [number, number];
}

const TAU = { zellen: 110, koerper: 260, blick: 200, augen: 180 };
const FERTIG = 0.02;

function stern(cx: number, cy: number, r: number): string {
  const p: string[] = [];
  for (let i = 0; i < 8; i += 1) {
    const a = (Math.PI / 4) * i - Math.PI / 2;
    const rr = i % 2 === 0 ? r : r * 0.45;
    p.push(`${(cx + rr * Math.cos(a)).toFixed(2)},${(cy + rr * Math.sin(a)).toFixed(2)}`);
  }
  return p.join(' ');
}

function ziele(thema: Thema | null | undefined, stimmung: Figurstimmung, blase: boolean, zentriert: boolean, zeiger: { dx: number; dy: number } | null): Werte {
  const ruhig = stimmung === 'denkt' || stimmung === 'sucht' || stimmung === 'spricht' || blase;
  const f = zeiger ? zeigerFolgen(zeiger.dx, zeiger.dy, ruhig) : { koerperX: 0, koerperY: 0, blickX: 0, blickY: 0, k: 0 };
  const k = (blase && stimmung !== 'spricht') || (stimmung === 'denkt' && !zentriert) ? 1 : f.k;
  const m = augenmasse(k);
  return { zellen: blasenzellen(thema), koerper: [f.koerperX, f.koerperY], blick: [f.blickX, f.blickY], augen: [m.links, m.rechts] };
}

function naeher(v: number[], z: number[], schritt: number, tau: number): [number[], boolean] {
  let fertig = true;
  const neu = v.map((x, i) => {
    const y = annaehern(x, z[i], schritt, tau);
    if (Math.abs(z[i] - y) > FERTIG) fertig = false;
    return Math.abs(z[i] - y) <= FERTIG ? z[i] : y;
  });
  return [neu, fertig];
}

export function Figur({ stimmung = 'ruhe', blase = false, thema = null, zentriert = false, folgen = false, still = false, className = '' }: {
  stimmung?: Figurstimmung;
  blase?: boolean;
  thema?: Thema | null;
  zentriert?: boolean;
  folgen?: boolean;
  /** No animation (the office edition, a still variant). */
  still?: boolean;
  className?: string;
}) {
  const svg = useRef<SVGSVGElement>(null);
  const [zeiger, setZeiger] = useState<{ dx: number; dy: number } | null>(null);
  const ziel = ziele(thema, stimmung, blase, zentriert, zeiger);
  const [w, setW] = useState<Werte>(ziel);
  const zielRef = useRef(ziel);
  zielRef.current = ziel;
  const zielText = JSON.stringify(ziel);

  useEffect(() => {
    if (!folgen) {
      setZeiger(null);
      return;
    }
    const bewegung = (e: PointerEvent) => {
      const r = svg.current?.getBoundingClientRect();
      if (!r) return;
      setZeiger({ dx: e.clientX - (r.left + r.width / 2), dy: e.clientY - (r.top + r.height / 2) });
    };
    window.addEventListener('pointermove', bewegung);
    return () => window.removeEventListener('pointermove', bewegung);
  }, [folgen]);

  // One easing loop per change of the targets.
  const wRef = useRef(w);
  useEffect(() => {
    if (still) {
      wRef.current = zielRef.current;
      setW(zielRef.current);
      return;
    }
    let rahmen = 0;
    let zuletzt: number | null = null;
    const schritt = (zeit: number) => {
      const dt = zuletzt === null ? 16 : Math.min(64, zeit - zuletzt);
      zuletzt = zeit;
      const v = wRef.current;
      const z = zielRef.current;
      const [zellen, f1] = naeher(v.zellen.flat(), z.zellen.flat(), dt, TAU.zellen);
      const [koerper, f2] = naeher(v.koerper, z.koerper, dt, TAU.koerper);
      const [blick, f3] = naeher(v.blick, z.blick, dt, TAU.blick);
      const [augen, f4] = naeher(v.augen, z.augen, dt, TAU.augen);
      const neu: Werte = {
        zellen: [0, 1, 2, 3].map((i) => zellen.slice(i * 5, i * 5 + 5) as Zelle),
        koerper: koerper as [number, number],
        blick: blick as [number, number],
        augen: augen as [number, number],
      };
      wRef.current = neu;
      setW(neu);
      if (!(f1 && f2 && f3 && f4)) rahmen = requestAnimationFrame(schritt);
    };
    rahmen = requestAnimationFrame(schritt);
    return () => cancelAnimationFrame(rahmen);
  }, [zielText, still]);

  const lage = zentriert ? 'translate(50 50) scale(1.3) translate(-50 -50)' : 'translate(43 58) scale(0.96) translate(-50 -50)';
  const [bx, by] = w.koerper;
  const [gx, gy] = w.blick;
  return (
    <svg ref={svg} viewBox="0 0 100 100" aria-hidden="true"
      className={`figur stimmung-${stimmung}${blase ? ' mit-blase' : ''}${zentriert ? ' zentriert' : ''}${still ? ' still' : ''} ${className}`.trim()}>
      <g transform={`${lage} translate(${bx.toFixed(2)} ${by.toFixed(2)})`}>
        <circle cx={50} cy={50} r={46} className="figur-schein" />
        <circle cx={50} cy={50} r={36} className="figur-scheibe" />
        {Array.from({ length: 8 }, (_, i) => {
          const a = (i / 8) * 2 * Math.PI;
          const b = a + Math.PI / 5;
          return (
            <path key={i} className={`figur-bogen b${i}`} fill="none" strokeWidth={5}
              d={`M${50 + 41 * Math.cos(a)},${50 + 41 * Math.sin(a)} A41,41 0 0 1 ${50 + 41 * Math.cos(b)},${50 + 41 * Math.sin(b)}`} />
          );
        })}
        {[[38, w.augen[0]], [62, w.augen[1]]].map(([x, s], i) => (
          <g key={i} transform={`translate(${(x + gx).toFixed(2)} ${(46 + gy).toFixed(2)}) scale(${s.toFixed(3)})`}>
            <polygon points={stern(0, 0, 8)} className="figur-auge" />
            <circle cx={-2} cy={-2.5} r={1.6} className="figur-glanz" />
          </g>
        ))}
        {stimmung === 'sucht' && (
          <g className="figur-fragen">
            <text x={10} y={20}>?</text>
            <text x={84} y={30}>?</text>
          </g>
        )}
      </g>
      {blase && (
        <g className="figur-blase" transform="translate(56 2) scale(0.42)">
          <circle cx={50} cy={50} r={48} className="figur-blasengrund" />
          {w.zellen.map(([x, y, b, h, r], i) => (
            <rect key={i} x={x} y={y} width={b} height={h} rx={r} className="figur-zelle" />
          ))}
          {thema && <g className={`figur-thema thema-${thema}`} fill="none" strokeWidth={3}>{THEMENSTRICHE[thema]}</g>}
        </g>
      )}
    </svg>
  );
}
