// A co-worker run on the Kel-Server as the chat follows it: streamed
// events merged by `seq` and `base`, so a repeated or stale event is
// harmless and a gap turns into one fetch; the activity ticker; the
// server approval vocabulary. Pure.

export interface Taetigkeit {
  seq: number;
  at: number;
  phase: string;
  text: string;
}

export interface Serverfreigabe {
  id: string | number;
  tool: string;
  title?: string;
  args?: Record<string, unknown>;
  canDecide?: boolean;
}

export interface Lauf {
  run: string | number;
  conversation?: number;
  status?: string;
  text?: string;
  seq: number;
  waiting?: string | null;
  notice?: string;
  trail?: Taetigkeit[];
  activity?: unknown;
  approvals?: Serverfreigabe[];
  behind?: number;
}

export type Laufereignis =
  | { type: 'gone' }
  | ({ type: 'state'; approvalIds?: (string | number)[] } & Omit<Lauf, 'text' | 'activity' | 'approvals'>)
  | { type: 'reset'; run: Lauf['run']; seq: number; text: string }
  | { type: string; run: Lauf['run']; seq: number; base: number; text: string };

export interface Einmischung {
  lauf: Lauf | null;
  holen: boolean;
  weg: boolean;
}

/** One streamed event merged into the live run. */
export function ereignisEinmischen(live: Lauf | null, e: Laufereignis): Einmischung {
  if (e.type === 'gone') return { lauf: live, holen: false, weg: true };
  const gleich = live !== null && 'run' in e && live.run === e.run;
  if (e.type === 'state') {
    const s = e as Extract<Laufereignis, { type: 'state' }>;
    if (gleich && live!.seq > s.seq) return { lauf: live, holen: false, weg: false };
    const behalten = gleich ? live! : null;
    const lauf: Lauf = {
      run: s.run, conversation: s.conversation, status: s.status, seq: s.seq, waiting: s.waiting, notice: s.notice,
      trail: s.trail, behind: s.behind,
      text: behalten?.text ?? '', activity: behalten?.activity, approvals: behalten?.approvals ?? [],
    };
    const bekannt = (lauf.approvals ?? []).map((a) => a.id);
    const genannt = s.approvalIds ?? [];
    const holen = genannt.length !== bekannt.length || genannt.some((id, i) => id !== bekannt[i]);
    return { lauf, holen, weg: false };
  }
  if (!gleich) return { lauf: live, holen: true, weg: false };
  const l = live!;
  if (e.type === 'reset') {
    const r = e as Extract<Laufereignis, { type: 'reset' }>;
    if (r.seq < l.seq) return { lauf: l, holen: false, weg: false };
    return { lauf: { ...l, text: r.text, seq: r.seq }, holen: false, weg: false };
  }
  const d = e as { seq: number; base: number; text: string };
  const laenge = (l.text ?? '').length;
  if (d.base === laenge) return { lauf: { ...l, text: (l.text ?? '') + d.text, seq: Math.max(l.seq, d.seq) }, holen: false, weg: false };
  if (d.seq <= l.seq && d.base < laenge) return { lauf: l, holen: false, weg: false };
  return { lauf: l, holen: true, weg: false };
}

/** A fetched run combined with the live one. */
export function abgerufenEinmischen(live: Lauf | null, geholt: Lauf | null): Lauf | null {
  if (!geholt) return null;
  if (live && live.run === geholt.run && live.seq > geholt.seq) return { ...live, approvals: geholt.approvals, activity: geholt.activity };
  return geholt;
}

/** The run to show: the live one when it is the state's run and not older. */
export function gezeigterLauf(live: Lauf | null, ausStand: Lauf | null | undefined): Lauf | null {
  if (!ausStand) return null;
  if (live && live.run === ausStand.run && live.seq >= ausStand.seq) return live;
  return ausStand;
}

// ---------------------------------------------------------- ticker

export const MINDESTANZEIGE_MS = 700;
const HOECHSTALTER_MS = 4000;
const WARTESCHLANGE = 3;

/** The activity ticker: each entry shows for at least 700 ms, at most three wait. */
export class Ticker {
  private schluessel: string | null = null;
  private genommen = -Infinity;
  private schlange: Taetigkeit[] = [];
  private gezeigtAm = -Infinity;
  aktuell: Taetigkeit | null = null;

  /** Takes a trail in; returns the delay to the next `weiter`, or null. */
  aufnehmen(schluessel: string, spur: Taetigkeit[], jetzt: number): number | null {
    if (schluessel !== this.schluessel) {
      this.schluessel = schluessel;
      this.genommen = -Infinity;
      this.schlange = [];
      this.aktuell = null;
      this.gezeigtAm = -Infinity;
    }
    const letzte = spur[spur.length - 1];
    if (letzte && letzte.seq > this.genommen) {
      const neu = spur.filter((t) => t.seq > this.genommen && (t === letzte || jetzt - t.at <= HOECHSTALTER_MS));
      this.schlange = [...this.schlange, ...neu].slice(-WARTESCHLANGE);
      this.genommen = letzte.seq;
    }
    return this.weiter(jetzt);
  }

