// Kel's desktop requests: what the main window does for each `desktop.*`
// tool and the outcome it reports back. The picker, printing and the
// window events come in from the caller, so the rules stand alone.
import { api, fehlerText } from '../api/client';
import { editorOeffnen } from '../api/oeffnen';
import { akzent, dichte, thema } from '../speicher/darstellung';
import { beitraegeAbleiten, beitragFinden, pluginsLesen } from '../plugins/beitraege';

export interface Auftrag {
  id: unknown;
  tool: string;
  arguments: Record<string, unknown>;
}

export type Ergebnis = Record<string, unknown>;

export type Wahlmodus = 'oeffnen' | 'folder' | 'speichern';
/** What the picker returns: files, a folder, a save place, or nothing. */
export type Wahl = { pfade: string[] } | { ordner: string } | { ordner: string; name: string } | null;

export interface Umgebung {
  waehlen(modus: Wahlmodus, ueberschrift: string, vorschlag?: string): Promise<Wahl>;
  drucken(titel: string, zeilen: string[], text: string): string | null;
  senden(ereignis: string, detail?: unknown): void;
  einstellungenOeffnen(abschnitt: unknown): void;
}

export const UNBEKANNT = 'Unbekannter Oberflächenauftrag.';
export const NICHTS_ZU_DRUCKEN = 'Kein lesbarer Inhalt zum Drucken vorhanden.';
export const BEITRAG_FEHLT = 'Dieser Plugin-Beitrag ist nicht verfügbar.';
export const ART_UNBEKANNT = 'Diese Art von Eintrag lässt sich nicht öffnen.';

const ART: Record<string, string> = { mail: 'mail', contact: 'kontakt', event: 'termin', task: 'aufgabe', note: 'notiz' };
const DICHTEN = ['', 'kompakt', 'weit'] as const;
const AKZENTE = ['', 'teal', 'moos', 'bernstein', 'rose', 'stahl'] as const;
// These two change nothing the user looks at.
const OHNE_ANSICHT = new Set(['desktop.list_plugins', 'desktop.set_preferences']);

const text = (x: unknown) => (typeof x === 'string' ? x : '');
const objekt = (x: unknown): Record<string, unknown> => (x && typeof x === 'object' && !Array.isArray(x) ? (x as Record<string, unknown>) : {});

/** A request as the queue hands it out; anything unreadable is null. */
export function auftragLesen(roh: unknown): Auftrag | null {
  const r = objekt(roh);
  if (r.id === undefined || typeof r.tool !== 'string') return null;
  return { id: r.id, tool: r.tool, arguments: objekt(r.arguments) };
}

function einstellungenSetzen(a: Record<string, unknown>): void {
  if (a.theme === 'dark' || a.theme === 'light') thema.setzen(a.theme);
  const d = DICHTEN.find((x) => x === a.density);
  if (d !== undefined) dichte.setzen(d);
  const k = AKZENTE.find((x) => x === a.accent);
  if (k !== undefined) akzent.setzen(k);
}

async function waehlenUndVerwenden(werkzeug: string, a: Record<string, unknown>, u: Umgebung): Promise<Ergebnis> {
  const gespraech = Number(a.conversation);
  if (werkzeug === 'desktop.choose_file') {
    const wahl = await u.waehlen('oeffnen', 'Dokument für Kel auswählen');
    if (!wahl || !('pfade' in wahl) || wahl.pfade.length === 0) return { cancelled: true };
    const importedDocuments: unknown[] = [];
    for (const pfad of wahl.pfade) importedDocuments.push(await api.agentDokumentImportieren(gespraech, pfad));
    return { importedDocuments };
  }
  if (werkzeug === 'desktop.choose_folder') {
    const wahl = await u.waehlen('folder', 'Arbeitsordner für Kel auswählen');
    if (!wahl || !('ordner' in wahl) || !wahl.ordner) return { cancelled: true };
    return objekt(await api.agentFilesGrantRoot(gespraech, wahl.ordner));
  }
  const wahl = await u.waehlen('speichern', 'Unterlage speichern', text(a.title) || 'Unterlage');
  if (!wahl || !('name' in wahl)) return { cancelled: true };
  const path = await api.agentDokumentSpeichern(gespraech, a.id, wahl.ordner, wahl.name);
  return { saved: true, path };
}

