// The mail view's cache, one per page, shared by the folder list and the
// mail view; and the loading, undo and move rules that work on it.

import { toMail, zerlegeOrdner, type Mail } from '../api/hilfen';
import { fehlerText } from '../api/client';
import { gedaechtnis } from '../speicher/speicher';

export interface Ordner {
  id: string;
  name: string;
  role: string;
  parent?: string | null;
  unread?: number;
  total?: number;
  favorit?: boolean;
}
export interface Geteilt {
  konto: string;
  ordner: Ordner[];
  protokoll: string;
}

export const DETAILS_HOECHSTENS = 50;

export class Nachrichtenspeicher {
  ordner: Ordner[] = [];
  ordnerGeholt = false;
  konto: string | null = null;
  geteilte: Geteilt[] = [];
  nachrichten = new Map<string, Mail[]>();
  messageTotals = new Map<string, number>();
  details = new Map<string, Mail>();
  private hoerer = new Set<() => void>();
  private stand = 0;

  abonnieren = (h: () => void) => {
    this.hoerer.add(h);
    return () => void this.hoerer.delete(h);
  };
  version = () => this.stand;
  melden(): void {
    this.stand += 1;
    this.hoerer.forEach((h) => h());
  }

  detailSetzen(schluessel: string, mail: Mail): void {
    this.details.delete(schluessel);
    this.details.set(schluessel, mail);
    while (this.details.size > DETAILS_HOECHSTENS) this.details.delete(this.details.keys().next().value as string);
  }

  /** What the folder list found: a new main account clears lists and mails. */
  ordnerSetzen(konto: string | null, ordner: Ordner[]): void {
    if (konto !== this.konto) {
      this.nachrichten.clear();
      this.messageTotals.clear();
      this.details.clear();
    }
    this.konto = konto;
    this.ordner = ordner;
    this.ordnerGeholt = true;
    this.melden();
  }

  /** A further mailbox that was removed leaves the folder list at once, not at its next load. */
  weitereEntfernt(adressen: string[]): void {
    const weg = new Set(adressen.map((a) => a.toLowerCase()));
    const vorher = this.geteilte.length;
    this.geteilte = this.geteilte.filter((g) => !weg.has(g.konto.toLowerCase()));
    if (this.geteilte.length !== vorher) this.melden();
  }

  /** Whether a folder key names a folder of one of these mailboxes (a bare key: of the main account). */
  ordnerGehtMit(key: string, adressen: string[]): boolean {
    const von = (zerlegeOrdner(key).konto ?? this.konto ?? '').toLowerCase();
    return von !== '' && adressen.some((a) => a.toLowerCase() === von);
  }

  /** The folders of the main account or of a further mailbox; undefined while not fetched. */
  ordnerVon(konto: string | null | undefined): Ordner[] | undefined {
    if (!konto || (this.konto && konto.toLowerCase() === this.konto.toLowerCase())) return this.ordnerGeholt ? this.ordner : undefined;
    return this.geteilte.find((g) => g.konto.toLowerCase() === konto.toLowerCase())?.ordner;
  }

  /** Whether the account has a fetched folder of role "trash". */
  kenntPapierkorb(konto: string | null | undefined): boolean {
    return (this.ordnerVon(konto) ?? []).some((o) => o.role === 'trash');
  }
}

// One cache for the page.
let seitenspeicher: Nachrichtenspeicher | null = null;
export function nachrichtenspeicher(): Nachrichtenspeicher {
  seitenspeicher ??= new Nachrichtenspeicher();
  return seitenspeicher;
}

// Raised by the mail view when unread counts may have changed; the folder list reloads.
export const ordnerZaehler = gedaechtnis(0);
export function ordnerZaehlerHeben(): void {
  ordnerZaehler.setzen(ordnerZaehler.lesen() + 1);
}

/** A full mail from the `message` answer. */
export function mailAusAntwort(m: Record<string, any>): Mail {
  const mail = toMail({ ...m, attachments: m.anhaenge ?? m.attachments }, Array.isArray(m.body) ? m.body : m.text ? [String(m.text)] : undefined, m.html ?? undefined);
  return mail;
}

// ---- pages -------------------------------------------------------------------

export const SEITE_HOECHSTENS = 10_000;
export const MINDESTENS = 1_000;

type Seitenholer = (folder: string | null, konto: string | null, offset: number, limit: number) => Promise<{ messages: unknown[]; total: number }>;

/**
 * Fetches at least 1,000 items, or as many as the cache holds, in pages of at
 * most 10,000; `aktuell` false drops the result (null).
 */
export async function seitenLaden(holen: Seitenholer, folder: string, konto: string | null, gecacht: number, aktuell: () => boolean): Promise<{ mails: Mail[]; total: number } | null> {
  const gewuenscht = Math.max(MINDESTENS, gecacht);
  const mails: Mail[] = [];
  let total = 0;
  for (;;) {
    const limit = Math.min(SEITE_HOECHSTENS, gewuenscht - mails.length);
    const seite = await holen(folder, konto, mails.length, limit);
    if (!aktuell()) return null;
    total = Number(seite?.total ?? 0);
    const neu = Array.isArray(seite?.messages) ? seite.messages : [];
    for (const m of neu) mails.push(toMail(m as Record<string, unknown>));
    if (neu.length === 0 || mails.length >= Math.min(gewuenscht, total)) break;
  }
  return { mails, total };
}

// ---- undo ----------------------------------------------------------------------

export interface Rueckgabe {
  was: string;
  runde: number;
  zahl: number;
  tun: () => Promise<void>;
}
export const STAPEL_HOECHSTENS = 30;

