#!/usr/bin/python3
# Writes the edge fonts beside this script and erwartet.json, fontTools' own
# reading of every field the font reader takes, so the tests need no Python.
# Needs python3-fonttools; run again only when a font here changes.
import json
import math
import pathlib
import struct

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTCollection, TTFont
from fontTools.ttLib.tables.DefaultTable import DefaultTable
from fontTools.ttLib.tables.O_S_2f_2 import Panose

HIER = pathlib.Path(__file__).resolve().parent


def rechteck(pen):
    pen.moveTo((50, 0))
    pen.lineTo((50, 700))
    pen.lineTo((550, 700))
    pen.lineTo((550, 0))
    pen.closePath()


def schrift(namen, os2, upm=1000, cff=False, post_kursiv=0, fest=0, cmap_kodierung=1):
    fb = FontBuilder(upm, isTTF=not cff)
    fb.setupGlyphOrder([".notdef", "A"])
    fb.setupCharacterMap({0x41: "A"})
    if cff:
        zeichen = {}
        for g in (".notdef", "A"):
            pen = T2CharStringPen(600, None)
            rechteck(pen)
            zeichen[g] = pen.getCharString()
        fb.setupCFF("RandCFF", {"FullName": "Rand CFF"}, zeichen, {})
    else:
        glyphen = {}
        for g in (".notdef", "A"):
            pen = TTGlyphPen(None)
            rechteck(pen)
            glyphen[g] = pen.glyph()
        fb.setupGlyf(glyphen)
    fb.setupHorizontalMetrics({".notdef": (600, 50), "A": (600, 50)})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({}, windows=True, mac=False)
    for kennung, plattform, kodierung, sprache, text in namen:
        fb.font["name"].setName(text, kennung, plattform, kodierung, sprache)
    werte = dict(version=4, usWeightClass=400, usWidthClass=5, fsType=0, fsSelection=0x40)
    werte.update(os2)
    fb.setupOS2(**werte)
    fb.setupPost(italicAngle=post_kursiv, isFixedPitch=fest)
    if cmap_kodierung != 1:
        for t in fb.font["cmap"].tables:
            if t.platformID == 3:
                t.platEncID = cmap_kodierung
    return fb.font


def panose(*ziffern):
    p = Panose()
    for name, wert in zip(("bFamilyType", "bSerifStyle", "bWeight", "bProportion", "bContrast",
                           "bStrokeVariation", "bArmStyle", "bLetterForm", "bMidline", "bXHeight"),
                          ziffern):
        setattr(p, name, wert)
    return p


VOLL = dict(xAvgCharWidth=531, sFamilyClass=0x0805, panose=panose(2, 11, 6, 3, 4, 5, 2, 4, 2, 4),
            ulUnicodeRange1=0x800002FF, ulUnicodeRange2=0x1000205B, ulUnicodeRange3=0x28,
            ulUnicodeRange4=0x7, sTypoAscender=760, sTypoDescender=-240, sTypoLineGap=200,
            ulCodePageRange1=0x2000019F, ulCodePageRange2=0xDFD70000, sxHeight=519,
            sCapHeight=729)

EN, DE, JA = 0x409, 0x407, 0x411


def os2_kuerzen(font, laenge):
    daten = font["OS/2"].compile(font)[:laenge]
    roh = DefaultTable("OS/2")
    roh.data = daten
    font["OS/2"] = roh


