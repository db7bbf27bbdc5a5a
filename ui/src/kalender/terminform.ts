// The event dialog's form: filled from an event (or a day for a new entry),
// checked, and turned into the arguments of `termin_speichern`.

import { datumLesen, deDatum, uhrzeit, zeitLesen } from './formate';
import { leereRegelform, regelLesen, regelSchreiben, teilnehmerTeilen, type Regelform } from './regel';
import type { Art, TerminDto } from './typen';
import { anzeigeSpanne, STUNDE_MS, TAG_MS, tagPlus } from './zeitraum';

export interface Form {
  titel: string;
  ort: string;
  nachricht: string;
  ganztaegig: boolean;
  vonDatum: string;
  bisDatum: string;
  vonZeit: string;
  bisZeit: string;
}

export type Rolle = 'neu' | 'master' | 'vorkommen' | 'einzeln';

export function rolle(t: TerminDto | null): Rolle {
  if (!t) return 'neu';
  if (t.serie && !t.serienMaster) return 'master';
  if (t.serie) return 'vorkommen';
  return 'einzeln';
}

/** The form of an event; without one, the day at its hour for one hour. */
export function formAus(t: TerminDto | null, tag: number): Form {
  if (!t) {
    const d = new Date(tag);
    d.setMinutes(0, 0, 0);
    const ende = d.getTime() + STUNDE_MS;
    return { titel: '', ort: '', nachricht: '', ganztaegig: false, vonDatum: deDatum(d.getTime()), bisDatum: deDatum(ende), vonZeit: uhrzeit(d.getTime()), bisZeit: uhrzeit(ende) };
  }
  const texte = { titel: t.titel ?? '', ort: t.ort ?? '', nachricht: t.nachricht ?? '' };
  if (t.ganztaegig) {
    // The days the calendar shows, so that an event kept at local midnights opens on its own day.
    const s = anzeigeSpanne(t);
    return { ...texte, ganztaegig: true, vonDatum: deDatum(s.von), bisDatum: deDatum(tagPlus(s.bis, -1)), vonZeit: '09:00', bisZeit: '10:00' };
  }
  return { ...texte, ganztaegig: false, vonDatum: deDatum(t.beginnMs), bisDatum: deDatum(t.endeMs), vonZeit: uhrzeit(t.beginnMs), bisZeit: uhrzeit(t.endeMs) };
}

/** The recurrence form: the event's own rule when the form can write it, else by kind. */
export function regelformAus(t: TerminDto | null, art: Art): Regelform {
  if (t) return (t.wiederholung && regelLesen(t.wiederholung)) || leereRegelform();
  return leereRegelform(art === 'serie' ? 'woechentlich' : '');
}

function lokal(datum: [number, number, number], zeit: [number, number]): number {
  const d = new Date(0);
  d.setFullYear(datum[0], datum[1], datum[2]);
  d.setHours(zeit[0], zeit[1], 0, 0);
  return d.getTime();
}

export type Pruefung = { fehler: string } | { fehler: null; beginnMs: number; endeMs: number };

/** A field's text that is there but reads as no date; null for an empty or readable one. */
export function datumFalsch(text: string): string | null {
  return text.trim() !== '' && !datumLesen(text) ? `„${text.trim()}“ ist kein gültiges Datum. Bitte als TT.MM.JJJJ eintragen, etwa 24.12.2025.` : null;
}
export function zeitFalsch(text: string): string | null {
  return text.trim() !== '' && !zeitLesen(text) ? `„${text.trim()}“ ist keine gültige Uhrzeit. Bitte als HH:MM eintragen, etwa 09:30.` : null;
}

/** All-day: UTC midnights with an exclusive end; timed: local instants (an end equal to the begin is allowed). */
export function pruefen(f: Form): Pruefung {
  if (f.ganztaegig) {
    const von = datumLesen(f.vonDatum);
    const bis = datumLesen(f.bisDatum);
    if (!von || !bis) return { fehler: datumFalsch(f.vonDatum) ?? datumFalsch(f.bisDatum) ?? 'Bitte ein gültiges Datum eintragen.' };
    const beginnMs = Date.UTC(...von);
    const letzter = Date.UTC(...bis);
    if (letzter < beginnMs) return { fehler: 'Der Termin endet vor seinem Beginn.' };
    return { fehler: null, beginnMs, endeMs: letzter + TAG_MS };
  }
  const von = datumLesen(f.vonDatum);
  const bis = datumLesen(f.bisDatum);
  const vonZeit = zeitLesen(f.vonZeit);
  const bisZeit = zeitLesen(f.bisZeit);
  if (!von || !bis || !vonZeit || !bisZeit) {
    const falsch = datumFalsch(f.vonDatum) ?? zeitFalsch(f.vonZeit) ?? datumFalsch(f.bisDatum) ?? zeitFalsch(f.bisZeit);
    return { fehler: falsch ?? 'Bitte Datum und Uhrzeit vollständig eintragen.' };
  }
  const beginnMs = lokal(von, vonZeit);
  const endeMs = lokal(bis, bisZeit);
  if (endeMs < beginnMs) return { fehler: 'Der Termin endet vor seinem Beginn.' };
  return { fehler: null, beginnMs, endeMs };
}

export interface Speicherdaten {
  id: string | null;
  titel: string;
  beginnMs: number;
  endeMs: number;
  ganztaegig: boolean;
  ort: string | null;
  nachricht: string | null;
  teilnehmer: string[] | null;
  serie: string | null;
}

/**
 * What a save sends. The description is left out while its fetch runs or
 * after it failed, so that the stored one stays; participants go only with a
 * new entry; a rule only with a new entry or a master whose rule the form
 * can write ("Einmalig" on a master leaves the series as it is).
 */
export function speicherdaten(o: {
  termin: TerminDto | null;
  form: Form;
  zeit: { beginnMs: number; endeMs: number };
  teilnehmerText: string;
  regelform: Regelform;
  schreibbar: boolean;
  nachrichtOffen: boolean;
}): Speicherdaten {
  const r = rolle(o.termin);
  const ort = o.form.ort.trim();
  const regel = r === 'neu' || (r === 'master' && o.schreibbar) ? regelSchreiben(o.regelform, o.form.ganztaegig) : null;
  return {
    id: o.termin?.id ?? null,
    titel: o.form.titel.trim(),
    beginnMs: o.zeit.beginnMs,
    endeMs: o.zeit.endeMs,
    ganztaegig: o.form.ganztaegig,
    ort: ort === '' ? null : ort,
    nachricht: o.nachrichtOffen ? null : o.form.nachricht,
    teilnehmer: r === 'neu' ? teilnehmerTeilen(o.teilnehmerText) : null,
    serie: regel,
  };
}
