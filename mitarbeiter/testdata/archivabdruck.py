"""The fingerprint of a topic archive, computed independently from its byte layout.

Arguments: the database file, the conversation id, a file holding the check's JSON text.
Prints 64 lower-case hexadecimal digits.
"""
import hashlib
import json
import math
import sqlite3
import struct
import sys

db, gespraech, pruefung = sys.argv[1], int(sys.argv[2]), sys.argv[3]
BEREICH = ("(SELECT gespraech FROM gespraech_themen WHERE thema=(SELECT thema FROM "
           "gespraech_themen WHERE gespraech=?1))")
con = sqlite3.connect(f"file:{db}?mode=ro", uri=True)
con.text_factory = bytes


def zeilen(sql):
    return con.execute(sql.replace("$bereich", BEREICH), (gespraech,))


def laenge(n):
    return struct.pack("<Q", n)


def text(b):
    return b.decode("utf-8", "replace")


def kompakt(w):
    return json.dumps(w, separators=(",", ":"), ensure_ascii=False)


def getypt(tabelle, bedingung):
    """The rows in rowid order, each value with its storage class."""
    spalten = [r[1].decode() for r in con.execute(f"PRAGMA table_info({tabelle})")]
    typsql = ",".join(f"typeof({s})" for s in spalten)
    for zeile in zeilen(f"SELECT *,{typsql} FROM {tabelle} WHERE {bedingung} ORDER BY rowid"):
        n = len(spalten)
        yield [(x, t.decode()) for x, t in zip(zeile[:n], zeile[n:])]


dateien = hashlib.sha256()
for tabelle, bedingung in [
        ("agent_file_scopes", "conversation IN $bereich"),
        ("agent_file_plans", "conversation IN $bereich"),
        ("agent_file_plan_changes",
         "plan_id IN (SELECT id FROM agent_file_plans WHERE conversation IN $bereich)"),
        ("agent_file_versions", "conversation IN $bereich"),
        ("agent_file_payloads",
         "plan_id IN (SELECT id FROM agent_file_plans WHERE conversation IN $bereich)")]:
    dateien.update(tabelle.encode())
    for zeile in getypt(tabelle, bedingung):
        for x, typ in zeile:
            if x is None:
                dateien.update(b"\0")
            elif typ == "integer":
                dateien.update(b"\1" + struct.pack("<q", x))
            elif typ == "real":
                dateien.update(b"\2" + struct.pack("<d", x))
            else:
                dateien.update((b"\3" if typ == "text" else b"\4") + laenge(len(x)) + bytes(x))

gesamt = hashlib.sha256()
gesamt.update(open(pruefung, "rb").read())
gesamt.update(dateien.hexdigest().encode())
sitzungen = [[text(s), c, d, t] for s, c, d, t in zeilen(
    "SELECT session,conversation,document_id,created_at FROM agent_editor_sessions WHERE "
    "conversation IN $bereich ORDER BY session")]
gesamt.update(kompakt(sitzungen).encode())
gesamt.update(b"follow_up_conditions")
for rid, definition, letztes, geprueft in zeilen(
        "SELECT reminder_id,definition,last_result,checked_at FROM follow_up_conditions WHERE "
        "reminder_id IN (SELECT id FROM wiedervorlagen WHERE gespraech IN $bereich) ORDER BY "
        "reminder_id"):
    t = kompakt([rid, text(definition), None if letztes is None else text(letztes),
                 geprueft]).encode()
    gesamt.update(laenge(len(t)) + t)

ERINNERUNG = ("erinnerung IN (SELECT id FROM gedaechtnis_erinnerungen WHERE gespraech IN "
              "$bereich)")
for tabelle, bedingung in [
        ("arbeitsdokumente", "gespraech IN $bereich"),
        ("dokument_quellen",
         "dokument IN (SELECT id FROM arbeitsdokumente WHERE gespraech IN $bereich)"),
        ("mitarbeiter_ablaeufe", "gespraech IN $bereich"),
        ("mitarbeiter_schritte",
         "ablauf IN (SELECT id FROM mitarbeiter_ablaeufe WHERE gespraech IN $bereich)"),
        ("gedaechtnis_bezuege", "gespraech IN $bereich"),
        ("gedaechtnis_begruendungen",
         "version IN (SELECT v.id FROM gedaechtnis_versionen v JOIN gedaechtnis_erinnerungen e "
         "ON e.id=v.erinnerung WHERE e.gespraech IN $bereich)"),
        ("gedaechtnis_ordnung", ERINNERUNG),
        ("gedaechtnis_ordnung_verlauf", ERINNERUNG),
        ("wiedervorlagen", "gespraech IN $bereich"),
        ("wiedervorlagen_versionen",
         "id IN (SELECT id FROM wiedervorlagen WHERE gespraech IN $bereich)"),
        ("nachrichten", "gespraech IN $bereich"),
        ("arbeit", "gespraech IN $bereich"),
        ("aktionen", "gespraech IN $bereich"),
        ("wissen", "gespraech IN $bereich"),
        ("gedaechtnis_faeden", "gespraech IN $bereich"),
        ("gedaechtnis_erinnerungen", "gespraech IN $bereich"),
        ("gedaechtnis_abschnitte", "gespraech IN $bereich"),
        ("gedaechtnis_objekte", "gespraech IN $bereich"),
        ("gedaechtnis_pflege_protokoll", "gespraech IN $bereich"),
        ("gedaechtnis_versionen", ERINNERUNG),
        ("gedaechtnis_pflege", ERINNERUNG)]:
    gesamt.update(tabelle.encode())
    for zeile in getypt(tabelle, bedingung):
        for x, typ in zeile:
            if x is None:
                t = "null"
            elif typ == "integer":
                t = str(x)
            elif typ == "real":
                t = repr(x) if math.isfinite(x) else "null"
            elif typ == "text":
                t = kompakt(text(x))
            else:
                t = "[" + ",".join(str(b) for b in x) + "]"
            t = t.encode()
            gesamt.update(laenge(len(t)) + t)
print(gesamt.hexdigest())
