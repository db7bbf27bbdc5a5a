// Texts that the grids show of an event: the tooltip, the time labels of
// chips, blocks and day-list rows, and the notices of a move.

import { kurzTag, tagMonat, uhrzeit, zahl } from './formate';
import { regelText } from './regel';
import { gezeigterTitel, type Platziert, type TerminDto } from './typen';
import { tagBeginn, tagPlus, type Spanne } from './zeitraum';
import type { Tag } from './raster';

/** Tooltip lines: title, time, place, participants, rule. */
export function terminTip(p: Platziert, regel: string | null): string {
  const t = p.termin;
  const zeilen = [gezeigterTitel(t)];
  if (t.ganztaegig) {
    const letzter = tagPlus(p.bis, -1);
    zeilen.push(tagBeginn(letzter) === tagBeginn(p.von) ? `Ganztägig · ${kurzTag(p.von)}` : `Ganztägig · ${kurzTag(p.von)} – ${kurzTag(letzter)}`);
  } else if (tagBeginn(p.von) === tagBeginn(p.bis - 1)) {
    zeilen.push(`${kurzTag(p.von)}, ${uhrzeit(p.von)} – ${uhrzeit(t.endeMs)}`);
  } else {
    zeilen.push(`${kurzTag(p.von)}, ${uhrzeit(p.von)} – ${kurzTag(t.endeMs)}, ${uhrzeit(t.endeMs)}`);
  }
  const ort = (t.ort ?? '').trim();
  if (ort) zeilen.push(ort);
  const leute = t.teilnehmer ?? [];
  if (leute.length === 1) zeilen.push(`Teilnehmend: ${leute[0]}`);
  else if (leute.length > 1 && leute.length <= 3) zeilen.push(`Teilnehmende: ${leute.join(', ')}`);
  else if (leute.length > 3) zeilen.push(`${leute.length} Teilnehmende: ${leute.slice(0, 3).join(', ')} …`);
  if (t.serie) zeilen.push(`↻ ${(regel && regelText(regel)) || 'Wiederkehrend'}`);
  return zeilen.join('\n');
}

/** A timed chip's label in a cell: its begin there, else "bis HH:MM" where it ends there, else nothing. */
export function chipZeit(p: Platziert, tag: Tag): string {
  if (p.von >= tag.von && p.von < tag.bis) return uhrzeit(p.von);
  if (p.bis > tag.von && p.bis <= tag.bis) return `bis ${uhrzeit(p.termin.endeMs)}`;
  return '';
}

/** "HH:MM", preceded by "d.m. " when the instant lies on another day than the column. */
function mitTag(ms: number, tag: Tag): string {
  return ms >= tag.von && ms < tag.bis ? uhrzeit(ms) : `${tagMonat(ms)} ${uhrzeit(ms)}`;
}

/** A block's "{Beginn} – {Ende}". */
export function blockZeit(p: Platziert, tag: Tag): string {
  // An end at the next midnight still belongs to this column's day.
  const ende = p.termin.endeMs === tag.bis ? uhrzeit(p.termin.endeMs) : mitTag(p.termin.endeMs, tag);
  return `${mitTag(p.termin.beginnMs, tag)} – ${ende}`;
}

/** The day list's time column: first and second line. */
export function tageszeileZeit(p: Platziert, tag: Tag): [string, string] {
  if (p.termin.ganztaegig) {
    const letzter = tagPlus(p.bis, -1);
    return ['Ganztägig', tagBeginn(letzter) !== tagBeginn(p.von) ? `${tagMonat(p.von)}–${tagMonat(letzter)}` : ''];
  }
  const beginn = p.von < tag.von ? `${tagMonat(p.von)} ${uhrzeit(p.von)}` : uhrzeit(p.von);
  const ende = p.bis > tag.bis ? `${tagMonat(p.termin.endeMs)} ${uhrzeit(p.termin.endeMs)}` : uhrzeit(p.termin.endeMs);
  return [beginn, `bis ${ende}`];
}

/** Where a move put the event, as the notices say it. */
export function verschiebeDatum(t: Pick<TerminDto, 'ganztaegig'>, neu: Spanne): string {
  return t.ganztaegig ? kurzTag(neu.von) : `${kurzTag(neu.von)}, ${uhrzeit(neu.von)}`;
}

export function verschobenText(t: TerminDto, datum: string): string {
  const n = (t.teilnehmer ?? []).length;
  const zusatz = n === 0 ? '' : n === 1 ? ' Der Eingeladene bekommt eine Aktualisierung.' : ` Die ${zahl(n)} Eingeladenen bekommen eine Aktualisierung.`;
  return `„${gezeigterTitel(t)}" liegt jetzt auf ${datum}.${zusatz}`;
}
