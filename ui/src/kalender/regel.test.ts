import { afterEach, describe, expect, it } from 'vitest';
import { zoneSetzen, zoneZurueck } from './testzone';
import { leereRegelform, regelLesen, regelSchreiben, regelText, teilnehmerTeilen } from './regel';
import { formAus, pruefen, regelformAus, speicherdaten, type Form } from './terminform';
import type { TerminDto } from './typen';

afterEach(() => {
  zoneZurueck();
});

describe('rule text', () => {
  it.each([
    ['FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,FR;COUNT=5', 'Alle 2 Wochen, Montag und Freitag, 5 Mal'],
    ['FREQ=DAILY', 'Täglich'],
    ['freq=daily;count=1', 'Täglich, einmal'],
    ['FREQ=WEEKLY;BYDAY=MO,TU,XX,WE', 'Wöchentlich, Montag, Dienstag und Mittwoch'],
    ['FREQ=MONTHLY;BYDAY=3FR', 'Monatlich'],
    ['FREQ=YEARLY;INTERVAL=3;UNTIL=20241231T235959Z', 'Alle 3 Jahre, bis 31. Dezember 2024'],
    ['FREQ=DAILY;INTERVAL=x;COUNT=0;UNTIL=20240229', 'Täglich, bis 29. Februar 2024'],
    ['FREQ=DAILY;UNTIL=2024', 'Täglich'],
    ['FREQ=HOURLY;INTERVAL=2', ''],
  ])('%s', (regel, text) => {
    expect(regelText(regel)).toBe(text);
  });
});

describe('recurrence form', () => {
  it('reads what it can write back, in canonical order', () => {
    const form = regelLesen('FREQ=WEEKLY;BYDAY=FR,MO;INTERVAL=2');
    expect(form).toEqual({ takt: 'woechentlich', abstand: '2', tage: ['FR', 'MO'], ende: 'nie', male: '10', bisDatum: '' });
    expect(regelSchreiben(form!, false)).toBe('FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,FR');
    expect(regelLesen(' freq = daily ; until=20241231T235959Z ')).toMatchObject({ takt: 'taeglich', ende: 'bis', bisDatum: '31.12.2024' });
    expect(regelLesen('FREQ=DAILY;COUNT=-3')).toMatchObject({ ende: 'nach', male: '10' });
  });

  it.each([
    'FREQ=MONTHLY;BYDAY=3FR', 'FREQ=MONTHLY;BYMONTHDAY=15', 'FREQ=YEARLY;BYMONTH=3', 'FREQ=WEEKLY;WKST=SU',
    'FREQ=DAILY;BYHOUR=9', 'FREQ=DAILY;BYMINUTE=5', 'FREQ=MONTHLY;BYSETPOS=-1;BYDAY=MO', 'FREQ=HOURLY', '',
  ])('%j is fixed', (regel) => {
    expect(regelLesen(regel)).toBeNull();
  });

  it('writes counts, intervals and ends by the value type of the start', () => {
    const f = { ...leereRegelform('taeglich'), ende: 'nach' as const };
    expect(regelSchreiben({ ...f, male: '0' }, false)).toBe('FREQ=DAILY;COUNT=1');
    expect(regelSchreiben({ ...f, male: '' }, false)).toBe('FREQ=DAILY;COUNT=1');
    expect(regelSchreiben({ ...f, male: '3.7', abstand: '1' }, false)).toBe('FREQ=DAILY;COUNT=3');
    expect(regelSchreiben({ ...f, ende: 'nie', abstand: '0' }, false)).toBe('FREQ=DAILY');
    const bis = { ...leereRegelform('woechentlich'), ende: 'bis' as const, bisDatum: '31.12.2024' };
    expect(regelSchreiben(bis, false)).toBe('FREQ=WEEKLY;UNTIL=20241231T235959Z');
    expect(regelSchreiben(bis, true)).toBe('FREQ=WEEKLY;UNTIL=20241231');
    expect(regelSchreiben({ ...bis, bisDatum: '30.02.2024' }, true)).toBe('FREQ=WEEKLY');
    expect(regelSchreiben(leereRegelform(), false)).toBeNull();
  });

  it('splits participants at commas, semicolons and line breaks', () => {
    expect(teilnehmerTeilen('a@x.de; b@x.de,')).toEqual(['a@x.de', 'b@x.de']);
    expect(teilnehmerTeilen('  \n ,')).toEqual([]);
  });
});

const ganztags = (beginnMs: number, endeMs: number, mehr: Partial<TerminDto> = {}): TerminDto =>
  ({ konto: 'a@x.de', id: 'g1', titel: 'Urlaub', beginnMs, endeMs, ganztaegig: true, nachricht: '', ...mehr });