async function editorAuftrag(werkzeug: string, a: Record<string, unknown>): Promise<Ergebnis> {
  const sitzung = objekt(a.editorSession);
  const schluessel = text(sitzung.schluessel);
  const stand = objekt(
    werkzeug === 'desktop.create_document'
      ? await api.bearbeitungNeu(a.extension)
      : schluessel
        ? await api.bearbeitungStand(schluessel)
        : await api.bearbeitungDatei(a.path),
  );
  await editorOeffnen({ schluessel: stand.schluessel, name: stand.name });
  return { editorOpened: true, saved: false, session: stand.schluessel, name: stand.name };
}

function druckauftrag(a: Record<string, unknown>, u: Umgebung): Ergebnis {
  const item = objekt(a.item);
  const titel = text(a.title) || text(item.title) || 'Notiz';
  const inhalt = text(a.text) || text(item.body);
  if (!inhalt.trim()) throw new Error(NICHTS_ZU_DRUCKEN);
  const zeilen = [text(a.sender) || text(item.sender), text(a.konto)].filter(Boolean);
  const fehler = u.drucken(titel, zeilen, inhalt);
  if (fehler) throw new Error(fehler);
  return { printDialogOpened: true, printed: 'not_verified', format: 'text' };
}

async function pluginsAuflisten(): Promise<Ergebnis> {
  const [liste, editor] = await Promise.all([api.pluginListe(), api.pluginEditor()]);
  const plugins = pluginsLesen(liste).map((p) => ({
    id: p.kennung, name: p.name, running: p.laeuft, error: p.klage, extensions: p.endungen,
    contributions: Array.isArray(p.ui?.beitraege) ? p.ui.beitraege : [],
  }));
  return { plugins, editor };
}

async function ausfuehren(a: Auftrag, u: Umgebung): Promise<Ergebnis> {
  const arg = a.arguments;
  switch (a.tool) {
    case 'desktop.open_settings':
      u.einstellungenOeffnen(arg.section);
      break;
    case 'desktop.set_preferences':
      einstellungenSetzen(arg);
      break;
    case 'desktop.open_item': {
      const art = ART[text(arg.kind)];
      if (!art) throw new Error(ART_UNBEKANNT);
      u.senden('kelvo-oeffnen', { art, kennung: arg.id, konto: arg.konto });
      break;
    }
    case 'desktop.list_plugins':
      return pluginsAuflisten();
    case 'desktop.open_plugin': {
      const b = beitragFinden(beitraegeAbleiten(await api.pluginListe()), arg.plugin, arg.contribution);
      if (!b) throw new Error(BEITRAG_FEHLT);
      u.senden('tarvex-plugin-oeffnen', { plugin: b.plugin, beitrag: b.id });
      break;
    }
    case 'desktop.choose_file':
    case 'desktop.choose_folder':
    case 'desktop.save_document':
      return waehlenUndVerwenden(a.tool, arg, u);
    case 'desktop.create_document':
    case 'desktop.edit_document':
      return editorAuftrag(a.tool, arg);
    case 'desktop.print':
      return druckauftrag(arg, u);
    default:
      throw new Error(UNBEKANNT);
  }
  return { opened: true };
}

/** Carries one request out; every failure becomes `{error}` for the waiting co-worker. */
export async function auftragAusfuehren(a: Auftrag, u: Umgebung): Promise<Ergebnis> {
  if (!OHNE_ANSICHT.has(a.tool)) u.senden('kelvo-host-view-open');
  try {
    return await ausfuehren(a, u);
  } catch (grund) {
    return { error: fehlerText(grund) };
  }
}
