// A long list of cards of their own heights (a topic's thousand memories): the rows stand in
// stacks of twenty, and only the stacks near what is seen are built. Every other stack is a
// spacer of its last measured height (before it was ever drawn, the mean of those measured),
// so the scroll bar keeps the whole list's shape. A spacer holds its rows' text, unseen, so
// that the browser's find in the page still reaches them and, scrolling there, brings them in.
// Stacks with the focus or a card folded open stay built. A first paint builds the stacks near
// where the list stands, measured before the browser paints: none for a list far down the page.
import { useCallback, useLayoutEffect, useRef, useState, type FocusEvent, type ReactNode } from 'react';

export const STAPEL = 20;
// Stacks are built one scrolling area's height above and below what is seen.
const VORLAUF = '100% 0px';

/** The stacks of a list seen from its top, or with no box to measure: two window heights. */
function ersteStapel(anzahl: number, zeilenhoehe: number): Set<number> {
  const hoehe = typeof window === 'undefined' ? 800 : window.innerHeight || 800;
  const n = Math.min(anzahl, Math.max(1, Math.ceil((2 * hoehe) / (zeilenhoehe * STAPEL))));
  return new Set(Array.from({ length: n }, (_, i) => i));
}

/**
 * The stacks of a first paint, from where the list stands before anything is drawn: every
 * stack is a spacer of the expected height then, so its place follows from the list's top.
 * Those within one area height of what is seen, as the observer counts them later. A list far
 * below the first screen (a long settings page) builds none.
 */
function sichtbareStapel(el: HTMLElement, bereich: HTMLElement | null, anzahl: number, zeilenhoehe: number): Set<number> {
  const liste = el.getBoundingClientRect();
  if (liste.width === 0 && liste.height === 0) return ersteStapel(anzahl, zeilenhoehe);
  const sicht = bereich ? bereich.getBoundingClientRect() : { top: 0, bottom: window.innerHeight };
  const rand = sicht.bottom - sicht.top;
  const stapelhoehe = STAPEL * zeilenhoehe;
  const von = Math.max(0, Math.floor((sicht.top - rand - liste.top) / stapelhoehe));
  const bis = Math.min(anzahl - 1, Math.floor((sicht.bottom + rand - liste.top) / stapelhoehe));
  return new Set(Array.from({ length: Math.max(0, bis - von + 1) }, (_, i) => von + i));
}

/** The nearest ancestor that scrolls: what is seen is measured against it. */
function scrollbereich(el: HTMLElement): HTMLElement | null {
  for (let p = el.parentElement; p; p = p.parentElement) {
    const y = getComputedStyle(p).overflowY;
    if (y === 'auto' || y === 'scroll') return p;
  }
  return null;
}

export interface StapellisteProps {
  /** The rows, each with its key. */
  children: ReactNode[];
  /** Each row's visible text, for the spacers. */
  texte: readonly string[];
  /** A row's expected height until some are measured. */
  zeilenhoehe: number;
  /**
   * The list appears where the user looks (under the control just used): its first stacks are
   * built in the first paint, with no measuring before it.
   */
  gesehen?: boolean;
}

