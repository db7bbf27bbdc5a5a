#!/usr/bin/python3
"""Reads a written file back with independent readers and prints what they saw as JSON.

zip FILE   entries in order: name, date, mode, compression, extra and comment lengths, size
docx FILE  paragraphs (style, text) and table rows as python-docx reads them
xlsx FILE  the cells of the first sheet as openpyxl reads them, by coordinate
"""
import json
import sys
import zipfile


def eintraege(pfad):
    with zipfile.ZipFile(pfad) as z:
        return [{
            "name": i.filename,
            "datum": list(i.date_time),
            "modus": oct((i.external_attr >> 16) & 0o777),
            "kompression": i.compress_type,
            "extra": len(i.extra),
            "kommentar": len(i.comment),
            "groesse": i.file_size,
            "zip64": i.file_size >= 0xFFFFFFFF or i.header_offset >= 0xFFFFFFFF,
        } for i in z.infolist()]


def docx(pfad):
    import docx as python_docx
    from docx.oxml.ns import qn
    d = python_docx.Document(pfad)
    return {
        "absaetze": [[p.style.name, p.text] for p in d.paragraphs],
        # The written tables carry no grid, which python-docx's cell access needs: rows and
        # cells straight from the XML.
        "tabellen": [[["".join(x.text or "" for x in tc.iter(qn("w:t")))
                       for tc in tr.findall(qn("w:tc"))]
                      for tr in t._tbl.findall(qn("w:tr"))] for t in d.tables],
        "titelgroesse": d.styles["Title"].font.size.pt,
    }


def xlsx(pfad):
    import openpyxl
    wb = openpyxl.load_workbook(pfad)
    ws = wb.worksheets[0]
    zellen = {}
    for zeile in ws.iter_rows():
        for c in zeile:
            if c.value is not None:
                zellen[c.coordinate] = c.value
    return {"blatt": ws.title, "zellen": zellen}


art, pfad = sys.argv[1], sys.argv[2]
print(json.dumps({"zip": eintraege, "docx": docx, "xlsx": xlsx}[art](pfad), ensure_ascii=False))