  /** Shows the next entry when its time has come; returns the delay to the next step. */
  weiter(jetzt: number): number | null {
    if (!this.schlange.length) return null;
    const warten = this.gezeigtAm + MINDESTANZEIGE_MS - jetzt;
    if (warten > 0) return warten;
    this.aktuell = this.schlange.shift()!;
    this.gezeigtAm = jetzt;
    return this.schlange.length ? MINDESTANZEIGE_MS : null;
  }

  /** What the line shows: the current entry, or the trail's last before any was shown. */
  anzeige(spur: Taetigkeit[]): Taetigkeit | null {
    return this.aktuell ?? spur[spur.length - 1] ?? null;
  }
}

export const PHASENICONS: Record<string, string> = {
  handover: 'paper-plane-tilt', queued: 'hourglass', waiting: 'cloud-slash', key: 'key', approval: 'shield-check',
  cancelling: 'stop-circle', memory: 'bookmarks', knowledge: 'books', remember: 'bookmark-simple', thinking: 'sparkle',
  plan: 'list-checks', writing: 'pencil-simple', search: 'magnifying-glass', read: 'envelope-open', mail: 'envelope-simple',
  calendar: 'calendar-blank', contacts: 'address-book', tasks: 'check-square', web: 'globe', files: 'folder-open',
  document: 'file-text', desktop: 'desktop', tool: 'wrench',
};

export function phasenicon(phase: string): string {
  return Object.hasOwn(PHASENICONS, phase) ? PHASENICONS[phase] : 'sparkle';
}

/** The line's text: first letter upper case; a trailing "…" becomes the running mark. */
export function taetigkeitstext(text: string): { text: string; laeuft: boolean } {
  const t = text.trim();
  const laeuft = t.endsWith('…');
  const rumpf = laeuft ? t.slice(0, -1).trimEnd() : t;
  return { text: rumpf.charAt(0).toUpperCase() + rumpf.slice(1), laeuft };
}

// ---------------------------------------------------------- server approvals

const ARTEN = ['mail', 'calendar', 'contacts', 'tasks', 'notes'] as const;
type Art = (typeof ARTEN)[number];
const HANDLUNGEN = ['create', 'update', 'delete', 'move', 'send', 'reply'] as const;
type Handlung = (typeof HANDLUNGEN)[number];

const LABEL: Record<Art, Partial<Record<Handlung, string>>> = {
  mail: { create: 'Mailentwurf anlegen', update: 'Mailentwurf ändern', move: 'E-Mail verschieben', delete: 'E-Mail in den Papierkorb legen', send: 'E-Mail versenden', reply: 'Auf E-Mail antworten' },
  calendar: { create: 'Termin anlegen', update: 'Termin ändern', move: 'Termin verschieben', delete: 'Termin absagen' },
  contacts: { create: 'Kontakt anlegen', update: 'Kontakt ändern', move: 'Kontakt verschieben', delete: 'Kontakt in den Papierkorb legen' },
  tasks: { create: 'Aufgabe anlegen', update: 'Aufgabe ändern', move: 'Aufgabe verschieben', delete: 'Aufgabe in den Papierkorb legen' },
  notes: { create: 'Notiz anlegen', update: 'Notiz ändern', move: 'Notiz verschieben', delete: 'Notiz in den Papierkorb legen' },
};
const ART_FAMILIE: Record<Art, [string, string]> = {
  mail: ['mail', 'paper-plane-tilt'],
  calendar: ['termin', 'calendar-plus'],
  contacts: ['kontakt', 'address-book'],
  tasks: ['aufgabe', 'check-square'],
  notes: ['notiz', 'note-pencil'],
};
export const POSTENNAME: Record<Art, string> = { mail: 'Die E-Mail', calendar: 'Der Termin', contacts: 'Der Kontakt', tasks: 'Die Aufgabe', notes: 'Die Notiz' };

export const ARGUMENTNAMEN: Record<string, string> = {
  mailbox: 'Postfach', subject: 'Betreff', item_subject: 'Betrifft', body: 'Text', to: 'An', cc: 'Kopie', start: 'Beginn', end: 'Ende',
  location: 'Ort', attendees: 'Teilnehmende', display_name: 'Name', given_name: 'Vorname', surname: 'Nachname', company: 'Firma',
  email: 'E-Mail', phone: 'Telefon', due: 'Fällig', status: 'Status', title: 'Titel', priority: 'Priorität',
};
export const AUFGABENSTATUS: Record<string, string> = {
  NotStarted: 'Nicht begonnen', InProgress: 'In Arbeit', Completed: 'Erledigt', WaitingOnOthers: 'Wartet auf andere', Deferred: 'Zurückgestellt',
};

