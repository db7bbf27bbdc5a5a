// The command client: the only way views reach the core. One method per
// command; outside the application (no host bridge) every method answers
// from the sample mode instead ("Attrappen").

import { BEFEHLE, type Methodenname } from './befehle';
import { attrappeAntworten } from './attrappen';

export interface Bruecke {
  aufrufen(befehl: string, argumente?: Record<string, unknown>): Promise<unknown>;
  rueckrufAnmelden(f: (rahmen: unknown) => void): number;
  rueckrufAbmelden(kennung: number): void;
  fenster?: string;
  modus?: string;
}

declare global {
  interface Window {
    __KELVO__?: Bruecke;
  }
}

export type Argumente = Record<string, unknown>;
export type Methode = (...werte: any[]) => Promise<any>;
export type Api = { [M in Methodenname]: Methode } & {
  live: boolean;
  /** Opens a Kel-Server conversation's live stream; resolves with its unsubscribe operation. */
  kelServerSubscribe: (konversation: unknown, beiEreignis: (e: unknown) => void) => Promise<() => Promise<void>>;
  /** Hears which conversation a step of the co-worker changed; resolves with its unsubscribe operation. */
  agentStandAbonnieren: (beiMeldung: (gespraech: number) => void) => Promise<() => Promise<void>>;
};

export interface Kanal {
  token: string;
  close(): void;
}

export const NEUSTART_TEXT =
  'Bitte Kelvo mit der aktualisierten Anwendung neu starten, um weitere Nachrichten zu laden.';
const FALLBACK_GRENZE = 10_000;

// Defaults of arguments the caller may leave out, by key.
const VORGABEN: Record<string, unknown> = {
  lean: false,
  erzwingen: false,
  nurLokal: false,
  forgetKey: false,
  later: false,
  neuerSchluessel: false,
  schluesselLoeschen: false,
  loeschen: false,
  vollstaendig: false,
  windowsAnmeldung: false,
};
// The general conversation, where a method names none.
const MIT_GESPRAECH_1 = new Set([
  'agentStand', 'agentSenden', 'agentAbbrechen', 'agentExport', 'agentRetryJob',
  'agentGedaechtnisStand', 'kelServerLive',
]);
const ENTWURF_SCHLUESSEL = ['an', 'cc', 'bcc', 'betreff', 'html', 'anhaenge'] as const;

/** An account argument: trimmed, and null when nothing is left (the main account). */
export function kontoNormal(wert: unknown): string | null {
  const text = typeof wert === 'string' ? wert.trim() : wert == null ? '' : String(wert).trim();
  return text === '' ? null : text;
}

function bytes(wert: unknown): unknown {
  if (wert instanceof Uint8Array) return Array.from(wert);
  if (wert instanceof ArrayBuffer) return Array.from(new Uint8Array(wert));
  return wert;
}

function leer(wert: unknown): boolean {
  return wert === undefined;
}

/** The argument object of a method call, formed by the client's rules. */
export function argumenteBilden(methode: string, schluessel: readonly string[], werte: unknown[]): Argumente | undefined {
  if (schluessel.length === 0) return undefined;
  // The compose record's own keys travel beside the account.
  if (methode === 'senden' || methode === 'entwurfSpeichern') {
    const entwurf = (werte[0] ?? {}) as Record<string, unknown>;
    const a: Argumente = {};
    for (const k of ENTWURF_SCHLUESSEL) a[k] = entwurf[k];
    a.konto = kontoNormal(werte[1]);
    a.uebernahme = leer(werte[2]) ? null : werte[2];
    // A reply names the mail it answers, so the core writes its thread lines.
    const bezug = entwurf.antwortAuf as { id?: unknown; konto?: unknown } | null | undefined;
    const id = typeof bezug?.id === 'string' && bezug.id.trim() ? bezug.id : null;
    a.antwortAuf = id;
    a.antwortKonto = id ? kontoNormal(bezug?.konto) : null;
    return a;
  }
  const a: Argumente = {};
  schluessel.forEach((roh, i) => {
    const kennzeichen = roh.at(-1);
    const key = kennzeichen === '*' || kennzeichen === '?' ? roh.slice(0, -1) : roh;
    let wert = werte[i];
    if (kennzeichen === '*') wert = kontoNormal(wert);
    else if (kennzeichen === '?') wert = leer(wert) ? null : wert;
    else if (leer(wert)) {
      if ((key === 'gespraech' || key === 'conversation') && MIT_GESPRAECH_1.has(methode)) wert = 1;
      else if (methode === 'messagePage' && key === 'offset') wert = 0;
      else if (methode === 'messagePage' && key === 'limit') wert = 1000;
      else if (methode === 'agentGedaechtnisLesen' && key === 'start') wert = 0;
      else if (key in VORGABEN) wert = VORGABEN[key];
    }
    if (key === 'aufnahme' || key === 'inhalt') wert = bytes(wert);
    a[key] = wert;
  });
  if (methode === 'einladungBeantworten') {
    const k = a.kommentar;
    a.kommentar = typeof k === 'string' && k.trim() !== '' ? k : null;
  }
  if (methode === 'agentSenden' && !(Array.isArray(a.textFiles) && a.textFiles.length > 0)) {
    delete a.textFiles;
  }
  // Only an approval answer carries the fingerprint of the card it answers.
  if ((methode === 'agentSenden' || methode === 'agentEntscheiden') && typeof a.fingerabdruck !== 'string') {
    delete a.fingerabdruck;
  }
  return a;
}