def schriften():
    # Version 1 (86 bytes), the WWS bit set: family from name ID 1, ID 21 ignored.
    f = schrift([(1, 3, 1, EN, "Rand Eins"), (21, 3, 1, EN, "Rand Eins WWS"),
                 (2, 3, 1, EN, "Regular")],
                dict(VOLL, version=1, fsSelection=0x140, usWeightClass=300))
    yield "os2_v1.ttf", f
    # Version 3 (96 bytes) without the WWS bit: family from ID 21, the other name from ID 1.
    f = schrift([(1, 3, 1, EN, "Drei Alt"), (21, 3, 1, EN, "Rand Drei"),
                 (2, 3, 1, EN, "Bold")],
                dict(VOLL, version=3, fsSelection=0x20, usWeightClass=700, usWidthClass=3,
                     fsType=8), fest=1)
    yield "os2_v3.ttf", f
    # Version 4, oblique bit, 2,048 units: scaled values; German, English and Japanese names.
    f = schrift([(1, 3, 1, DE, "Randschrift"), (1, 3, 1, EN, "Edge Font"),
                 (1, 3, 1, JA, "縁の書体"), (2, 3, 1, EN, "Oblique")],
                dict(VOLL, version=4, fsSelection=0x200, xAvgCharWidth=1100, sTypoAscender=1638,
                     sTypoDescender=-410, sTypoLineGap=-3, sxHeight=1062, sCapHeight=1493),
                upm=2048)
    yield "os2_v4.ttf", f
    # An OS/2 table of 40 bytes: no panose, ranges or selection; italic only from post.
    f = schrift([(1, 3, 1, EN, "Rand Vierzig"), (21, 3, 1, EN, "Rand Vierzig WWS")],
                dict(VOLL, version=4, fsSelection=0x121), post_kursiv=-12)
    os2_kuerzen(f, 40)
    yield "os2_40.ttf", f
    # A Windows cmap in ShiftJIS: its code page bit joins the table's.
    f = schrift([(1, 3, 1, EN, "Rand Japan")], dict(VOLL, ulCodePageRange1=0x1),
                cmap_kodierung=2)
    yield "shiftjis.ttf", f
    # A CFF face: format 2.
    f = schrift([(1, 3, 1, EN, "Rand CFF")], dict(VOLL, fsSelection=0x21), cff=True)
    yield "cff.otf", f


def sammlung():
    teile = [schrift([(1, 3, 1, EN, f"Rand Sammlung {i}")], dict(VOLL, usWeightClass=100 * (i + 1)))
             for i in range(3)]
    for i, t in enumerate(teile):
        t.save(HIER / f".teil{i}.ttf")
    c = TTCollection()
    c.fonts = [TTFont(HIER / f".teil{i}.ttf") for i in range(3)]
    c.save(HIER / "drei.ttc")
    for i in range(3):
        (HIER / f".teil{i}.ttf").unlink()
    # The second face's offset points past the end of the file: that face alone is unreadable.
    daten = bytearray((HIER / "drei.ttc").read_bytes())
    struct.pack_into(">I", daten, 16, len(daten) + 4096)
    (HIER / "drei.ttc").write_bytes(bytes(daten))


def u16(b, o):
    return struct.unpack_from(">H", b, o)[0]


def s16(b, o):
    return struct.unpack_from(">h", b, o)[0]


def u32(b, o):
    return struct.unpack_from(">I", b, o)[0]


def skaliert(wert, einheiten):
    return int(math.trunc(max(-32768.0, min(32767.0, wert * (1000.0 / einheiten)))))


def os2_lesen(font):
    # A whole table as fontTools decodes it; a cut one field by field, as far as it reaches.
    roh = font.reader["OS/2"]
    n = len(roh)
    try:
        t = font["OS/2"]
    except struct.error:
        t = None
    if t is not None:
        return n, dict(version=t.version, mittel=t.xAvgCharWidth, gewicht=t.usWeightClass,
                       breite=t.usWidthClass, einbettung=t.fsType, klasse=t.sFamilyClass,
                       panose=[getattr(t.panose, a) for a in (
                           "bFamilyType", "bSerifStyle", "bWeight", "bProportion", "bContrast",
                           "bStrokeVariation", "bArmStyle", "bLetterForm", "bMidline",
                           "bXHeight")],
                       unicode=[t.ulUnicodeRange1, t.ulUnicodeRange2, t.ulUnicodeRange3,
                                t.ulUnicodeRange4],
                       auswahl=t.fsSelection, ober=t.sTypoAscender, unter=t.sTypoDescender,
                       abstand=t.sTypoLineGap,
                       codepages=[getattr(t, "ulCodePageRange1", 0),
                                  getattr(t, "ulCodePageRange2", 0)],
                       x=getattr(t, "sxHeight", 0), versal=getattr(t, "sCapHeight", 0))
    w = dict(version=0, mittel=0, gewicht=0, breite=0, einbettung=0, klasse=0, panose=[0] * 10,
             unicode=[0] * 4, auswahl=0, ober=0, unter=0, abstand=0, codepages=[0, 0], x=0,
             versal=0)
    felder = [("version", 0, u16), ("mittel", 2, s16), ("gewicht", 4, u16), ("breite", 6, u16),
              ("einbettung", 8, u16), ("klasse", 30, s16), ("auswahl", 62, u16),
              ("ober", 68, s16), ("unter", 70, s16), ("abstand", 72, s16)]
    for name, o, lesen in felder:
        if n >= o + 2:
            w[name] = lesen(roh, o)
    if n >= 42:
        w["panose"] = list(roh[32:42])
    return n, w


