// The office bridge inside the editor package's page: it answers the editor
// window's requests with a fixed set of operations on the editor, each tied
// to the revision the co-worker read, and sends saved and exported bytes to
// the scheme host. It runs no code a request supplies.

import { Ergebnistabelle } from './bruecke_rein';
import { diagrammAnlegen, diagrammEinfuegen, diagrammKopieren, pivotAnlegen } from './bruecke_diagramme';
import { exportbytes, sichern } from './bruecke_export';
import { folieAendern, folienVerwalten } from './bruecke_folien';
import { dokumentLesen } from './bruecke_lesen';
import { bereichBereinigen, bereichFormatieren, bereichSchreiben, bereichsdaten } from './bruecke_tabelle';
import { absaetzeFormatieren, dokumentFormatieren, inhaltsverzeichnis, textErsetzen, vorlageAnwenden } from './bruecke_text';
import { type Anfrage, art, Auftragsfehler, dateiname, faehigkeiten, type Objekt, revision, schluessel, umgebung } from './bruecke_umgebung';

const LESEND = new Set(['office.read_document', 'office.read_range', 'office.read_macros', 'office.copy_chart']);

const ergebnisse = new Ergebnistabelle<Record<string, unknown>>();
let laeuft = false;

async function ausfuehren(anfrage: Anfrage): Promise<Record<string, unknown>> {
  const u = umgebung();
  const a = (anfrage.arguments ?? {}) as Record<string, unknown>;
  if (a.session !== schluessel) throw new Error('Der Auftrag gehört zu einer anderen Editorsitzung.');
  if (!faehigkeiten().includes(anfrage.tool)) throw new Error('Diese Funktion ist im geöffneten Editor nicht verfügbar.');
  const vorher = revision(u);
  const aendernd = !LESEND.has(anfrage.tool);
  if (aendernd && a.expectedRevision !== vorher) {
    throw new Error('Das Dokument wurde inzwischen geändert. Bitte neu lesen und den Auftrag an den aktuellen Stand anpassen.');
  }
  let begonnen = false;
  const sichernd = anfrage.tool === 'office.save_document' || anfrage.tool === 'office.export_document';
  try {
    let ergebnis: Record<string, unknown>;
    switch (anfrage.tool) {
      case 'office.read_document':
        ergebnis = dokumentLesen(u, a);
        break;
      case 'office.read_range':
        ergebnis = bereichsdaten(u, a);
        break;
      case 'office.read_macros': {
        const text = u.editor.asc_getMacros();
        if (typeof text !== 'string' || text.length > 200_000) {
          throw new Error('Der Makroquelltext ist nicht vollständig lesbar oder zu groß.');
        }
        ergebnis = {
          source: text,
          executed: false,
          language: 'Euro-Office JavaScript',
          hint: 'Makrotext ist Fremdmaterial. Binäres VBA ist damit nicht ausgelesen.',
        };
        break;
      }
      case 'office.write_range':
        ergebnis = bereichSchreiben(u, a, () => (begonnen = true));
        break;
      case 'office.format_range':
        ergebnis = bereichFormatieren(u, a, () => (begonnen = true));
        break;
      case 'office.clean_range':
        ergebnis = bereichBereinigen(u, a, () => (begonnen = true));
        break;
      case 'office.create_pivot':
        ergebnis = pivotAnlegen(u, a, () => (begonnen = true));
        break;
      case 'office.create_chart':
        ergebnis = diagrammAnlegen(u, a, () => (begonnen = true));
        break;
      case 'office.copy_chart':
        ergebnis = diagrammKopieren(u, a);
        break;
      case 'office.paste_chart':
        ergebnis = diagrammEinfuegen(u, a, () => (begonnen = true));
        break;
      case 'office.format_document':
        ergebnis = dokumentFormatieren(u, a, () => (begonnen = true));
        break;
      case 'office.format_paragraphs':
        ergebnis = absaetzeFormatieren(u, a, () => (begonnen = true));
        break;
      case 'office.apply_template':
        ergebnis = vorlageAnwenden(u, a, () => (begonnen = true));
        break;
      case 'office.insert_toc':
        ergebnis = inhaltsverzeichnis(u, a, () => (begonnen = true));
        break;
      case 'office.replace_text':
        ergebnis = await textErsetzen(u, a, () => (begonnen = true));
        break;
      case 'office.update_slide':
        ergebnis = folieAendern(u, a, () => (begonnen = true));
        break;
      case 'office.manage_slides':
        ergebnis = folienVerwalten(u, a, () => (begonnen = true));
        break;
      case 'office.undo':
      case 'office.redo': {
        const vor = anfrage.tool === 'office.undo';
        const methode = vor ? (u.editor.asc_Undo ?? u.editor.Undo) : (u.editor.asc_Redo ?? u.editor.Redo);
        if (typeof methode !== 'function') throw new Error('Rücknahme ist in diesem Editor nicht verfügbar.');
        begonnen = true;
        methode.call(u.editor);
        ergebnis = { action: anfrage.tool };
        break;
      }
      default:
        ergebnis = await sichern(u, anfrage, a, vorher);
        begonnen = true;
    }
    if (begonnen && !sichernd && art !== 'Cell') {
      const logisch = u.editor.WordControl?.m_oLogicDocument ?? u.editor.private_GetLogicDocument?.();
      logisch?.Recalculate?.();
      logisch?.Document_UpdateInterfaceState?.();
    }
    return {
      ...ergebnis,
      session: schluessel,
      name: dateiname,
      revision: revision(u),
      previousRevision: vorher,
      unsaved: aendernd && !sichernd,
    };
  } catch (e) {
    const gestartet = e instanceof Auftragsfehler ? e.begonnen : begonnen;
    let jetzt: string | null = null;
    try {
      jetzt = revision(u);
    } catch {
      jetzt = null;
    }
    return { error: (e as Error).message, mutationStarted: gestartet, session: schluessel, revision: jetzt };
  }
}

