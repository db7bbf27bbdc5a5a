// Layout of the grids: day cells with their sorted events, bars of a week
// row in lanes, blocks of a day column in overlap clusters, positions in the
// time grid and the snapping of a drop.

import type { Platziert } from './typen';
import { gezeigterTitel } from './typen';
import { STUNDE_MS, tagPlus, tagBeginn, ueberlappt } from './zeitraum';

export const STUNDE_PX = 46;
export const TAG_PX = 24 * STUNDE_PX;
export const BLOCK_MIN_PX = 17;
export const EINRASTEN_MS = 900_000;

const SORTIERUNG = new Intl.Collator('de');

/** All-day first, then by begin, then by shown title. */
export function terminOrdnung(a: Platziert, b: Platziert): number {
  if (a.termin.ganztaegig !== b.termin.ganztaegig) return a.termin.ganztaegig ? -1 : 1;
  if (a.termin.beginnMs !== b.termin.beginnMs) return a.termin.beginnMs - b.termin.beginnMs;
  return SORTIERUNG.compare(gezeigterTitel(a.termin), gezeigterTitel(b.termin));
}

export interface Tag {
  von: number;
  bis: number;
}

/** The days from `start` on (`anzahl` of them), without Saturday and Sunday in the working week. */
export function tageAb(start: number, anzahl: number, arbeitswoche: boolean): Tag[] {
  const tage: Tag[] = [];
  for (let i = 0; i < anzahl; i++) {
    const von = tagPlus(start, i);
    const wt = new Date(von).getDay();
    if (arbeitswoche && (wt === 0 || wt === 6)) continue;
    tage.push({ von, bis: tagPlus(von, 1) });
  }
  return tage;
}

export function imTag(termine: readonly Platziert[], tag: Tag): Platziert[] {
  return termine.filter((p) => ueberlappt(p, tag.von, tag.bis)).sort(terminOrdnung);
}

/** All-day, or timed with its last instant on a later local day than its begin. */
export function istBalken(p: Platziert): boolean {
  return p.termin.ganztaegig || tagBeginn(p.bis - 1) !== tagBeginn(p.von);
}

export interface Balken {
  p: Platziert;
  erste: number;
  letzte: number;
  vorher: boolean;
  nachher: boolean;
  bahn: number;
}

/** The bars of one week row in lanes: the lowest lane whose previous bar ends before the bar's first column. */
export function balkenBahnen(termine: readonly Platziert[], tage: readonly Tag[], alsBalken: (p: Platziert) => boolean = istBalken): { balken: Balken[]; bahnen: number } {
  if (tage.length === 0) return { balken: [], bahnen: 0 };
  const balken: Balken[] = [];
  for (const p of termine) {
    if (!alsBalken(p)) continue;
    let erste = -1;
    let letzte = -1;
    tage.forEach((t, i) => {
      if (!ueberlappt(p, t.von, t.bis)) return;
      if (erste < 0) erste = i;
      letzte = i;
    });
    if (erste < 0) continue;
    balken.push({ p, erste, letzte, vorher: p.von < tage[0].von, nachher: p.bis > tage[tage.length - 1].bis, bahn: 0 });
  }
  balken.sort((a, b) => a.erste - b.erste || (b.letzte - b.erste) - (a.letzte - a.erste) || (b.p.bis - b.p.von) - (a.p.bis - a.p.von)
    || SORTIERUNG.compare(gezeigterTitel(a.p.termin), gezeigterTitel(b.p.termin)));
  const enden: number[] = [];
  for (const b of balken) {
    let bahn = enden.findIndex((ende) => ende < b.erste);
    if (bahn < 0) bahn = enden.length;
    enden[bahn] = b.letzte;
    b.bahn = bahn;
  }
  return { balken, bahnen: enden.length };
}

/** How many lanes cross column `spalte`. */
export function bahnenUeber(balken: readonly Balken[], spalte: number): number {
  let n = 0;
  for (const b of balken) if (b.erste <= spalte && b.letzte >= spalte) n = Math.max(n, b.bahn + 1);
  return n;
}

/** Position of an instant in a day column, in px from its top. */
export function position(t: number, tag: Tag): number {
  if (t <= tag.von) return 0;
  if (t >= tag.bis) return TAG_PX;
  const d = new Date(t);
  return (d.getHours() + d.getMinutes() / 60) * STUNDE_PX;
}

export interface Block {
  p: Platziert;
  oben: number;
  hoehe: number;
  spalte: number;
  spalten: number;
}

/** The timed events of one day column as blocks, laid out side by side where they overlap. */
export function bloecke(termine: readonly Platziert[], tag: Tag): Block[] {
  const liste: Block[] = termine
    .filter((p) => !p.termin.ganztaegig && ueberlappt(p, tag.von, tag.bis))
    .map((p) => {
      const oben = position(Math.max(p.von, tag.von), tag);
      const hoehe = Math.max(position(Math.min(p.bis, tag.bis), tag) - oben, BLOCK_MIN_PX);
      return { p, oben: Math.min(oben, TAG_PX - hoehe), hoehe, spalte: 0, spalten: 1 };
    })
    .sort((a, b) => a.oben - b.oben || b.hoehe - a.hoehe);
  let haufen: Block[] = [];
  let spaltenEnden: number[] = [];
  let tiefste = -Infinity;
  const abschliessen = () => {
    for (const b of haufen) b.spalten = spaltenEnden.length;
    haufen = [];
    spaltenEnden = [];
    tiefste = -Infinity;
  };
  for (const b of liste) {
    if (haufen.length && b.oben >= tiefste) abschliessen();
    let spalte = spaltenEnden.findIndex((ende) => ende <= b.oben);
    if (spalte < 0) spalte = spaltenEnden.length;
    spaltenEnden[spalte] = b.oben + b.hoehe;
    b.spalte = spalte;
    haufen.push(b);
    tiefste = Math.max(tiefste, b.oben + b.hoehe);
  }
  abschliessen();
  return liste;
}

/** The drop time under the pointer: rounded to 15 minutes, never past 15 minutes before the day's end. */
export function einrasten(y: number, griff: number, tag: Tag): number {
  const r = Math.min(Math.max(y - griff, 0), TAG_PX);
  const t = Math.round((tag.von + (r / STUNDE_PX) * STUNDE_MS) / EINRASTEN_MS) * EINRASTEN_MS;
  return Math.min(Math.max(t, tag.von), tag.bis - EINRASTEN_MS);
}

/** The hour the week grid opens at: the earliest begin of a timed event inside the shown days, else 8. */
export function startStunde(termine: readonly Platziert[], tage: readonly Tag[]): number {
  let stunde = Infinity;
  for (const p of termine) {
    if (p.termin.ganztaegig) continue;
    if (!tage.some((t) => p.von >= t.von && p.von < t.bis)) continue;
    stunde = Math.min(stunde, new Date(p.von).getHours());
  }
  return stunde === Infinity ? 8 : stunde;
}
