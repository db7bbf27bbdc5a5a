// The office editor host live: a stand-in editor package is signed and
// installed through the program's own installation, the program restarted
// so that it serves the package under `editor`; the routes are asked with
// curl, and a page of ours on another origin frames the editor page in
// Chromium and talks to the bridge script by window messages.
//   node e2e/editor.e2e.mjs <kelvo> <screenshot folder>
import { execFileSync } from 'node:child_process';
import { createServer } from 'node:http';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { Kelvo, browserStarten, gleich, lauf, warteBis } from './harness.mjs';
import { editorpaketBauen } from './editorpaket.mjs';

const [programm, bildordner] = process.argv.slice(2);

const kelvo = new Kelvo(programm);
const { werkstatt, quelle, appJs, archiv, PAKETSKRIPT, SCHRIFTMASKE, schriftordner } = editorpaketBauen(kelvo);

const befehl = async (name, argumente) => {
  const text = await kelvo.befehl(name, argumente);
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
};

// Installed through the program, then taken up by a second start: the
// editor package is decided once at start.
await kelvo.starten();
const ohne = await befehl('bearbeitung_neu', { endung: '.docx', name: null });
gleich(String(ohne).startsWith('Der eingebaute Editor steht nicht bereit: '), true, `ohne Paket: ${ohne}`);
await kelvo.paketEinspielen(archiv);
let adresse = await kelvo.neuStarten();
const ursprung = `http://editor.localhost:${adresse.port}`;

const curl = (pfad, ...schalter) => {
  const aus = execFileSync('curl', ['-sS', '-D', '-', '-o', join(werkstatt, 'koerper'), '-H', `Host: editor.localhost:${adresse.port}`,
    ...schalter, `${adresse.basis}${pfad}`], { encoding: 'utf8' });
  const status = Number(/^HTTP\/1\.1 (\d+)/.exec(aus)?.[1]);
  const kopf = Object.fromEntries(aus.split('\r\n').slice(1).filter((z) => z.includes(':')).map((z) => [z.slice(0, z.indexOf(':')).toLowerCase(), z.slice(z.indexOf(':') + 1).trim()]));
  return { status, kopf, koerper: readFileSync(join(werkstatt, 'koerper')) };
};

