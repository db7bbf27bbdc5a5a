// Stored places of the views: floating panel positions and the mailbox order.

export interface Lage {
  x: number;
  y: number;
  w: number;
  h: number;
}

function lageLesen(text: string | null): Lage | null {
  try {
    const l = JSON.parse(text ?? '');
    return ['x', 'y', 'w', 'h'].every((k) => Number.isFinite(l?.[k])) ? { x: l.x, y: l.y, w: l.w, h: l.h } : null;
  } catch {
    return null;
  }
}

/** Where a floating panel opens: the stored place while it is on screen, else centred. */
export function panelLage(text: string | null, groesse: { w: number; h: number }, fenster: { breite: number; hoehe: number }): Lage {
  const l = lageLesen(text);
  if (l && l.x <= fenster.breite - 120 && l.y <= fenster.hoehe - 60) return l;
  const w = l?.w ?? groesse.w;
  const h = l?.h ?? groesse.h;
  return { x: Math.max(8, (fenster.breite - w) / 2), y: Math.max(8, (fenster.hoehe - h) / 2), w, h };
}

/** The top left of a dragged panel, kept on screen. */
export function panelZiehen(x: number, y: number, fenster: { breite: number; hoehe: number }): { x: number; y: number } {
  return { x: Math.min(Math.max(4, x), fenster.breite - 120), y: Math.min(Math.max(4, y), fenster.hoehe - 60) };
}

/** Accounts in the stored order; unknown ones after them in their own order. */
export function postfaecherOrdnen(konten: readonly string[], reihe: readonly string[]): string[] {
  const bekannt = reihe.filter((k) => konten.includes(k));
  return [...bekannt, ...konten.filter((k) => !bekannt.includes(k))];
}

/** The stored list after dropping `ziehen` on `ziel` (after it when in its lower half). */
export function postfachAblegen(gezeigt: readonly string[], gespeichert: readonly string[], ziehen: string, ziel: string, untereHaelfte: boolean): string[] {
  if (ziehen === ziel) return [...gespeichert];
  const neu = gezeigt.filter((k) => k !== ziehen);
  const i = neu.indexOf(ziel);
  neu.splice(untereHaelfte ? i + 1 : i, 0, ziehen);
  return [...gespeichert.filter((k) => !neu.includes(k)), ...neu];
}