def name_waehlen(tabelle, kennung):
    windows = unicode = None
    for r in tabelle.names:
        if r.nameID != kennung or not r.string:
            continue
        if r.platformID == 3 and r.platEncID in (0, 1):
            if windows is None or (r.langID & 0x3FF) == 9:
                windows = r.toUnicode()
        elif r.platformID == 0:
            unicode = r.toUnicode()
    wahl = windows if windows is not None else unicode
    return wahl or None


def schnitt(font, index):
    einheiten = font["head"].unitsPerEm
    n, o = os2_lesen(font)
    namen = font["name"]
    if n >= 64 and o["auswahl"] & (1 << 8):
        familie = name_waehlen(namen, 1)
    else:
        familie = name_waehlen(namen, 21) or name_waehlen(namen, 1)
    andere = []
    for r in namen.names:
        if r.nameID != 1 or r.platformID not in (0, 3):
            continue
        text = r.toUnicode()
        if text and familie not in text and text not in familie:
            andere = [text]
            break
    post = font["post"]
    kodierungsbits = {0: 1 << 31, 2: 1 << 17, 3: 1 << 18, 4: 1 << 20, 5: 1 << 19, 6: 1 << 21}
    cmapbits = 0
    for t in font["cmap"].tables:
        if t.platformID == 3:
            cmapbits |= kodierungsbits.get(t.platEncID, 0)
    return dict(
        familie=familie, andere_namen=andere, schnittnummer=index,
        kursiv=bool(o["auswahl"] & 1 or post.italicAngle != 0 or
                    (o["version"] >= 4 and o["auswahl"] & (1 << 9))),
        fett=bool(o["auswahl"] & (1 << 5)), festbreite=bool(post.isFixedPitch),
        panose=o["panose"], unicode_bereiche=o["unicode"],
        codepage_bereiche=[o["codepages"][0] | cmapbits, o["codepages"][1]],
        gewicht=o["gewicht"], breite=o["breite"], familienklasse=o["klasse"],
        format=2 if "CFF " in font else 1,
        mittlere_breite=skaliert(o["mittel"], einheiten),
        oberlaenge=skaliert(o["ober"], einheiten), unterlaenge=skaliert(o["unter"], einheiten),
        zeilenabstand=skaliert(o["abstand"], einheiten), x_hoehe=skaliert(o["x"], einheiten),
        versalhoehe=skaliert(o["versal"], einheiten), einbettung=o["einbettung"])


def main():
    erwartet = {}
    for name, font in schriften():
        font.save(HIER / name)
        erwartet[name] = [schnitt(TTFont(HIER / name), 0)]
    sammlung()
    erwartet["drei.ttc"] = [schnitt(TTFont(HIER / "drei.ttc", fontNumber=i), i) for i in (0, 2)]
    (HIER / "kurz.ttc").write_bytes(b"ttcf\x00\x01\x00\x00\x00\x00\x00")
    erwartet["kurz.ttc"] = "keine lesbare Schrift darin"
    (HIER / "erwartet.json").write_text(
        json.dumps(erwartet, ensure_ascii=False, indent=1, sort_keys=True) + "\n", "utf-8")


main()
