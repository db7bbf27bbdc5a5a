// The texts of a planning move's preview: the event before and after.

export interface Terminstand {
  calendarName?: unknown;
  title?: unknown;
  location?: unknown;
  startMs?: unknown;
  endMs?: unknown;
  allDay?: unknown;
}

const zwei = (n: number) => String(n).padStart(2, '0');
const zahl = (x: unknown): x is number => typeof x === 'number' && Number.isFinite(x);

// All-day events lie on UTC midnights; timed ones are shown in local time.
function datum(ms: number, utc: boolean): string {
  const d = new Date(ms);
  return utc
    ? `${zwei(d.getUTCDate())}.${zwei(d.getUTCMonth() + 1)}.${d.getUTCFullYear()}`
    : `${zwei(d.getDate())}.${zwei(d.getMonth() + 1)}.${d.getFullYear()}`;
}
const uhrzeit = (ms: number) => {
  const d = new Date(ms);
  return `${zwei(d.getHours())}:${zwei(d.getMinutes())}`;
};

export function zeitpunktText(t: Terminstand): string {
  const { startMs: a, endMs: e } = t;
  if (!zahl(a) || !zahl(e) || Number.isNaN(new Date(a).getTime()) || Number.isNaN(new Date(e).getTime())) return 'Zeitpunkt unbekannt';
  if (t.allDay === true) {
    // The end is exclusive: an end at midnight belongs to the day before.
    const von = datum(a, true);
    const bis = datum(Math.max(a, e - 1), true);
    return `${von}${bis !== von ? ` – ${bis}` : ''} · Ganztägig`;
  }
  const von = datum(a, false);
  const bis = datum(e, false);
  return von === bis ? `${von} · ${uhrzeit(a)}–${uhrzeit(e)} Uhr` : `${von} · ${uhrzeit(a)} – ${bis} · ${uhrzeit(e)} Uhr`;
}

export function kalenderName(t: Terminstand): string {
  const n = typeof t.calendarName === 'string' ? t.calendarName.trim() : '';
  return !n || n.includes('@') ? 'Kalender ohne Namen' : n;
}

export function terminTitel(t: Terminstand): string {
  return typeof t.title === 'string' && t.title.trim() ? t.title : 'Ohne Titel';
}

export function terminOrt(t: Terminstand): string {
  return typeof t.location === 'string' && t.location.trim() ? t.location : 'Kein Ort angegeben';
}
