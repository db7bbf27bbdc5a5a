// The relay action runner: one state per request key for as long as the main
// window lives, so that closing the dialog leaves an action running and
// reopening it shows where it stands.
import {
  absageText, aktionVon, angebotAbsage, direktAusgang, erfolgsText, idempotenzSchluessel, spamMeldenUndAufraeumen,
  vorschauGleich, vorschauGueltig, type Aktion, type Ergebnis, type Faehigkeiten, type Vorschau,
} from './relais';

export type Phase = 'idle' | 'vorschau' | 'bereit' | 'pending' | 'success' | 'error';

export interface Anfragezustand {
  phase: Phase;
  message: string;
  vorschau: Vorschau | null;
  schluessel: string | null;
  token: string | null;
  wiederholbar: boolean;
  /** The road without preview (contract 1): the mail view runs the action. */
  direkt: boolean;
}

/** The detail of `tarvex-spam-frage`. */
export interface Spamfrage {
  key?: string;
  sender: string;
  action: string;
  id?: string;
  konto?: string | null;
  vertrag?: number | null;
  ausfuehren?: () => Promise<{ state?: string | null; message?: string | null }>;
  aufraeumen?: () => Promise<unknown>;
}

export interface Relaisbefehle {
  faehigkeiten: (konto: string | null) => Promise<Faehigkeiten>;
  vorschau: (id: string, action: string, konto: string | null) => Promise<{ ok: boolean; vorschau?: Vorschau } & Faehigkeiten>;
  ausfuehren: (action: string, token: string, schluessel: string) => Promise<{ ok: boolean; ergebnis?: Ergebnis } & Faehigkeiten>;
}

export interface Umgebung {
  befehle: Relaisbefehle;
  fehlerText: (g: unknown) => string;
  jetzt: () => number;
  zufall: (() => string) | undefined;
  spaeter: (f: () => void, ms: number) => unknown;
  abbrechen: (uhr: unknown) => void;
}

export const LANGSAM_MS = 30000;
const LEER: Anfragezustand = { phase: 'idle', message: '', vorschau: null, schluessel: null, token: null, wiederholbar: false, direkt: false };
const GEAENDERT = 'Die Vorschau hat sich geändert. Bitte erneut prüfen und bestätigen.';

export function frageSchluessel(f: Spamfrage): string {
  return f.key ?? JSON.stringify([f.action, f.sender]);
}

export class Relaisablauf {
  private zustaende = new Map<string, Anfragezustand>();
  private hoerer = new Set<() => void>();
  private uhren = new Set<unknown>();

  constructor(private u: Umgebung) {}

  abonnieren = (f: () => void) => {
    this.hoerer.add(f);
    return () => void this.hoerer.delete(f);
  };

  zustand(key: string): Anfragezustand {
    return this.zustaende.get(key) ?? LEER;
  }

  hat(key: string): boolean {
    return this.zustaende.has(key);
  }

  /** Clears the timers of pending actions (the page ends). */
  beenden(): void {
    for (const u of this.uhren) this.u.abbrechen(u);
    this.uhren.clear();
  }

  private setzen(key: string, teil: Partial<Anfragezustand>): Anfragezustand {
    const neu = { ...this.zustand(key), ...teil };
    this.zustaende.set(key, neu);
    for (const f of this.hoerer) f();
    return neu;
  }

  /** Opening: a fresh request with an id and no known contract 1 fetches a preview. */
  oeffnen(f: Spamfrage): void {
    const key = frageSchluessel(f);
    if (this.hat(key) || f.vertrag === 1 || !f.id) return;
    void this.vorschauHolen(f);
  }

  async vorschauHolen(f: Spamfrage, nachricht?: string): Promise<void> {
    const key = frageSchluessel(f);
    const aktion = aktionVon(f.action);
    const konto = f.konto?.trim() || null;
    this.setzen(key, { phase: 'vorschau', message: nachricht ?? 'Vorschau wird von Relmora geholt …', wiederholbar: false });
    try {
      let vertrag = f.vertrag ?? null;
      if (vertrag == null) {
        const w = await this.u.befehle.faehigkeiten(konto);
        if (!w?.ok) return void this.setzen(key, { phase: 'error', message: absageText(w ?? {}) });
        vertrag = w.vertrag ?? 1;
        if (vertrag === 2 && !w.actions?.[aktion]?.enabled) return void this.setzen(key, { phase: 'error', message: angebotAbsage(w, aktion) });
      }
      if (vertrag !== 2) {
        if (!f.ausfuehren || (aktion !== 'report-spam' && aktion !== 'block-sender')) {
          return void this.setzen(key, { phase: 'error', message: 'Relmora kennt diese Aktion noch nicht. Bitte den Relay-Server aktualisieren.' });
        }
        return void this.setzen(key, { phase: 'idle', message: '', direkt: true });
      }
      if (!f.id) return void this.setzen(key, { phase: 'error', message: 'Zu dieser Mail fehlt die Kennung für die Vorschau.' });
      const v = await this.u.befehle.vorschau(f.id, aktion, konto);
      if (!v?.ok || !v.vorschau) return void this.setzen(key, { phase: 'error', message: absageText(v ?? {}) });
      this.setzen(key, { phase: 'bereit', message: '', vorschau: v.vorschau });
    } catch (g) {
      this.setzen(key, { phase: 'error', message: this.u.fehlerText(g) });
    }
  }