export function argumentname(k: string): string {
  return Object.hasOwn(ARGUMENTNAMEN, k) ? ARGUMENTNAMEN[k] : k.replace(/_/g, ' ');
}

export function geheim(k: string): boolean {
  return k === 'token' || k.endsWith('_token');
}

export interface Postenwerkzeug {
  art: Art;
  handlung: Handlung;
}

/** A known item tool `plugin_exchange_<kind>_<action>` with a label, or null. */
export function postenwerkzeug(tool: string): Postenwerkzeug | null {
  const m = /^plugin_exchange_([a-z]+)_([a-z]+)$/.exec(tool);
  if (!m || !ARTEN.includes(m[1] as Art) || !HANDLUNGEN.includes(m[2] as Handlung)) return null;
  const p = { art: m[1] as Art, handlung: m[2] as Handlung };
  return LABEL[p.art][p.handlung] ? p : null;
}

export function serverfreigabeKopf(f: Serverfreigabe): { titel: string; familie: string; icon: string; posten: Postenwerkzeug | null } {
  const p = postenwerkzeug(f.tool);
  if (p) {
    const [fam, icon] = ART_FAMILIE[p.art];
    return {
      titel: f.title?.trim() || LABEL[p.art][p.handlung]!,
      familie: p.handlung === 'delete' ? 'loeschen' : fam,
      icon: p.handlung === 'delete' ? 'trash' : p.handlung === 'move' ? 'folder-open' : p.art === 'mail' && p.handlung === 'reply' ? 'arrow-bend-up-left' : p.art === 'mail' && p.handlung !== 'send' ? 'pencil-simple' : icon,
      posten: p,
    };
  }
  const name = f.tool.replace(/^plugin_/, '').replace(/_/g, ' ').trim();
  return { titel: f.title?.trim() || (name ? name.charAt(0).toUpperCase() + name.slice(1) : 'Werkzeug'), familie: 'allgemein', icon: 'shield', posten: null };
}

export function serverfreigabeNotiz(p: Postenwerkzeug | null, args: Record<string, unknown>): string | null {
  if (!p) return null;
  if (p.art === 'mail' && (p.handlung === 'send' || p.handlung === 'reply')) return 'Nach deiner Freigabe geht diese Mail sofort hinaus.';
  if (p.art === 'mail' && (p.handlung === 'create' || p.handlung === 'update')) return 'Der Entwurf wird im Postfach abgelegt. Gesendet wird dabei nichts.';
  const teilnehmende = args.attendees;
  if (p.art === 'calendar' && (p.handlung === 'delete' || (Array.isArray(teilnehmende) ? teilnehmende.length > 0 : typeof teilnehmende === 'string' && teilnehmende.trim() !== ''))) {
    return 'Eingeladene werden benachrichtigt.';
  }
  return null;
}

export function wartetext(waiting: string | null | undefined): { text: string; alarm: boolean } | null {
  switch (waiting) {
    case 'server':
      return { text: 'Der Kel-Server antwortet nicht. Kel wartet und macht dort weiter, sobald er wieder erreichbar ist.', alarm: false };
    case 'key':
      return { text: 'Der Kel-Server lehnt den Zugang ab. Bitte unter Einstellungen → Assistent neu verbinden. Der Auftrag geht danach weiter.', alarm: true };
    case 'model':
      return { text: 'Der Kel-Server ist erreichbar, aber dort ist kein Modellzugang eingerichtet. Er nimmt deshalb keine Aufträge an. Kel versucht es weiter; einrichten muss das, wer den Server betreut.', alarm: false };
    case 'worker':
      return { text: 'Der Kel-Server ist erreichbar, nimmt aber gerade keine Aufträge an. Kel wartet und versucht es weiter.', alarm: false };
    default:
      return null;
  }
}

export function dahinterText(behind: number, wartetAufFreigabe: boolean): string | null {
  if (!(behind > 0)) return null;
  const anfang = behind === 1 ? 'Deine nächste Nachricht wartet' : `Deine nächsten ${behind} Nachrichten warten`;
  return `${anfang} dahinter. ${wartetAufFreigabe ? 'Kel bearbeitet sie erst, wenn diese Freigabe entschieden ist.' : 'Kel bearbeitet sie, sobald dieser Auftrag fertig ist.'}`;
}

export function serverHost(adresse: string): string {
  try {
    return new URL(adresse).host || adresse;
  } catch {
    return adresse;
  }
}