/** What a view shows for a command the core of this version does not have. */
export const FEHLT_IN_DIESER_FASSUNG = 'Diese Funktion ist in dieser Fassung noch nicht verfügbar.';

/** The text of a rejection reason, as views show it. */
/** The whole text of a rejection reason, with what follows the details' mark. */
export function fehlerRoh(grund: unknown): string {
  if (grund instanceof Error) return grund.message;
  if (typeof grund === 'string') return grund;
  if (grund && typeof grund === 'object' && typeof (grund as { text?: unknown }).text === 'string') {
    return (grund as { text: string }).text;
  }
  return String(grund);
}

// What the core writes after this (a library's English, a model's raw answer) is shown only
// behind "Technische Details".
const DETAILS = ' — Technische Details: ';

/** The text of a rejection reason as the user reads it. */
export function fehlerText(grund: unknown): string {
  const text = fehlerRoh(grund);
  const i = text.indexOf(DETAILS);
  return i < 0 ? text : text.slice(0, i);
}

/** What stands behind "Technische Details", or null. */
export function fehlerDetails(grund: unknown): string | null {
  const text = fehlerRoh(grund);
  const i = text.indexOf(DETAILS);
  return i < 0 ? null : text.slice(i + DETAILS.length);
}

/** A command this core lacks: the bridge rejects it with the status 404, whatever its words. */
export function fehltImKern(grund: unknown): boolean {
  return typeof grund === 'object' && grund !== null && (grund as { status?: unknown }).status === 404;
}

/** The connect-failure record of a rejection reason. */
export function alsVerbindenFehler(grund: unknown): { text: string; freigabe: string | null } {
  if (grund && typeof grund === 'object' && 'text' in grund) {
    const g = grund as { text: unknown; freigabe?: unknown };
    return { text: String(g.text), freigabe: typeof g.freigabe === 'string' ? g.freigabe : null };
  }
  return { text: grund instanceof Error ? grund.message : String(grund), freigabe: null };
}

/** A streaming channel that delivers payloads strictly in index order. */
export function kanalOeffnenMit(bruecke: Bruecke, onMessage: (nutzlast: unknown) => void): Kanal {
  let erwartet = 0;
  let offen = true;
  const zurueck = new Map<number, unknown>();
  const kennung = bruecke.rueckrufAnmelden((rahmen) => {
    if (!offen || !rahmen || typeof rahmen !== 'object' || 'end' in rahmen) return;
    const { index, message } = rahmen as { index: number; message: unknown };
    if (index !== erwartet) {
      zurueck.set(index, message);
      return;
    }
    onMessage(message);
    erwartet += 1;
    while (offen && zurueck.has(erwartet)) {
      const naechste = zurueck.get(erwartet);
      zurueck.delete(erwartet);
      onMessage(naechste);
      erwartet += 1;
    }
  });
  return {
    token: `__CHANNEL__:${kennung}`,
    close() {
      offen = false;
      zurueck.clear();
      bruecke.rueckrufAbmelden(kennung);
    },
  };
}

