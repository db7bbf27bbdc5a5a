#!/usr/bin/python3
"""Writes the office fixtures of the document reader tests into this folder.

Run by hand when a fixture changes (`/usr/bin/python3 vorlagen_bauen.py`);
the small results are committed, the tests start no office program.
Word documents come from python-docx, workbooks from openpyxl (whose values
are the oracle in mappe.erwartet.json), the presentation and the packages
that exercise single rules are written part by part with zipfile.
"""

import base64
import datetime
import email.message
import email.policy
import json
import os
import zipfile

import docx
import openpyxl

HIER = os.path.dirname(os.path.abspath(__file__))
FEST = datetime.datetime(2024, 1, 1)


def pfad(name):
    return os.path.join(HIER, name)


def zip_schreiben(name, teile):
    with zipfile.ZipFile(pfad(name), "w", zipfile.ZIP_DEFLATED) as z:
        for teilname, inhalt in teile:
            info = zipfile.ZipInfo(teilname, date_time=FEST.timetuple()[:6])
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, inhalt)


def cp1252():
    # DEL is dropped as a control character; every other byte has its character.
    roh = bytes(range(0x20, 0x7F)) + bytes(range(0x80, 0x100)) + b"\n\t"
    with open(pfad("cp1252.bin"), "wb") as f:
        f.write(roh)
    with open(pfad("cp1252.utf8"), "wb") as f:
        f.write(roh.decode("cp1252", errors="replace").encode("utf-8"))


def brief():
    d = docx.Document()
    d.add_heading("Angebot", level=1)
    p = d.add_paragraph()
    p.add_run("Guten ").bold = True
    p.add_run("Tag").bold = True
    p.add_run(", wie ")
    p.add_run("besprochen").italic = True
    d.add_paragraph("")
    d.add_paragraph("Erster Punkt", style="List Paragraph")
    d.add_paragraph("Wer nichts wagt", style="Quote")
    t = d.add_table(rows=2, cols=2)
    t.cell(0, 0).text = "Menge"
    t.cell(0, 1).text = "Preis"
    t.cell(1, 0).text = "3"
    t.cell(1, 1).text = "   "
    d.core_properties.created = FEST
    d.core_properties.modified = FEST
    d.save(pfad("brief.docx"))


def mappe():
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Umsatz"
    ws["A1"] = 45000
    ws["A1"].number_format = "mm-dd-yy"  # numFmtId 14
    ws["A2"] = 45000.5
    ws["A2"].number_format = "m/d/yy h:mm"  # numFmtId 22
    ws["A3"] = True
    ws["A4"] = False
    ws["B1"] = "Köln"
    ws["B2"] = 1.5
    ws["C3"] = "=B2*2"
    wb.create_sheet("Leer")
    wb.properties.created = FEST
    wb.properties.modified = FEST
    wb.save(pfad("mappe.xlsx"))
    # The oracle: what openpyxl reads back, written as the viewer shows it.
    wb = openpyxl.load_workbook(pfad("mappe.xlsx"))
    erwartet = {}
    for zeile in wb["Umsatz"].iter_rows():
        for z in zeile:
            v = z.value
            if isinstance(v, datetime.datetime):
                text = v.strftime("%d.%m.%Y")
                if v.time() != datetime.time(0):
                    text += v.strftime(" %H:%M")
            elif isinstance(v, bool):
                text = "WAHR" if v else "FALSCH"
            elif v is None or (isinstance(v, str) and v.startswith("=")):
                continue  # a formula without a saved value shows nothing
            else:
                text = str(v)
            erwartet[z.coordinate] = text
    with open(pfad("mappe.erwartet.json"), "w", encoding="utf-8") as f:
        json.dump(erwartet, f, ensure_ascii=False, sort_keys=True, indent=1)
        f.write("\n")


NS_S = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" ' \
       'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"


def rels(*beziehungen):
    inhalt = "".join(
        f'<Relationship Id="{i}" Type="{REL}/{t}" Target="{z}"/>' for i, t, z in beziehungen)
    return ('<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns='
            '"http://schemas.openxmlformats.org/package/2006/relationships">'
            + inhalt + "</Relationships>")


def formeln():
    """Shared formulas, inline strings, a phonetic run, a macro part."""
    zip_schreiben("formeln.xlsm", [
        ("[Content_Types].xml", "<Types/>"),
        ("xl/workbook.xml", f'<workbook {NS_S}><sheets><sheet name="Rechnung" sheetId="1" '
                            'r:id="rId1"/></sheets></workbook>'),
        ("xl/_rels/workbook.xml.rels", rels(("rId1", "worksheet", "worksheets/sheet1.xml"))),
        ("xl/sharedStrings.xml", f'<sst {NS_S}><si><r><t>Ton</t></r><r><t>kyo</t></r>'
                                 '<rPh sb="0" eb="1"><t>トウ</t></rPh></si></sst>'),
        ("xl/worksheets/sheet1.xml",
         f'<worksheet {NS_S}><sheetData>'
         '<row r="1"><c r="A1"><v>1</v></c><c r="B1"><f t="shared" ref="B1:B3" si="0">A1*2</f>'
         '<v>2</v></c><c r="C1" t="s"><v>0</v></c></row>'
         '<row r="2"><c r="A2"><v>2</v></c><c r="B2"><f t="shared" si="0"/><v>4</v></c>'
         '<c r="C2" t="inlineStr"><is><t>inline</t></is></c></row>'
         '</sheetData></worksheet>'),
        ("xl/vbaProject.bin", b"\xd0\xcf\x11\xe0"),
    ])