// Our page on another origin frames the editor page.
const ELTERN = `<!doctype html><meta charset="utf-8"><iframe id="f" style="width:800px;height:600px"></iframe>
<script>
  window.antworten = [];
  addEventListener('message', (e) => { if (e.origin === ${JSON.stringify(ursprung)}) antworten.push(e.data); });
  window.senden = (daten) => document.getElementById('f').contentWindow.postMessage(daten, ${JSON.stringify(ursprung)});
</script>`;
const eltern = createServer((_, r) => { r.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' }); r.end(ELTERN); });
await new Promise((r) => eltern.listen(0, '127.0.0.1', r));

const browser = await browserStarten();
const seite = await browser.newPage();
let sitzung;
let revision;
let naechsteId = 1;
async function auftrag(tool, argumente, id = naechsteId++) {
  const vorher = await seite.evaluate(() => antworten.length);
  await seite.evaluate((d) => senden(d), { type: 'kel-office-request', request: { id, tool, arguments: argumente } });
  await warteBis(() => seite.evaluate((n) => antworten.length > n, vorher), `Antwort auf ${tool}`);
  const a = await seite.evaluate((n) => antworten[n], vorher);
  gleich(a.source, 'kel-office', 'Quelle');
  gleich(a.id, id, 'Auftragsnummer');
  return a.result;
}

await lauf([
  ['bearbeitung_neu gibt eine Sitzung mit Zufallsschlüssel', async () => {
    const s = await befehl('bearbeitung_neu', { endung: '.DOCX', name: null });
    gleich(/^[0-9a-f]{64}$/.test(s.schluessel), true, `Schlüssel ${s.schluessel}`);
    gleich(JSON.stringify(s), JSON.stringify({ schluessel: s.schluessel, name: 'Neu.docx',
      art: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document', gespeichert: false,
      groesse: 'PK\x03\x04 vorlage docx'.length, nachricht: null, konto: null }), 'Stand');
    const bericht = await befehl('bearbeitung_neu', { endung: 'docx', name: 'Bericht' });
    gleich(bericht.art, 'application/octet-stream', 'Bericht');
    sitzung = await befehl('bearbeitung_neu', { endung: 'xlsx', name: 'Mappe.xlsx' });
  }],
  ['Wege per curl', async () => {
    const gepackt = curl('/app.js', '-H', 'Accept-Encoding: gzip, br');
    gleich(gepackt.status, 200, 'app.js br');
    gleich(gepackt.kopf['content-encoding'], 'br', 'Content-Encoding');
    gleich(gepackt.kopf['content-type'], 'text/javascript', 'Typ');
    gleich(gepackt.koerper.equals(readFileSync(join(quelle, 'app.js.br'))), true, '.br-Bytes');
    const schlicht = curl('/app.js', '-H', 'Accept-Encoding: gzip');
    gleich(schlicht.koerper.equals(appJs), true, 'app.js ohne br');
    const seiteBr = curl('/bearbeiten.html', '-H', 'Accept-Encoding: br');
    const roh = readFileSync(join(quelle, 'bearbeiten.html'));
    gleich(seiteBr.kopf['content-encoding'], undefined, 'Editorseite ungepackt');
    gleich(seiteBr.koerper.length, roh.length + 47, 'Skriptelement');
    gleich(seiteBr.koerper.subarray(roh.length).toString(), '\n<script src="/kel-office-bridge.js"></script>\n', 'Element');
    gleich(seiteBr.kopf['content-security-policy']?.startsWith("default-src 'self'"), true, 'CSP');
    const fehlt = curl('/missing.js');
    gleich(fehlt.status, 404, 'missing');
    gleich(fehlt.koerper.toString(), 'Nicht im Editor-Paket: /missing.js', 'missing Text');
    gleich(fehlt.kopf['content-type'], 'text/plain; charset=utf-8', 'missing Typ');
    gleich(fehlt.kopf['cache-control'], 'no-store', 'missing Cache');
    gleich(curl('/a/../b.js', '--path-as-is').koerper.toString(), 'Kein gültiger Pfad im Paket.', 'Punkte');
    gleich(curl(`/ergebnis/${sitzung.schluessel}`).status, 405, 'GET ergebnis');
    const bruecke = curl('/kel-office-bridge.js', '-X', 'POST');
    gleich(bruecke.status, 200, 'Brücke per POST');
    gleich(bruecke.koerper.toString().includes('kel-office'), true, 'Brückeninhalt');
    const dok = curl(`/dokument/${sitzung.schluessel}`);
    gleich(dok.koerper.toString(), 'PK\x03\x04 vorlage xlsx', 'Arbeitskopie');
    gleich(dok.kopf['content-disposition'], 'inline; filename="Mappe.xlsx"', 'Disposition');
    // Without the bridge key the command road stays shut from this origin.
    gleich(curl('/ipc/bearbeitung_stand', '-X', 'POST', '--data', `{"schluessel":"${sitzung.schluessel}"}`).status, 404, 'kein Befehl');
  }],
  ['Die Brücke antwortet im Rahmen', async () => {
    await seite.goto(`http://127.0.0.1:${eltern.address().port}/`);
    await seite.evaluate((src) => { document.getElementById('f').src = src; },
      `${ursprung}/bearbeiten.html?schluessel=${sitzung.schluessel}&name=Mappe.xlsx`);
    await warteBis(async () => {
      const vorher = await seite.evaluate(() => antworten.length);
      await seite.evaluate(() => senden({ type: 'kel-office-capabilities' }));
      await new Promise((r) => setTimeout(r, 100));
      const a = await seite.evaluate((n) => antworten.slice(n), vorher);
      return a.some((x) => x.type === 'capabilities' && x.capabilities.includes('office.write_range'));
    }, 'Fähigkeiten der Tabelle');
    const lesen = await auftrag('office.read_range', { session: sitzung.schluessel, range: 'A1:B2' });
    gleich(lesen.error, undefined, `lesen: ${lesen.error}`);
    gleich(lesen.rows, 2, 'Zeilen');
    revision = lesen.revision;
    const nochmal = await auftrag('office.read_range', { session: sitzung.schluessel, range: 'A1:B2' });
    gleich(nochmal.revision, revision, 'Fingerabdruck ohne Zeitstempel des Pakets');
  }],
  ['Alter Stand, Wiederholung, fremde Sitzung, zu grosser Bereich', async () => {
    const veraltet = { session: sitzung.schluessel, range: 'A1', values: [['x']], expectedRevision: '0-0-0' };
    const erste = await auftrag('office.write_range', veraltet, 900);
    gleich(erste.error, 'Das Dokument wurde inzwischen geändert. Bitte neu lesen und den Auftrag an den aktuellen Stand anpassen.', 'veraltet');
    gleich(erste.mutationStarted, false, 'nicht begonnen');
    const wieder = await auftrag('office.write_range', { ...veraltet, expectedRevision: revision }, 900);
    gleich(JSON.stringify(wieder), JSON.stringify(erste), 'gleiche Nummer: gespeichertes Ergebnis');
    const fremd = await auftrag('office.read_range', { session: 'a'.repeat(64), range: 'A1' });
    gleich(fremd.error, 'Der Auftrag gehört zu einer anderen Editorsitzung.', 'fremd');
    const gross = await auftrag('office.read_range', { session: sitzung.schluessel, range: 'A1:CV51' });
    gleich(gross.error, 'Bitte einen Bereich mit höchstens 5000 Zellen wählen.', 'A1:CV51');
    const passt = await auftrag('office.read_range', { session: sitzung.schluessel, range: 'A1:CV50' });
    gleich(passt.columns, 100, 'A1:CV50');
  }],
  ['Schreiben, Speichern und Anhängen', async () => {
    const schreiben = await auftrag('office.write_range', { session: sitzung.schluessel, range: 'A1:B1',
      values: [['=SUM(A2:A3)', 'Sag "Hallo"']], expectedRevision: revision });
    gleich(schreiben.error, undefined, `schreiben: ${schreiben.error}`);
    gleich(schreiben.values[0][0], "'=SUM(A2:A3)", 'Formel als Text');
    gleich(schreiben.unsaved, true, 'ungespeichert');
    const liste = await auftrag('office.write_range', { session: sitzung.schluessel, range: 'C1:C3',
      values: [['Kopf'], ['Bonn'], ['Bonn']], expectedRevision: schreiben.revision });
    const sauber = await auftrag('office.clean_range', { session: sitzung.schluessel, range: 'C1:C3',
      operation: 'deduplicate', expectedRevision: liste.revision });
    gleich(JSON.stringify(sauber.values), JSON.stringify([['Kopf'], ['Bonn'], ['']]), 'ohne Doppelte');
    gleich(sauber.operation, 'deduplicate', 'Bereinigung');
    const speichern = await auftrag('office.save_document', { session: sitzung.schluessel, expectedRevision: sauber.revision });
    // No office request of the co-worker waits for it: the result is saved, the export refused.
    gleich(speichern.error, 'Die Exportdatei konnte nicht übernommen werden: Kein passender laufender Exportauftrag.', 'Export');
    gleich(speichern.mutationStarted, true, 'begonnen');
    const stand = await befehl('bearbeitung_stand', { schluessel: sitzung.schluessel });
    gleich(stand.gespeichert, true, 'gespeichert');
    const marke = await befehl('bearbeitung_abschliessen', { schluessel: sitzung.schluessel });
    gleich(/^wl-[0-9a-f]{16}-\d+-\d+$/.test(marke), true, `Marke ${marke}`);
    const weg = await befehl('bearbeitung_stand', { schluessel: sitzung.schluessel });
    gleich(String(weg).includes('Vielleicht wurde sie schon angehängt oder verworfen.'), true, `weg: ${weg}`);
  }],
  ['Diagramm, Pivot-Tabelle, PDF und Drucken', async () => {
    const s = sitzung.schluessel;
    const stand = await auftrag('office.read_range', { session: s, range: 'A1:B1' });
    const diagramm = await auftrag('office.create_chart', { session: s, range: 'A1:B3', chartType: 'line', title: 'Verlauf', expectedRevision: stand.revision });
    gleich(diagramm.error, undefined, `Diagramm: ${diagramm.error}`);
    gleich(JSON.stringify([diagramm.nativeChart, diagramm.chartType, diagramm.source]), JSON.stringify([true, 'line', "'Tabelle1'!A1:B3"]), 'Diagramm');
    const aufrufe = () => seite.frames().find((f) => f.url().includes('/innen.html')).evaluate(() => window.AUFRUFE);
    gleich(JSON.stringify((await aufrufe()).slice(0, 2)), JSON.stringify([
      ['AddChart', 'Tabelle1', "'Tabelle1'!A1:B3", false, 'lineNormal', 2, 7_200_000, 4_500_000, 3, 0, 0, 0],
      ['SetTitle', 'Verlauf', 14, false],
    ]), 'Diagramm neben dem Bereich, eine Spalte frei');
    // A refused pivot changes nothing; a good one names its own sheet and fields.
    const kopf = await auftrag('office.write_range', { session: s, range: 'A1:B3', values: [['Region', 'Umsatz'], ['Nord', 5], ['Süd', 7]], expectedRevision: diagramm.revision });
    const schlecht = await auftrag('office.create_pivot', { session: s, range: 'A1:B3', targetSheet: 'tabelle1', rows: ['Region'], dataField: 'Umsatz', expectedRevision: kopf.revision });
    gleich(schlecht.error, 'Das Zielblatt existiert bereits. Bitte einen neuen Namen wählen.', 'Zielblatt');
    gleich(schlecht.mutationStarted, false, 'nichts begonnen');
    const pivot = await auftrag('office.create_pivot', { session: s, range: 'A1:B3', targetSheet: 'Auswertung', rows: ['Region'], dataField: 'Umsatz', aggregation: 'Average', expectedRevision: kopf.revision });
    gleich(pivot.error, undefined, `Pivot: ${pivot.error}`);
    gleich(JSON.stringify([pivot.nativePivot, pivot.sheet, pivot.range, pivot.aggregation]), JSON.stringify([true, 'Auswertung', 'A3:B6', 'Average']), 'Pivot');
    gleich(JSON.stringify((await aufrufe()).find((x) => x[0] === 'InsertPivotNewWorksheet')), JSON.stringify(['InsertPivotNewWorksheet', "'Tabelle1'!A1:B3", 'Auswertung']), 'Quelle zitiert');
    // The PDF is made by the converter with the loaded font; no export order waits for it.
    const pdf = await auftrag('office.export_document', { session: s, format: 'pdf', expectedRevision: pivot.revision });
    gleich(pdf.error, 'Die Exportdatei konnte nicht übernommen werden: Kein passender laufender Exportauftrag.', 'PDF ohne Auftrag');
    gleich(pdf.mutationStarted, true, 'PDF gemacht');
    const vorher = await seite.evaluate(() => antworten.length);
    await seite.evaluate(() => senden({ type: 'kel-office-print' }));
    await warteBis(() => seite.evaluate((n) => antworten.slice(n).some((a) => a.type === 'print' || a.type === 'print-error'), vorher), 'Druck');
    const druck = await seite.evaluate((n) => antworten.slice(n).find((a) => a.type === 'print' || a.type === 'print-error'), vorher);
    gleich(druck.type, 'print', `Druck: ${druck.error}`);
    gleich(new TextDecoder().decode(new Uint8Array(druck.bytes)), '%PDF-attrappe main1 1 true', 'gedrucktes PDF');
  }],
  ['Schriften einlesen, ausliefern und über den Neustart behalten', async () => {
    const frisch = await befehl('schriften_stand', {});
    gleich(frisch.da, false, 'vor dem Einlesen');
    gleich(curl('/sdkjs/common/AllFonts.js').koerper.toString(), PAKETSKRIPT, 'das Skript des Pakets');
    const stand = await befehl('schriften_bauen', {});
    gleich(stand.da, true, `eingelesen: ${JSON.stringify(stand)}`);
    gleich(JSON.stringify(stand.quellen), JSON.stringify([schriftordner]), 'Quellen');
    gleich(JSON.stringify(stand.klagen), '[]', 'keine Klagen');
    const liste = readFileSync(join(stand.ordner, 'dateien.json'), 'utf8');
    gleich(liste.endsWith('\n'), false, 'ohne letzten Zeilenumbruch');
    const akte = JSON.parse(liste);
    gleich(Object.keys(akte).join(','), 'generation,paket,summe,dateien,neue_familien,neue_dateien', 'Schlüssel');
    gleich(akte.paket, 'euro-office 9.3.4', 'Paket');
    gleich(liste.split('\n')[1].startsWith('  "generation"'), true, 'zwei Leerzeichen');
    const skript = curl('/sdkjs/common/AllFonts.js').koerper.toString();
    gleich(skript.startsWith('window["__all_fonts_js_version__"] = 2;\n\nwindow["__fonts_files"] = [\n'), true, 'Kopf');
    const g = akte.generation;
    for (const id of ['000', '001', '002', '003']) gleich(skript.includes(`"${g}/${id}"`), true, `Kennung ${g}/${id}`);
    gleich(curl(`/fonts/${g}/001`).koerper.toString(), 'paketschrift eins', 'Paketschrift wie sie liegt');
    // A machine file goes out disguised, as the package's own are.
    const roh = ['DejaVuSans.ttf', 'DejaVuSerif-Bold.ttf'].map((n) => readFileSync(join(schriftordner, n)));
    const maschine = [curl(`/fonts/${g}/002`).koerper, curl(`/fonts/${g}/003`).koerper];
    const offen = maschine.map((b) => Buffer.from(b.map((x, i) => (i < 32 ? x ^ SCHRIFTMASKE[i % 16] : x))));
    gleich(offen.every((b) => roh.some((r) => r.equals(b))), true, 'Maschinenschriften entkleidet gleich');
    gleich(offen[0].equals(offen[1]), false, 'zwei verschiedene Dateien');
    // A new start takes the stored catalogue up again, with the same generation.
    adresse = await kelvo.neuStarten();
    const danach = await befehl('schriften_stand', {});
    gleich(JSON.stringify(danach), JSON.stringify(stand), 'Stand nach dem Neustart');
    gleich(curl('/sdkjs/common/AllFonts.js').koerper.toString(), skript, 'dasselbe Skript');
    gleich(curl(`/fonts/${g}/002`).koerper.equals(maschine[0]), true, 'dieselbe Schriftdatei');
  }],
], { bildordner, seiteVon: () => seite });

await browser.close();
eltern.close();
await kelvo.beenden();
