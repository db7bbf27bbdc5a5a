// A tiny PDF writer for the tests and the benchmark: pages with one line of text in
// Helvetica, optionally a JavaScript open action and a form field. No sample file is read.

function objekte(seiten, { skript, formular }) {
  const o = [];
  const n = seiten;
  // 1 catalog, 2 pages, 3 font, then per page: page and contents; then the field.
  const feld = 3 + 2 * n + 1;
  const kinder = Array.from({ length: n }, (_, i) => `${4 + 2 * i} 0 R`).join(' ');
  let katalog = '<< /Type /Catalog /Pages 2 0 R';
  if (skript) katalog += ` /OpenAction << /S /JavaScript /JS (${skript}) >>`;
  if (formular) katalog += ` /AcroForm << /Fields [${feld} 0 R] /NeedAppearances true >>`;
  o.push(`${katalog} >>`);
  o.push(`<< /Type /Pages /Kids [${kinder}] /Count ${n} >>`);
  o.push('<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>');
  for (let i = 0; i < n; i++) {
    const inhalt = `BT /F1 36 Tf 72 700 Td (Seite ${i + 1}) Tj ET 0 0 1 rg 72 400 300 120 re f`;
    const extra = formular && i === 0 ? ` /Annots [${feld} 0 R]` : '';
    o.push(`<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> /Contents ${5 + 2 * i} 0 R${extra} >>`);
    o.push(`<< /Length ${inhalt.length} >>\nstream\n${inhalt}\nendstream`);
  }
  if (formular)
    o.push(`<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Eingabe) /Rect [72 200 372 230] /P 4 0 R /AA << /F << /S /JavaScript /JS (${skript ?? ''}) >> >> >>`);
  return o;
}

/** A PDF of `seiten` A4 pages as bytes; `binaer` adds the comment line of bytes above 127 that
 * marks a file as binary, so that a copy that passes it through a text road shows. */
export function pdfBauen(seiten, optionen = {}) {
  let text = optionen.binaer ? '%PDF-1.7\n%\xe2\xe3\xcf\xd3\x00\xff\n' : '%PDF-1.7\n';
  const lagen = [];
  objekte(seiten, optionen).forEach((inhalt, i) => {
    lagen.push(Buffer.byteLength(text, 'latin1'));
    text += `${i + 1} 0 obj\n${inhalt}\nendobj\n`;
  });
  const xref = Buffer.byteLength(text, 'latin1');
  text += `xref\n0 ${lagen.length + 1}\n0000000000 65535 f \n`;
  for (const l of lagen) text += `${String(l).padStart(10, '0')} 00000 n \n`;
  text += `trailer\n<< /Size ${lagen.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(text, 'latin1');
}