NS_P = 'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" ' \
       'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" ' \
       'xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"'


def folie(*absaetze):
    ps = "".join(f"<a:p><a:r><a:t>{t}</a:t></a:r></a:p>" for t in absaetze)
    return (f"<p:sld {NS_P}><p:cSld><p:spTree><p:sp><p:txBody>{ps}</p:txBody></p:sp>"
            "</p:spTree></p:cSld></p:sld>")


def folien():
    """Two slides, the second with speaker notes (slide 1 "A"; slide 2 "B", notes "N")."""
    zip_schreiben("folien.pptx", [
        ("[Content_Types].xml", "<Types/>"),
        ("ppt/presentation.xml", f"<p:presentation {NS_P}><p:sldIdLst>"
                                 '<p:sldId id="256" r:id="rId2"/><p:sldId id="257" r:id="rId3"/>'
                                 "</p:sldIdLst></p:presentation>"),
        ("ppt/_rels/presentation.xml.rels",
         rels(("rId2", "slide", "slides/slide1.xml"), ("rId3", "slide", "slides/slide2.xml"))),
        ("ppt/slides/slide1.xml", folie("A")),
        ("ppt/slides/slide2.xml", folie("B")),
        ("ppt/slides/_rels/slide2.xml.rels",
         rels(("rId1", "notesSlide", "../notesSlides/notesSlide1.xml"))),
        ("ppt/notesSlides/notesSlide1.xml",
         f"<p:notes {NS_P}><p:cSld><p:spTree><p:sp><p:txBody><a:p><a:r><a:t>N</a:t></a:r></a:p>"
         "</p:txBody></p:sp></p:spTree></p:cSld></p:notes>"),
    ])


def feindlich():
    """Small packages that each break one rule."""
    koerper = '<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>{}</w:body></w:document>'
    zip_schreiben("doctype.docx", [
        ("word/document.xml", '<?xml version="1.0"?><!DOCTYPE d [<!ENTITY x SYSTEM '
                              '"file:///etc/passwd">]>' + koerper.format("<w:p><w:r><w:t>&x;</w:t></w:r></w:p>")),
    ])
    zip_schreiben("tief.docx", [
        ("word/document.xml", koerper.format("<w:p>" * 99 + "</w:p>" * 99)),
    ])
    zip_schreiben("ausbruch.xlsx", [
        ("xl/workbook.xml", f'<workbook {NS_S}><sheets><sheet name="a" r:id="r1"/></sheets></workbook>'),
        ("xl/_rels/workbook.xml.rels", rels(("r1", "worksheet", "../../x.xml"))),
        ("xl/worksheets/sheet1.xml", f"<worksheet {NS_S}/>"),
    ])


def post():
    """A mail with one attachment of each kind the viewer reads."""
    m = email.message.EmailMessage(policy=email.policy.SMTP)
    m["From"] = "Erika Muster <erika@example.org>"
    m["To"] = "kel@example.org"
    m["Subject"] = "Unterlagen"
    m["Date"] = "Fri, 15 Mar 2024 10:00:00 +0100"
    m.set_content("Anbei die Unterlagen.\n")
    innen = email.message.EmailMessage(policy=email.policy.SMTP)
    innen["From"] = "a@example.org"
    innen["To"] = "b@example.org, Bernd <c@example.org>"
    innen["Subject"] = "Weitergeleitet"
    innen.set_content("Innen.\n")
    for name, art in (("brief.docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"),
                      ("mappe.xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"),
                      ("folien.pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation")):
        with open(pfad(name), "rb") as f:
            haupt, neben = art.split("/")
            m.add_attachment(f.read(), maintype=haupt, subtype=neben, filename=name)
    m.add_attachment(innen.as_bytes(), maintype="application", subtype="octet-stream",
                     filename="weiter.eml")
    png = base64.b64decode("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGNgYGD4DwABBAEAwS2OUAAAAABJRU5ErkJggg==")
    m.add_attachment(png, maintype="image", subtype="png", filename="bild.png")
    m.add_attachment(b"%PDF-1.4\n%%EOF\n", maintype="application", subtype="pdf",
                     filename="rechnung.pdf")
    with open(pfad("post.eml"), "wb") as f:
        f.write(m.as_bytes())


if __name__ == "__main__":
    cp1252()
    brief()
    mappe()
    formeln()
    folien()
    feindlich()
    post()
