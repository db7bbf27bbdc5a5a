// Windowed rows of a grouped list (the mail list, the contacts): only the
// blocks of rows near the visible part are in the page; the others stand as
// spacers of the rows' intrinsic height, the height every row declares until
// it is first drawn. Appending a page or scrolling so costs the work of the
// rows shown, not of the whole list, while groups, their sticky headers and
// the scroll bar keep the full list's shape.
import { useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { flushSync } from 'react-dom';

/** A group of rows; a group without name has no head. */
export interface Zeilengruppe<T extends { id: string }> {
  name?: string | null;
  mails: readonly T[];
}

export interface Fensterart {
  /** A row's intrinsic height. */
  zeilenhoehe: number;
  /** The class of a group head, measured once it is drawn. */
  kopfklasse: string;
  /** The attribute that carries a row's id. */
  zeilenattribut: string;
}
const MAILLISTE: Fensterart = { zeilenhoehe: 66, kopfklasse: 'kp-gruppenkopf', zeilenattribut: 'data-mail-row' };

/** Rows per block: the unit that is rendered or left out. */
export const BLOCKGROESSE = 20;
/** A mail row's intrinsic height (its content-visibility placeholder). */
export const ZEILENHOEHE = MAILLISTE.zeilenhoehe;
const KOPF_VORGABE = 29;
// Rows rendered beyond what is seen, in visible heights above and below; the
// range moves once what is seen comes within RAND heights of its edge.
const VORLAUF_OBEN = 0.5;
const VORLAUF_UNTEN = 1.5;
const RAND = 0.25;

interface Block {
  gruppe: number;
  von: number;
  bis: number;
  oben: number;
  hoehe: number;
}

interface Lage {
  /** Every block of the open groups, in display order. */
  bloecke: Block[];
  /** Index of each group's first block; collapsed groups have none. */
  erster: number[];
  /** Each group's top, its head included. */
  gruppenOben: number[];
}

/** The blocks from `von` to `bis` pixels, as first and last index; [-1, -2] for none. */
function bereich(bloecke: readonly Block[], von: number, bis: number): [number, number] {
  let a = -1;
  let b = -2;
  for (let i = 0; i < bloecke.length; i++) {
    const blk = bloecke[i];
    if (blk.oben >= bis) break;
    if (blk.oben + blk.hoehe > von) {
      if (a < 0) a = i;
      b = i;
    }
  }
  // Scrolled past the end (the list just got shorter): the last block.
  if (a < 0 && bloecke.length > 0) a = b = bloecke.length - 1;
  return [a, b];
}

export function useZeilenfenster<T extends { id: string }>(gruppen: readonly Zeilengruppe<T>[], zu: readonly string[], art: Fensterart = MAILLISTE) {
  const ZEILENHOEHE = art.zeilenhoehe;
  const koerper = useRef<HTMLDivElement>(null);
  const huelle = useRef<HTMLDivElement>(null);
  const [kopfHoehe, setKopfHoehe] = useState(0);
  const [, setSichtRunde] = useState(0);
  // What is seen, relative to the first group: top and height in pixels.
  const sicht = useRef({ oben: 0, hoehe: 0 });
  // The rendered range; it moves only when what is seen nears its edge.
  const gerendert = useRef<[number, number]>([-1, -2]);
  // A block kept in the page for a row that is to be brought into view.
  const extra = useRef(-1);
  const einblenden = useRef<string | null>(null);
  // Set when a scroll measured what is seen just before this render.
  const frischGemessen = useRef(false);

  const lage = useMemo<Lage>(() => {
    const kopf = kopfHoehe || KOPF_VORGABE;
    const bloecke: Block[] = [];
    const erster: number[] = [];
    const gruppenOben: number[] = [];
    let y = 0;
    gruppen.forEach((g, gi) => {
      erster.push(bloecke.length);
      gruppenOben.push(y);
      if (g.name) y += kopf;
      if (g.name && zu.includes(g.name)) return;
      for (let von = 0; von < g.mails.length; von += BLOCKGROESSE) {
        const bis = Math.min(g.mails.length, von + BLOCKGROESSE);
        bloecke.push({ gruppe: gi, von, bis, oben: y, hoehe: (bis - von) * ZEILENHOEHE });
        y += (bis - von) * ZEILENHOEHE;
      }
    });
    return { bloecke, erster, gruppenOben };
  }, [gruppen, zu, kopfHoehe]);
  const lageRef = useRef(lage);
  lageRef.current = lage;

  const messen = () => {
    const k = koerper.current;
    if (!k) return;
    // Before the page is laid out (or without layout at all) the window's height stands in.
    sicht.current = { oben: k.scrollTop - (huelle.current?.offsetTop ?? 0), hoehe: k.clientHeight || window.innerHeight };
  };

  // Whether the rendered range still covers what is seen with `rand` heights to spare.
  const deckt = (l: Lage, [a, b]: [number, number], rand: number) => {
    const { oben, hoehe } = sicht.current;
    const erstes = l.bloecke[a];
    const letztes = l.bloecke[b];
    if (!erstes || !letztes) return l.bloecke.length === 0;
    const obenFrei = a === 0 || erstes.oben <= oben - rand * hoehe;
    const untenFrei = b === l.bloecke.length - 1 || letztes.oben + letztes.hoehe >= oben + hoehe + rand * hoehe;
    return obenFrei && untenFrei;
  };
  const neuerBereich = (l: Lage) => bereich(l.bloecke, sicht.current.oben - VORLAUF_OBEN * sicht.current.hoehe, sicht.current.oben + (1 + VORLAUF_UNTEN) * sicht.current.hoehe);

  // The rendered range: kept while it still covers what is seen, else renewed around it.
  let [a, b] = gerendert.current;
  if (!(a >= 0 && b < lage.bloecke.length && deckt(lage, [a, b], RAND))) [a, b] = neuerBereich(lage);
  gerendert.current = [a, b];
  const zeigt = (i: number) => (i >= a && i <= b) || i === extra.current;

  const beimScrollen = () => {
    messen();
    const l = lageRef.current;
    if (extra.current < 0 && deckt(l, gerendert.current, RAND)) return;
    extra.current = -1;
    frischGemessen.current = true;
    // When the rendered rows no longer cover what is seen, render before the frame is drawn.
    if (deckt(l, gerendert.current, 0)) setSichtRunde((r) => r + 1);
    else flushSync(() => setSichtRunde((r) => r + 1));
  };

  const zeileFinden = (id: string) =>
    [...(koerper.current?.querySelectorAll(`[${art.zeilenattribut}]`) ?? [])].find((e) => e.getAttribute(art.zeilenattribut) === id) as HTMLElement | undefined;

  /** Brings a shown mail's row into view, rendering its block first when it is left out. */
  const zeigen = (id: string) => {
    const el = zeileFinden(id);
    if (el) {
      el.scrollIntoView?.({ block: 'nearest' });
      return;
    }
    const { bloecke, erster } = lageRef.current;
    for (let gi = 0; gi < gruppen.length; gi++) {
      const i = gruppen[gi].mails.findIndex((m) => m.id === id);
      if (i < 0) continue;
      const index = erster[gi] + Math.floor(i / BLOCKGROESSE);
      if (bloecke[index]?.gruppe !== gi) return;
      extra.current = index;
      einblenden.current = id;
      setSichtRunde((r) => r + 1);
      return;
    }
  };

  /** Scrolls a group's head to the top, whether its rows are rendered or not. */
  const gruppeZeigen = (gi: number) => {
    const k = koerper.current;
    const oben = lageRef.current.gruppenOben[gi];
    if (!k || oben === undefined) return;
    k.scrollTop = oben + (huelle.current?.offsetTop ?? 0);
    beimScrollen();
  };

  // Resizing the list changes what is seen without a scroll.
  useLayoutEffect(() => {
    const k = koerper.current;
    if (!k || typeof ResizeObserver === 'undefined') return;
    const beobachter = new ResizeObserver(() => beimScrollen());
    beobachter.observe(k);
    return () => beobachter.disconnect();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  useLayoutEffect(() => {
    // What is seen may have moved with this render (first rows, a notice above them);
    // after a scroll it was just measured, and measuring again would lay the page out twice.
    if (!frischGemessen.current) messen();
    frischGemessen.current = false;
    if (!deckt(lageRef.current, gerendert.current, 0)) setSichtRunde((r) => r + 1);
    if (!kopfHoehe) {
      const k = huelle.current?.querySelector(`.${art.kopfklasse}`) as HTMLElement | null;
      if (k && k.offsetHeight > 0) setKopfHoehe(k.offsetHeight);
    }
    if (einblenden.current) {
      const el = zeileFinden(einblenden.current);
      einblenden.current = null;
      el?.scrollIntoView?.({ block: 'nearest' });
    }
  });

  /** A group's rows: the rendered blocks, the others merged into spacers. */
  const inhalt = (gi: number, zeile: (m: T) => ReactNode): ReactNode[] => {
    const teile: ReactNode[] = [];
    const g = gruppen[gi];
    const ende = gi + 1 < lage.erster.length ? lage.erster[gi + 1] : lage.bloecke.length;
    let platz = 0;
    let platzVon = -1;
    const platzSchliessen = () => {
      if (platzVon >= 0) teile.push(<div key={`platz-${platzVon}`} className="kp-platz" style={{ height: platz }} aria-hidden="true" />);
      platz = 0;
      platzVon = -1;
    };
    for (let i = lage.erster[gi]; i < ende; i++) {
      const blk = lage.bloecke[i];
      if (zeigt(i)) {
        platzSchliessen();
        for (const m of g.mails.slice(blk.von, blk.bis)) teile.push(zeile(m));
      } else {
        if (platzVon < 0) platzVon = i;
        platz += blk.hoehe;
      }
    }
    platzSchliessen();
    return teile;
  };

  return { koerper, huelle, beimScrollen, inhalt, zeigen, gruppeZeigen };
}