export function clientBauen(bruecke: Bruecke | null): { api: Api; befehlRufen: (b: string, a?: Argumente) => Promise<any>; kanalOeffnen: (f: (n: unknown) => void) => Kanal } {
  const live = bruecke !== null;
  const befehlRufen = (befehl: string, argumente?: Argumente): Promise<any> => {
    if (!bruecke) return Promise.reject('Ohne die Fenra Kelvo-Hülle gibt es keine Verbindung zum Kern.');
    return bruecke.aufrufen(befehl, argumente);
  };
  const rufen = (befehl: string, argumente?: Argumente): Promise<any> =>
    live ? befehlRufen(befehl, argumente) : attrappeAntworten(befehl, argumente ?? {}, befehlRufen);
  const kanalOeffnen = (f: (n: unknown) => void): Kanal => {
    if (!bruecke) throw new Error('Ohne die Fenra Kelvo-Hülle gibt es keinen Kanal.');
    return kanalOeffnenMit(bruecke, f);
  };

  const api = { live } as Api;
  const methoden = api as unknown as Record<string, Methode>;
  for (const [befehl, methode, schluessel] of BEFEHLE) {
    if (methode in methoden) continue;
    // A command this core lacks (the bridge's 404) reaches views as one German sentence.
    methoden[methode] = (...werte: unknown[]) => rufen(befehl, argumenteBilden(methode, schluessel, werte)).catch((grund) => {
      throw fehltImKern(grund) ? FEHLT_IN_DIESER_FASSUNG : grund;
    });
  }

  methoden.messagePage = async (folder?: unknown, account?: unknown, offset = 0, limit = 1000) => {
    const a = { folder: folder ?? null, account: kontoNormal(account), offset, limit };
    try {
      return await rufen('messages_page', a);
    } catch (grund) {
      if (!fehltImKern(grund)) throw grund;
      if (offset >= FALLBACK_GRENZE) throw NEUSTART_TEXT;
      const konto = kontoNormal(account);
      const [liste, ordner] = await Promise.all([
        rufen('messages', { folder: folder ?? null, konto }),
        rufen('folders', { konto }),
      ]);
      const nachrichten = Array.isArray(liste) ? liste : [];
      let total: number;
      if (folder != null) {
        const o = (ordner as { id: unknown; total?: number }[]).find((x) => x.id === folder);
        total = o ? Number(o.total ?? 0) : nachrichten.length;
      } else {
        total = (ordner as { total?: number }[]).reduce((s, o) => s + Number(o.total ?? 0), 0);
      }
      const ende = Math.min(offset + limit, FALLBACK_GRENZE);
      return { messages: nachrichten.slice(offset, ende), total };
    }
  };

  // A channel subscribed with `an`; answers the operation that unsubscribes it with `ab` and
  // closes it (the channel goes also when unsubscribing fails).
  const kanalAbonnieren = async (beiNachricht: (n: unknown) => void, an: (token: string) => Promise<unknown>,
    ab: (abo: unknown) => Promise<unknown>): Promise<() => Promise<void>> => {
    const kanal = kanalOeffnen(beiNachricht);
    let abo: unknown;
    try {
      abo = await an(kanal.token);
    } catch (grund) {
      kanal.close();
      throw grund;
    }
    return async () => {
      try {
        await ab(abo);
      } catch {
        // the channel goes all the same
      } finally {
        kanal.close();
      }
    };
  };

  api.kelServerSubscribe = async (konversation, beiEreignis) => {
    if (!live) {
      await rufen('kel_server_subscribe', { conversation: konversation, channel: null });
      return async () => {};
    }
    return kanalAbonnieren(beiEreignis,
      (channel) => befehlRufen('kel_server_subscribe', { conversation: konversation, channel }),
      (subscription) => befehlRufen('kel_server_unsubscribe', { subscription }));
  };

  api.agentStandAbonnieren = async (beiMeldung) => {
    if (!live) return async () => {};
    return kanalAbonnieren((n) => {
      const g = (n as { gespraech?: unknown } | null)?.gespraech;
      if (typeof g === 'number') beiMeldung(g);
    }, (channel) => befehlRufen('agent_stand_abonnieren', { channel }),
    (abo) => befehlRufen('agent_stand_abbestellen', { abo }));
  };

  return { api, befehlRufen, kanalOeffnen };
}

const bruecke = typeof window !== 'undefined' && window.__KELVO__ ? window.__KELVO__ : null;
const standard = clientBauen(bruecke);

/** True inside the application: decided once, when the module loads. */
export const isLive = standard.api.live;
export const api = standard.api;
export const befehlRufen = standard.befehlRufen;
export const kanalOeffnen = standard.kanalOeffnen;

// The built-in editor's extensions, set by the main window at start.
let editorEndungen: string[] = [];
export function editorEndungenSetzen(liste: readonly string[]): void {
  editorEndungen = liste.map((e) => String(e).toLowerCase());
}

function endung(name: string): string {
  const n = name.trim().toLowerCase();
  const punkt = n.lastIndexOf('.');
  return punkt < 0 ? '' : n.slice(punkt + 1);
}

export function bearbeitbar(name: string): boolean {
  const e = endung(name);
  return e !== '' && editorEndungen.includes(e);
}

const ZEIGBAR = ['.docx', '.docm', '.xlsx', '.xlsm', '.txt', '.eml', '.png', '.jpg', '.jpeg', '.gif', '.bmp',
  '.webp', '.pdf', '.mp4', '.m4v', '.webm', '.ogv', '.mov'];
export function dokumentZeigbar(name: string): boolean {
  const n = name.trim().toLowerCase();
  return ZEIGBAR.some((e) => n.endsWith(e));
}