  private langsam(key: string, text: string): () => void {
    const uhr = this.u.spaeter(() => {
      this.uhren.delete(uhr);
      if (this.zustand(key).phase === 'pending') this.setzen(key, { message: text });
    }, LANGSAM_MS);
    this.uhren.add(uhr);
    return () => {
      this.u.abbrechen(uhr);
      this.uhren.delete(uhr);
    };
  }

  /**
   * A fresh preview for the run: the new one when it equals the old one; null
   * when it differs (back to "bereit") or its fetch failed (an error).
   */
  private async gleicheVorschau(f: Spamfrage, key: string, alt: Vorschau): Promise<Vorschau | null> {
    try {
      const v = await this.u.befehle.vorschau(f.id ?? '', aktionVon(f.action), f.konto?.trim() || null);
      if (!v?.ok || !v.vorschau) {
        this.setzen(key, { phase: 'error', message: absageText(v ?? {}), wiederholbar: false });
        return null;
      }
      if (!vorschauGleich(alt, v.vorschau)) {
        this.setzen(key, { phase: 'bereit', message: GEAENDERT, vorschau: v.vorschau, wiederholbar: false });
        return null;
      }
      this.setzen(key, { vorschau: v.vorschau, token: v.vorschau.action_token ?? '' });
      return v.vorschau;
    } catch (g) {
      this.setzen(key, { phase: 'error', message: this.u.fehlerText(g), wiederholbar: false });
      return null;
    }
  }

  /** Contract 2: executes the previewed action (a retry repeats the same request). */
  async mitVorschau(f: Spamfrage, erzwungen = false): Promise<void> {
    const key = frageSchluessel(f);
    const z = this.zustand(key);
    if ((z.phase === 'pending' && !erzwungen) || !z.vorschau) return;
    const aktion = aktionVon(f.action);
    const wiederholung = z.wiederholbar && !!z.schluessel && !!z.token;
    let schluessel = wiederholung ? z.schluessel! : idempotenzSchluessel(this.u.zufall, this.u.jetzt());
    let token = wiederholung ? z.token! : (z.vorschau.action_token ?? '');
    let vorschau = z.vorschau;
    this.setzen(key, {
      phase: 'pending', wiederholbar: false, schluessel, token,
      message: 'Die Aktion wird ausgeführt. Du kannst dieses Fenster schließen; sie läuft im Hintergrund weiter.',
    });
    const fertig = this.langsam(key, 'Die Antwort dauert länger als erwartet. Der Ausgang ist noch offen; die Aktion wird nicht von selbst erneut abgeschickt.');
    try {
      if (!wiederholung && !erzwungen && !vorschauGueltig(vorschau, this.u.jetzt())) {
        const neu = await this.gleicheVorschau(f, key, vorschau);
        if (!neu) return;
        vorschau = neu;
        token = neu.action_token ?? '';
      }
      let r;
      try {
        r = await this.u.befehle.ausfuehren(aktion, token, schluessel);
      } catch (g) {
        return void this.setzen(key, {
          phase: 'error', schluessel, token, wiederholbar: true,
          message: `${this.u.fehlerText(g)} Ob die Aktion gespeichert wurde, ist offen; „Erneut versuchen“ wiederholt genau diese Anfrage.`,
        });
      }
      if (!r?.ok || !r.ergebnis) {
        if (r?.state === 'preview-stale' && !erzwungen) {
          if (!(await this.gleicheVorschau(f, key, vorschau))) return;
          fertig();
          return await this.mitVorschau(f, true);
        }
        return void this.setzen(key, { phase: 'error', message: absageText(r ?? {}), wiederholbar: false });
      }
      let text = erfolgsText(aktion, r.ergebnis);
      if (aktion === 'report-spam' && f.aufraeumen) {
        try {
          await f.aufraeumen();
          text += ' Die Nachricht liegt jetzt im Papierkorb.';
        } catch (g) {
          text += ` Löschen ging nicht: ${this.u.fehlerText(g)} Die Nachricht liegt noch im Postfach; die Meldung gilt trotzdem.`;
        }
      }
      this.setzen(key, { phase: 'success', message: text, wiederholbar: false });
    } finally {
      fertig();
    }
  }

  /** Contract 1 or no message id: the mail view's own road. */
  async ohneVorschau(f: Spamfrage): Promise<void> {
    const key = frageSchluessel(f);
    if (this.zustand(key).phase === 'pending' || !f.ausfuehren) return;
    const aktion: Aktion = aktionVon(f.action);
    this.setzen(key, {
      phase: 'pending', wiederholbar: false, direkt: true,
      message: 'Die Meldung wird verarbeitet. Du kannst dieses Fenster schließen und weiterarbeiten. Die Aktion läuft im Hintergrund weiter.',
    });
    const fertig = this.langsam(key, 'Die Rückmeldung dauert länger als erwartet. Der Ausgang ist noch offen. Du kannst das Fenster schließen; die Meldung wird nicht erneut abgeschickt.');
    try {
      const a = await spamMeldenUndAufraeumen(aktion, f.ausfuehren, f.aufraeumen, this.u.fehlerText);
      const aus = direktAusgang(aktion, a);
      this.setzen(key, { phase: aus.ok ? 'success' : 'error', message: aus.text });
    } catch (g) {
      this.setzen(key, { phase: 'error', message: this.u.fehlerText(g) });
    } finally {
      fertig();
    }
  }
}