export function Stapelliste({ children, texte, zeilenhoehe, gesehen = false }: StapellisteProps) {
  const anzahl = Math.ceil(children.length / STAPEL);
  // Without observers (the tests' document) every stack is built.
  const fenstert = typeof IntersectionObserver !== 'undefined' && typeof ResizeObserver !== 'undefined';
  // Before its place is known a list builds nothing; the first layout effect says what is near,
  // before the browser paints.
  const [nah, setNah] = useState<ReadonlySet<number>>(() => (gesehen ? ersteStapel(anzahl, zeilenhoehe) : new Set()));
  // The stack holding the focus keeps its neighbours built, so that Tab and Shift+Tab reach them.
  const [fokus, setFokus] = useState(-1);
  const hoehen = useRef(new Map<number, number>());
  const beobachter = useRef<{ sicht: IntersectionObserver; groesse: ResizeObserver } | null>(null);
  const knoten = useRef(new Map<number, HTMLDivElement>());
  const huelle = useRef<HTMLDivElement>(null);

  useLayoutEffect(() => {
    const el = huelle.current;
    if (!fenstert || !el) return;
    const bereich = scrollbereich(el);
    if (!gesehen) setNah(sichtbareStapel(el, bereich, el.childElementCount, zeilenhoehe));
    const sicht = new IntersectionObserver((eintraege) => {
      setNah((alt) => {
        let neu: Set<number> | null = null;
        for (const x of eintraege) {
          // A list laid aside has no box: what it built stays until it is shown again.
          if (x.boundingClientRect.height === 0 && x.boundingClientRect.width === 0) continue;
          const i = Number((x.target as HTMLElement).dataset.stapel);
          if (x.isIntersecting === alt.has(i)) continue;
          // A card folded open keeps its stack: what it loaded and what was typed in it stay.
          if (!x.isIntersecting && x.target.querySelector('[aria-expanded="true"]')) continue;
          neu ??= new Set(alt);
          if (x.isIntersecting) neu.add(i);
          else neu.delete(i);
        }
        return neu ?? alt;
      });
    }, { root: bereich, rootMargin: VORLAUF });
    const groesse = new ResizeObserver((eintraege) => {
      for (const x of eintraege) {
        const t = x.target as HTMLElement;
        if (t.dataset.gebaut === '1') hoehen.current.set(Number(t.dataset.stapel), x.contentRect.height);
      }
    });
    beobachter.current = { sicht, groesse };
    for (const k of knoten.current.values()) {
      sicht.observe(k);
      groesse.observe(k);
    }
    return () => {
      sicht.disconnect();
      groesse.disconnect();
      beobachter.current = null;
    };
  }, [fenstert, zeilenhoehe, gesehen]);

  // One ref per stack that stays the same from render to render: the observers see a node
  // once, not again after every render.
  const refs = useRef(new Map<number, (el: HTMLDivElement | null) => void>());
  const refVon = (i: number) => {
    let r = refs.current.get(i);
    if (!r) {
      r = (el) => {
        const alt = knoten.current.get(i);
        if (alt && alt !== el) {
          beobachter.current?.sicht.unobserve(alt);
          beobachter.current?.groesse.unobserve(alt);
          knoten.current.delete(i);
        }
        if (el && el !== alt) {
          knoten.current.set(i, el);
          beobachter.current?.sicht.observe(el);
          beobachter.current?.groesse.observe(el);
        }
      };
      refs.current.set(i, r);
    }
    return r;
  };

  const fokusSetzen = useCallback((e: FocusEvent<HTMLDivElement>) => {
    const s = (e.target as HTMLElement).closest<HTMLElement>('[data-stapel]');
    if (s) setFokus(Number(s.dataset.stapel));
  }, []);

  let gemessen = 0;
  let gemesseneZeilen = 0;
  for (const [i, h] of hoehen.current) {
    if (i >= anzahl) continue;
    gemessen += h;
    gemesseneZeilen += Math.min(STAPEL, children.length - i * STAPEL);
  }
  const mittel = gemesseneZeilen > 0 ? gemessen / gemesseneZeilen : zeilenhoehe;

  const stapel: ReactNode[] = [];
  for (let i = 0; i < anzahl; i++) {
    const von = i * STAPEL;
    const bis = Math.min(children.length, von + STAPEL);
    if (!fenstert || nah.has(i) || (fokus >= 0 && Math.abs(i - fokus) <= 1)) {
      stapel.push(
        <div key={i} ref={refVon(i)} className="es-stapel" data-stapel={i} data-zeilen={bis - von} data-gebaut="1">
          {children.slice(von, bis)}
        </div>,
      );
    } else {
      stapel.push(
        <div key={i} ref={refVon(i)} className="es-stapel-platz" data-stapel={i} data-zeilen={bis - von} aria-hidden="true"
          style={{ height: hoehen.current.get(i) ?? (bis - von) * mittel }}>
          {texte.slice(von, bis).join('\n')}
        </div>,
      );
    }
  }
  return <div ref={huelle} onFocus={fokusSetzen}>{stapel}</div>;
}
