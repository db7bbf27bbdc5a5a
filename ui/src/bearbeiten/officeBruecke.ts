// The bridge between the co-worker's office requests in the core and the editor page in the
// frame: it asks the page for its abilities, registers the window, fetches one request at a
// time, hands it to the page and returns the page's confirmed result.

export const TAKT_MS = 800;
export const MELDEN_MS = 3000;
export const FRIST_MS = 100_000;
export const OHNE_BESTAETIGUNG =
  'Euro-Office hat den Ausgang nicht rechtzeitig bestätigt. Vor erneutem Ändern den Dokumentstand prüfen.';
export const OHNE_RAHMEN = 'Der Euro-Office-Rahmen ist nicht verfügbar.';
export const GESCHLOSSEN = 'Editorfenster geschlossen.';

/** Tools that only read: their failure never started a change. */
export const LESENDE_WERKZEUGE: ReadonlySet<string> = new Set([
  'office.read_document', 'office.read_range', 'office.read_macros', 'office.copy_chart',
]);

export interface Buerobefehle {
  officeRegister(session: string, capabilities: string[], focused: boolean): Promise<unknown>;
  officeRequests(session: string): Promise<unknown>;
  officeComplete(session: string, id: number, result: unknown): Promise<unknown>;
  officeUnregister(session: string): Promise<unknown>;
}

/** What a finished request tells the window. */
export type Brueckenbericht = { error?: string; unsaved?: boolean; editorSaved?: boolean };

type Anfrage = { id: number; tool?: string };

/** The result sent back for a request that failed before the page confirmed anything. */
export function fehlschlag(tool: string | undefined, text: string): { error: string; mutationStarted: boolean } {
  return { error: text, mutationStarted: !LESENDE_WERKZEUGE.has(tool ?? '') };
}

function alsText(g: unknown): string {
  return g instanceof Error ? g.message : String(g);
}

export class OfficeBruecke {
  private faehigkeiten: string[] | null = null;
  private gemeldet = -Infinity;
  private gemeldeteFaehigkeiten = '';
  private beschaeftigt = false;
  private vorbei = false;
  private wartet: { id: number; ende: (r: unknown) => void; fehl: (text: string) => void } | null = null;
  private takt = 0;

  constructor(
    private readonly schluessel: string,
    private readonly befehle: Buerobefehle,
    /** Posts to the frame's page; false when there is no frame. */
    private readonly posten: (daten: unknown) => boolean,
    private readonly bericht: (b: Brueckenbericht) => void,
    private readonly fokus: () => boolean = () => document.hasFocus(),
    private readonly jetzt: () => number = () => Date.now(),
  ) {}

  starten() {
    void this.zyklus();
    this.takt = window.setInterval(() => void this.zyklus(), TAKT_MS);
  }

  /** A message of the page with source "kel-office", origin and window already checked. */
  empfangen(d: { type?: string; capabilities?: unknown; id?: unknown; result?: unknown }) {
    if (d.type === 'capabilities' && Array.isArray(d.capabilities)) {
      this.faehigkeiten = d.capabilities.filter((c): c is string => typeof c === 'string' && c.startsWith('office.'));
    } else if (d.type === 'result' && this.wartet && d.id === this.wartet.id) {
      this.wartet.ende(d.result);
    }
  }

  beenden() {
    if (this.vorbei) return;
    this.vorbei = true;
    window.clearInterval(this.takt);
    this.wartet?.fehl(GESCHLOSSEN);
    this.befehle.officeUnregister(this.schluessel).catch(() => undefined);
  }

  private async zyklus() {
    if (this.vorbei) return;
    this.posten({ type: 'kel-office-capabilities' });
    if (!this.faehigkeiten) return;
    // Abilities grow while the editor loads: Kel learns each change at once, not at the next report.
    const faehigkeiten = this.faehigkeiten.join('\n');
    if (this.jetzt() - this.gemeldet > MELDEN_MS || faehigkeiten !== this.gemeldeteFaehigkeiten) {
      try {
        await this.befehle.officeRegister(this.schluessel, this.faehigkeiten, this.fokus());
        this.gemeldet = this.jetzt();
        this.gemeldeteFaehigkeiten = faehigkeiten;
      } catch {
        return;
      }
    }
    if (this.beschaeftigt || this.vorbei) return;
    this.beschaeftigt = true;
    try {
      await this.abholen();
    } catch (g) {
      this.bericht({ error: alsText(g) });
    } finally {
      this.beschaeftigt = false;
    }
  }

  private async abholen() {
    const liste = await this.befehle.officeRequests(this.schluessel);
    const erste = Array.isArray(liste) ? (liste[0] as Anfrage | undefined) : undefined;
    if (!erste) return;
    const ergebnis = await new Promise<unknown>((fertig) => {
      let uhr = 0;
      const fehl = (text: string) => ende(fehlschlag(erste.tool, text));
      const ende = (r: unknown) => {
        window.clearTimeout(uhr);
        this.wartet = null;
        fertig(r);
      };
      this.wartet = { id: erste.id, ende, fehl };
      uhr = window.setTimeout(() => fehl(OHNE_BESTAETIGUNG), FRIST_MS);
      if (!this.posten({ type: 'kel-office-request', request: erste })) fehl(OHNE_RAHMEN);
    });
    await this.befehle.officeComplete(this.schluessel, erste.id, ergebnis);
    if (ergebnis && typeof ergebnis === 'object') this.bericht(ergebnis as Brueckenbericht);
  }
}
