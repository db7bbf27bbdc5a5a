// Saving and exporting: the document's bytes, CSV and PDF, sent to the scheme host.

import {
  PDF_AUFTRAG,
  SCHRIFTMASKE,
  csvText,
  endungAusName,
  maskeUmkehren,
  schriftkennungPruefen,
} from './bruecke_rein';
import { bereichsdaten } from './bruecke_tabelle';
import { type Anfrage, art, Auftragsfehler, dateiname, type Objekt, revision, schluessel, type Umgebung } from './bruecke_umgebung';

export async function bytesSenden(pfad: string, bytes: Uint8Array): Promise<Response> {
  return fetch(pfad, { method: 'POST', body: bytes as unknown as BodyInit, credentials: 'same-origin', cache: 'no-store' });
}

export async function exportbytes(u: Umgebung, format: string, a: Record<string, unknown>, vorher: string): Promise<Uint8Array> {
  if (format === 'csv') {
    if (art !== 'Cell') throw new Error('CSV ist nur für Tabellen verfügbar.');
    return new TextEncoder().encode(csvText(bereichsdaten(u, a).values));
  }
  if (format !== endungAusName(dateiname) && format !== 'pdf') throw new Error('Dieses Format passt nicht zum geöffneten Dokument.');
  const roh = await u.fenster.ATTRAPPE.speichern(format === 'pdf' ? endungAusName(dateiname) : format);
  if (revision(u) !== vorher) throw new Error('Das Dokument wurde während der Vorbereitung geändert. Bitte erneut lesen.');
  if (format === 'pdf') return pdfBytes(u, vorher);
  return roh instanceof Uint8Array ? roh : new Uint8Array(roh);
}

export async function sichern(u: Umgebung, anfrage: Anfrage, a: Record<string, unknown>, vorher: string) {
  const speichern = anfrage.tool === 'office.save_document';
  const format = speichern ? endungAusName(dateiname) : String(a.format ?? endungAusName(dateiname));
  const bytes = await exportbytes(u, format, a, vorher);
  if (revision(u) !== vorher) {
    throw new Auftragsfehler('Das Dokument wurde während des Exports geändert. Bitte erneut lesen.', false);
  }
  const k = encodeURIComponent(schluessel);
  if (speichern) {
    const r = await bytesSenden(`/ergebnis/${k}`, bytes);
    if (!r.ok) throw new Auftragsfehler('Die Editorfassung konnte nicht gespeichert werden.', true);
  }
  const r = await bytesSenden(`/office-export/${k}/${anfrage.id}/${format}`, bytes);
  if (!r.ok) throw new Auftragsfehler('Die Exportdatei konnte nicht übernommen werden: ' + (await r.text()), true);
  return { exported: true, format, bytes: bytes.length, sourceRevision: vorher, editorSaved: speichern };
}

export const SCHRIFTEN_HOECHSTENS = 64 * 1024 * 1024;

export async function pdfBytes(u: Umgebung, erwartet: unknown): Promise<Uint8Array> {
  const f = u.fenster;
  const x2t = f.x2t ?? f.Module;
  const fs = x2t?.FS;
  if (!fs || typeof x2t.ccall !== 'function') throw new Error('Diese Funktion ist im geöffneten Editor nicht verfügbar.');
  const dateien: Objekt[] = (f.AscFonts?.g_font_files ?? []).filter((d: Objekt) => d && d.Status === 0);
  if (dateien.length < 1 || dateien.length > 256) {
    throw new Error('Die verwendeten Schriften sind noch nicht geladen oder zu umfangreich.');
  }
  try {
    fs.mkdir('/working/kel-fonts/');
  } catch {
    // already there from an earlier export
  }
  let summe = 0;
  const kopiert = new Set<number>();
  for (const d of dateien) {
    const index = d.stream_index;
    if (!Number.isInteger(index) || index < 0) throw new Error('Ungültige lokale Schriftkennung.');
    if (kopiert.has(index)) continue;
    const strom = f.AscFonts.g_fonts_streams?.[index];
    if (!strom) throw new Error('Eine verwendete Schrift ist nicht vollständig geladen.');
    let bytes: Uint8Array;
    if (strom.data && !strom.isInEngine) {
      bytes = new Uint8Array(strom.data.buffer ?? strom.data, 0, strom.size ?? strom.data.length);
    } else {
      const id = schriftkennungPruefen(d.Id);
      const r = await fetch(`/fonts/${id}`, { credentials: 'same-origin', cache: 'no-store' });
      if (!r.ok) throw new Error('Eine verwendete lokale Schrift konnte nicht gelesen werden.');
      bytes = maskeUmkehren(new Uint8Array(await r.arrayBuffer()), (window as Objekt).__kelSchriftmaske ?? SCHRIFTMASKE);
    }
    summe += bytes.length;
    if (summe > SCHRIFTEN_HOECHSTENS) throw new Error('Die Schriften überschreiten das Exportlimit von 64 MiB.');
    fs.writeFile(`/working/kel-fonts/${index}.ttf`, bytes);
    kopiert.add(index);
  }
  if (revision(u) !== erwartet) {
    throw new Error('Das Dokument wurde während des Ladens der Schriften geändert. Bitte erneut lesen.');
  }
  const gezeichnet =
    art === 'Cell' ? u.editor.asc_nativePrint(undefined, undefined, {}) : u.editor.WordControl?.m_oDrawingDocument?.ToRendererPart(false, false);
  fs.writeFile('/working/kel-office.bin', new TextEncoder().encode(String(gezeichnet ?? '')));
  fs.writeFile('/working/kel-office.xml', new TextEncoder().encode(PDF_AUFTRAG));
  const code = x2t.ccall('main1', 'number', ['string'], ['/working/kel-office.xml']);
  if (code !== 0) throw new Error(`Euro-Office-PDF-Export fehlgeschlagen (${code}).`);
  return fs.readFile('/working/kel-office.pdf');
}