/** The undo stack: entries of one turn of the event loop with the same label merge. */
export class Rueckgaengig {
  stapel: Rueckgabe[] = [];
  private runde = 0;
  private offen = false;

  /** The batch of the action starting now: actions of one turn of the event loop share it. */
  rundeNehmen(): number {
    if (!this.offen) {
      this.offen = true;
      this.runde += 1;
      setTimeout(() => {
        this.offen = false;
      }, 0);
    }
    return this.runde;
  }

  push(was: string, runde: number, tun: () => Promise<void>): void {
    const oben = this.stapel.at(-1);
    if (oben && oben.was === was && oben.runde === runde) {
      const frueher = oben.tun;
      oben.zahl += 1;
      oben.tun = async () => {
        await frueher();
        await tun();
      };
      return;
    }
    this.stapel.push({ was, runde, zahl: 1, tun });
    if (this.stapel.length > STAPEL_HOECHSTENS) this.stapel.splice(0, this.stapel.length - STAPEL_HOECHSTENS);
  }

  /** Runs the top entry, telling its progress through `melden`. */
  async zuruecknehmen(melden: (text: string) => void): Promise<void> {
    const e = this.stapel.pop();
    if (!e) return;
    const label = e.zahl > 1 ? `${e.was} (${e.zahl})` : e.was;
    melden(`${label} wird zurückgenommen …`);
    try {
      await e.tun();
      melden(`Zurückgenommen: ${label}.`);
    } catch (g) {
      melden(`${label} liess sich nicht zurücknehmen. ${fehlerText(g)}`);
    }
  }
}

export const OHNE_PAPIERKORB = 'Fenra Kelvo kennt den Papierkorb dieses Postfachs noch nicht und hat deshalb wirklich gelöscht.';
export const NICHT_NACHGESCHLAGEN = 'Die Nachricht liess sich beim Anbieter nicht nachschlagen.';
export const KEINE_KENNUNG = 'Der Anbieter hat für den Zug keine neue Kennung genannt — die Nachricht liegt im Papierkorb.';
/** A move without new id: the mail lies in its target, not in the trash. */
export const keineKennungNach = (ziel: string): string => `Der Anbieter hat für den Zug keine neue Kennung genannt — die Nachricht liegt in „${ziel}“.`;
export const UNBESTAETIGT = 'Der Zug ist beim Anbieter nicht bestätigt — der Postausgang zeigt, wie es um die Nachricht steht.';
export const ABFRAGE_MS = 250;
export const ABFRAGE_HOECHSTENS_MS = 20_000;

export interface ZugKlient {
  auftragStand(marke: string): Promise<{ vorhanden: boolean; erledigt: boolean; kennung: string }>;
  auftragVerwerfen(marke: string): Promise<boolean>;
  nachrichtZurueckholen(id: string, konto: string | null): Promise<boolean>;
  verschieben(id: string, konto: string | null, ziel: string): Promise<unknown>;
}

/**
 * Reverses a move or delete: a queued job is withdrawn and the mail fetched
 * back; a job that ran is followed by moving the mail back by its new id.
 * `nachziehen` refreshes a folder, `neuLaden` the open list.
 */
export async function zugZuruecknehmen(
  k: ZugKlient,
  z: { marke: string | null | undefined; konto: string | null; quelle: string; id: string; ziel?: string },
  nachziehen: (ordner: string, konto: string | null) => void,
  neuLaden: () => void,
  warten: (ms: number) => Promise<void> = (ms) => new Promise((r) => setTimeout(r, ms)),
  jetzt: () => number = Date.now,
): Promise<void> {
  if (!z.marke) throw OHNE_PAPIERKORB;
  let stand = await k.auftragStand(z.marke);
  if (stand.vorhanden && !stand.erledigt) {
    if (await k.auftragVerwerfen(z.marke)) {
      if (!(await k.nachrichtZurueckholen(z.id, z.konto))) throw NICHT_NACHGESCHLAGEN;
      neuLaden();
      return;
    }
    const ende = jetzt() + ABFRAGE_HOECHSTENS_MS;
    while (stand.vorhanden && !stand.kennung && jetzt() < ende) {
      await warten(ABFRAGE_MS);
      stand = await k.auftragStand(z.marke);
    }
  }
  if (!stand.vorhanden) {
    nachziehen(z.quelle, z.konto);
    return;
  }
  // Only a job the provider carried out put the mail into the trash (a delete) or its target (a move).
  if (!stand.kennung) throw !stand.erledigt ? UNBESTAETIGT : z.ziel !== undefined ? keineKennungNach(z.ziel) : KEINE_KENNUNG;
  await k.verschieben(stand.kennung, z.konto, z.quelle);
  nachziehen(z.quelle, z.konto);
}

/** Folder refreshes after an undo, at most one per folder every 2 to 2.5 s. */
export class Nachzieher {
  private zuletzt = new Map<string, number>();
  private geplant = new Set<string>();
  constructor(private tun: (ordner: string, konto: string | null) => void, private jetzt: () => number = Date.now) {}

  nachziehen(ordner: string, konto: string | null): void {
    const k = `${konto ?? ''}\u0001${ordner}`;
    const zuletzt = this.zuletzt.get(k);
    if (zuletzt === undefined || this.jetzt() - zuletzt > 2_000) {
      this.zuletzt.set(k, this.jetzt());
      this.tun(ordner, konto);
      return;
    }
    if (this.geplant.has(k)) return;
    this.geplant.add(k);
    setTimeout(() => {
      this.geplant.delete(k);
      this.zuletzt.set(k, this.jetzt());
      this.tun(ordner, konto);
    }, 2_500);
  }
}