describe('event form', () => {
  it.each(['Europe/Berlin', 'America/Los_Angeles', 'Pacific/Kiritimati', 'Pacific/Pago_Pago'])('keeps all-day days in %s', (zone) => {
    zoneSetzen(zone);
    const form: Form = { ...formAus(null, new Date(2024, 2, 10, 14).getTime()), ganztaegig: true, vonDatum: '10.03.2024', bisDatum: '10.03.2024', titel: 'Urlaub' };
    const zeit = pruefen(form);
    expect(zeit).toEqual({ fehler: null, beginnMs: 1710028800000, endeMs: 1710115200000 });
    // reopened: 10 March, not 11
    expect(formAus(ganztags(1710028800000, 1710115200000), 0)).toMatchObject({ vonDatum: '10.03.2024', bisDatum: '10.03.2024', vonZeit: '09:00' });
  });

  it('opens an event kept at Berlin midnights on its own day and keeps its days when only the title changes', () => {
    zoneSetzen('Europe/Berlin');
    const t = ganztags(1710025200000, 1710111600000);
    const form = { ...formAus(t, 0), titel: 'Neuer Titel' };
    expect([form.vonDatum, form.bisDatum]).toEqual(['10.03.2024', '10.03.2024']);
    const zeit = pruefen(form);
    expect(zeit).toEqual({ fehler: null, beginnMs: 1710028800000, endeMs: 1710115200000 });
  });

  it('starts a new entry at the hour for one hour', () => {
    zoneSetzen('Europe/Berlin');
    expect(formAus(null, new Date(2024, 2, 10, 23, 40).getTime())).toMatchObject({ vonDatum: '10.03.2024', vonZeit: '23:00', bisDatum: '11.03.2024', bisZeit: '00:00', ganztaegig: false });
    expect(regelformAus(null, 'serie').takt).toBe('woechentlich');
    expect(regelformAus(null, 'besprechung').takt).toBe('');
  });

  it.each([
    // German forms, leading zeros optional, whatever the browser's language.
    [{ ganztaegig: true, vonDatum: '1.3.2024', bisDatum: ' 10.03.2024 ' }, null],
    [{ ganztaegig: true, vonDatum: '', bisDatum: '10.03.2024' }, 'Bitte ein gültiges Datum eintragen.'],
    [{ ganztaegig: true, vonDatum: '30.02.2024', bisDatum: '10.03.2024' }, '„30.02.2024“ ist kein gültiges Datum. Bitte als TT.MM.JJJJ eintragen, etwa 24.12.2025.'],
    [{ ganztaegig: true, vonDatum: '10.03.2024', bisDatum: '2024-03-10' }, '„2024-03-10“ ist kein gültiges Datum. Bitte als TT.MM.JJJJ eintragen, etwa 24.12.2025.'],
    [{ ganztaegig: true, vonDatum: '03/10/2024', bisDatum: '10.03.2024' }, '„03/10/2024“ ist kein gültiges Datum. Bitte als TT.MM.JJJJ eintragen, etwa 24.12.2025.'],
    [{ ganztaegig: true, vonDatum: '10.03.24', bisDatum: '10.03.2024' }, '„10.03.24“ ist kein gültiges Datum. Bitte als TT.MM.JJJJ eintragen, etwa 24.12.2025.'],
    [{ ganztaegig: true, vonDatum: '11.03.2024', bisDatum: '10.03.2024' }, 'Der Termin endet vor seinem Beginn.'],
    [{ vonZeit: '' }, 'Bitte Datum und Uhrzeit vollständig eintragen.'],
    [{ bisZeit: '24:00' }, '„24:00“ ist keine gültige Uhrzeit. Bitte als HH:MM eintragen, etwa 09:30.'],
    [{ vonZeit: '9:30 PM' }, '„9:30 PM“ ist keine gültige Uhrzeit. Bitte als HH:MM eintragen, etwa 09:30.'],
    [{ vonDatum: '31.04.2024', bisZeit: 'x' }, '„31.04.2024“ ist kein gültiges Datum. Bitte als TT.MM.JJJJ eintragen, etwa 24.12.2025.'],
    [{ vonZeit: '9:30' }, null],
    [{ bisDatum: '09.03.2024' }, 'Der Termin endet vor seinem Beginn.'],
    [{ bisZeit: '09:00' }, null],
  ])('checks %j', (aenderung, fehler) => {
    const form: Form = { titel: 'X', ort: '', nachricht: '', ganztaegig: false, vonDatum: '10.03.2024', bisDatum: '10.03.2024', vonZeit: '09:00', bisZeit: '10:00', ...aenderung };
    expect(pruefen(form).fehler).toBe(fehler);
  });

  it('sends a rule only for new entries and writable masters, participants only for new entries', () => {
    const form: Form = { titel: ' Jour fixe ', ort: '  ', nachricht: 'Agenda', ganztaegig: true, vonDatum: '10.03.2024', bisDatum: '10.03.2024', vonZeit: '09:00', bisZeit: '10:00' };
    const zeit = { beginnMs: 1, endeMs: 2 };
    const bis = { ...leereRegelform('woechentlich'), ende: 'bis' as const, bisDatum: '31.12.2024' };
    const neu = speicherdaten({ termin: null, form, zeit, teilnehmerText: 'a@x.de; b@x.de,', regelform: bis, schreibbar: true, nachrichtOffen: false });
    expect(neu).toEqual({ id: null, titel: 'Jour fixe', beginnMs: 1, endeMs: 2, ganztaegig: true, ort: null, nachricht: 'Agenda', teilnehmer: ['a@x.de', 'b@x.de'], serie: 'FREQ=WEEKLY;UNTIL=20241231' });
    const master = ganztags(0, 0, { serie: true, wiederholung: 'FREQ=MONTHLY;BYDAY=3FR' });
    const fest = speicherdaten({ termin: master, form, zeit, teilnehmerText: 'x@y.de', regelform: regelformAus(master, 'termin'), schreibbar: false, nachrichtOffen: true });
    expect([fest.serie, fest.teilnehmer, fest.nachricht, fest.id]).toEqual([null, null, null, 'g1']);
    const vorkommen = ganztags(0, 0, { serie: true, serienMaster: 'm1' });
    expect(speicherdaten({ termin: vorkommen, form, zeit, teilnehmerText: '', regelform: bis, schreibbar: true, nachrichtOffen: false }).serie).toBeNull();
    expect(speicherdaten({ termin: null, form, zeit, teilnehmerText: '', regelform: leereRegelform(), schreibbar: true, nachrichtOffen: false }).teilnehmer).toEqual([]);
  });
});