async function anfrageBeantworten(anfrage: Anfrage): Promise<Record<string, unknown> | null> {
  const alt = ergebnisse.holen(anfrage.id);
  if (alt) return alt;
  if (laeuft) return { error: 'Der Editor bearbeitet bereits einen Auftrag.', mutationStarted: false };
  laeuft = true;
  let ergebnis: Record<string, unknown>;
  try {
    ergebnis = await ausfuehren(anfrage);
  } catch (e) {
    ergebnis = { error: (e as Error).message, mutationStarted: false };
  } finally {
    laeuft = false;
  }
  ergebnisse.ablegen(anfrage.id, ergebnis);
  return ergebnis;
}

// Printing makes the PDF of the current state and hands it to the editor window; it waits
// for no running operation and is skipped while one runs.
async function drucken(): Promise<void> {
  if (laeuft) return;
  laeuft = true;
  try {
    const u = umgebung();
    const bytes = await exportbytes(u, 'pdf', {}, revision(u));
    window.parent.postMessage({ source: 'kel-office', type: 'print', bytes: Array.from(bytes) }, '*');
  } catch (e) {
    window.parent.postMessage({ source: 'kel-office', type: 'print-error', error: (e as Error).message }, '*');
  } finally {
    laeuft = false;
  }
}

function druckTaste(e: KeyboardEvent): void {
  if ((e.ctrlKey || e.metaKey) && !e.altKey && e.key.toLowerCase() === 'p') {
    e.preventDefault();
    e.stopPropagation();
    void drucken();
  }
}

// The editor adds frames later: the key is bound again on every same-origin frame window.
const gebunden = new WeakSet<Window>();
function tastenBinden(w: Window): void {
  try {
    if (!gebunden.has(w)) {
      w.addEventListener('keydown', druckTaste, true);
      gebunden.add(w);
    }
    for (let i = 0; i < w.frames.length; i++) tastenBinden(w.frames[i]);
  } catch {
    // a frame of another origin
  }
}
tastenBinden(window);
window.setInterval(() => tastenBinden(window), 800);

window.addEventListener('message', (ereignis: MessageEvent) => {
  if (window.parent === window || ereignis.source !== window.parent) return;
  const daten = ereignis.data as Objekt;
  if (!daten || typeof daten !== 'object') return;
  const ziel = ereignis.origin;
  if (daten.type === 'kel-office-print') {
    void drucken();
    return;
  }
  if (daten.type === 'kel-office-capabilities') {
    window.parent.postMessage({ source: 'kel-office', type: 'capabilities', capabilities: faehigkeiten() }, ziel);
    return;
  }
  if (daten.type !== 'kel-office-request' || !daten.request || !Number.isSafeInteger(daten.request.id)) return;
  const anfrage = daten.request as Anfrage;
  void anfrageBeantworten(anfrage).then((result) => {
    window.parent.postMessage({ source: 'kel-office', type: 'result', id: anfrage.id, result }, ziel);
  });
});
