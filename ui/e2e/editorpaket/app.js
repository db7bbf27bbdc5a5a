// A stand-in of the editor's members the bridge uses: one workbook sheet of
// plain values, the editor object with its file and history, the builder
// API and the host object that makes the document's bytes.
(function () {
  const zellen = new Map();
  let stand = 0;
  const verlauf = [];
  const spalte = (b) => [...b.toUpperCase()].reduce((n, c) => n * 26 + c.charCodeAt(0) - 64, 0);
  const name = (n) => { let t = ''; while (n > 0) { t = String.fromCharCode(65 + ((n - 1) % 26)) + t; n = Math.floor((n - 1) / 26); } return t; };
  const teilen = (adresse) => {
    const [a, b = a] = adresse.replace(/\$/g, '').split(':');
    const p = (z) => { const m = /^([A-Z]+)(\d+)$/i.exec(z); return [Number(m[2]), spalte(m[1])]; };
    const [z1, s1] = p(a); const [z2, s2] = p(b);
    return { z1, s1, z2, s2 };
  };
  function bereich(adresse) {
    const { z1, s1, z2, s2 } = teilen(adresse);
    const matrix = (f) => { const m = []; for (let z = z1; z <= z2; z++) { const r = []; for (let s = s1; s <= s2; s++) r.push(f(name(s) + z)); m.push(r); } return (z1 === z2 && s1 === s2) ? m[0][0] : m; };
    return {
      GetValue2: () => matrix((k) => zellen.get(k) ?? ''),
      GetText: () => matrix((k) => String(zellen.get(k) ?? '')),
      GetFormula: () => String(zellen.get(name(s1) + z1) ?? ''),
      isFormula: () => String(zellen.get(name(s1) + z1) ?? '').startsWith('='),
      GetAddress: () => adresse,
      SetValue: (werte) => {
        verlauf.push(new Map(zellen));
        for (let z = z1; z <= z2; z++) for (let s = s1; s <= s2; s++) zellen.set(name(s) + z, werte[z - z1][s - s1]);
        stand += 1;
        return true;
      },
    };
  }
  // What the bridge asked of charts and pivot tables, for the test to read.
  window.AUFRUFE = [];
  const neuesBlatt = (name) => ({
    GetName: () => name,
    GetRange: (a) => bereich(a),
    GetSelection: () => bereich('A1'),
    GetUsedRange: () => bereich('A1:B2'),
    GetAllCharts: () => [],
    AddChart: (...argumente) => {
      const diagramm = { SetTitle: (...t) => window.AUFRUFE.push(['SetTitle', ...t]) };
      window.AUFRUFE.push(['AddChart', name, ...argumente]);
      stand += 1;
      return diagramm;
    },
  });
  const blaetter = [neuesBlatt('Tabelle1')];
  const finden = (n) => blaetter.find((b) => b.GetName() === n) ?? null;
  window.AscBuilder = { Cell: { Api: {
    GetActiveSheet: () => blaetter[0],
    GetSheet: finden,
    GetSheets: () => [...blaetter],
    AddSheet: (n) => { blaetter.push(neuesBlatt(n)); },
    GetRange: (referenz) => ({ referenz }),
    CreateNewHistoryPoint: () => {},
    InsertPivotNewWorksheet: (quelle, name) => {
      window.AUFRUFE.push(['InsertPivotNewWorksheet', quelle.referenz, name]);
      blaetter.push(neuesBlatt(name));
      stand += 1;
      let funktion = 'Sum';
      return {
        GetName: () => 'PivotTable1',
        GetTableRange: () => ({ GetAddress: () => '$A$3:$B$6' }),
        AddFields: (f) => window.AUFRUFE.push(['AddFields', f]),
        AddDataField: (f) => ({ SetFunction: (x) => { funktion = x; }, GetFunction: () => funktion, feld: f }),
      };
    },
  } } };
  // The converter module and the loaded fonts of a PDF export.
  const dateisystem = new Map();
  window.x2t = {
    FS: {
      mkdir: () => {},
      writeFile: (pfad, bytes) => dateisystem.set(pfad, bytes),
      readFile: (pfad) => dateisystem.get(pfad),
    },
    ccall: (name, _typ, _arten, [auftrag]) => {
      const text = new TextDecoder().decode(dateisystem.get(auftrag));
      const schriften = [...dateisystem.keys()].filter((k) => k.startsWith('/working/kel-fonts/')).length;
      dateisystem.set('/working/kel-office.pdf', new TextEncoder().encode(`%PDF-attrappe ${name} ${schriften} ${text.includes('<m_nFormatTo>513</m_nFormatTo>')}`));
      return 0;
    },
  };
  window.AscFonts = { g_font_files: [{ Status: 0, stream_index: 0, Id: 'x/000' }, { Status: 1, stream_index: 1 }], g_fonts_streams: [{ data: new Uint8Array([1, 2, 3]), size: 3 }] };
  window.editor = {
    wbModel: { Core: { modified: Date.now() } },
    canEdit: () => true,
    asc_getDate1904: () => false,
    asc_nativePrint: () => 'gezeichnet',
    // The workbook's bytes; its package metadata would change every call.
    asc_nativeGetFile() { return JSON.stringify({ stand, zellen: [...zellen], geaendert: this.wbModel.Core ? Date.now() : null }); },
    asc_Undo() { const alt = verlauf.pop(); if (alt) { zellen.clear(); for (const [k, v] of alt) zellen.set(k, v); stand += 1; } },
    asc_Redo() {},
  };
  window.ATTRAPPE = { speichern: (endung) => new TextEncoder().encode(`PK attrappe ${endung} ${stand}`) };
})();
