#!/usr/bin/python3
# Compares how Kelvo read each mail of a corpus with how Python's email package (policy.default)
# reads it. Arguments: the corpus folder and a file of one JSON object per line as Kelvo read the
# mails: {"datei", "betreff", "von", "text", "html", "anhaenge": [{"name", "typ", "groesse"}]}.
# Prints one line per mail: the file name, "gleich" or "abweichend", and the reasons, separated
# by tabs; "strukturfehler" where Python itself reports the MIME structure as broken. Every leaf part Python finds must be accounted for: its text in Kelvo's body, an
# image in the HTML, or one of Kelvo's attachments with Python's name and decoded size.
import base64
import email
import email.policy
import json
import re
import sys


def normal(text):
    return re.sub(r"\s+", " ", text.replace("\r\n", "\n")).strip()


def blaetter(teil):
    if teil.get_content_maintype() == "message" and "status" not in teil.get_content_subtype():
        return [teil]
    if teil.is_multipart():
        aus = []
        for t in teil.iter_parts():
            aus.extend(blaetter(t))
        return aus
    return [teil]


def text_von(teil):
    try:
        inhalt = teil.get_content()
        if isinstance(inhalt, bytes):
            inhalt = inhalt.decode("utf-8", "replace")
        return inhalt if isinstance(inhalt, str) else str(inhalt)
    except Exception:
        roh = teil.get_payload(decode=True) or b""
        return roh.decode("utf-8", "replace")


def bytes_von(teil):
    if teil.get_content_maintype() == "message":
        return None
    return teil.get_payload(decode=True) or b""


def name_von(teil):
    name = teil.get_filename()
    if name:
        return name
    if teil.get_content_type() in ("message/rfc822", "message/global"):
        innen = teil.get_payload(0) if teil.is_multipart() else None
        betreff = str(innen["subject"] or "") if innen is not None else ""
        betreff = re.sub(r"[/\\\x00-\x1f\x7f]", " ", betreff).strip()
        return (betreff or "Anhang") + ".eml"
    return "Anhang"


STRUKTURFEHLER = ("StartBoundaryNotFoundDefect", "CloseBoundaryNotFoundDefect",
                  "MultipartInvariantViolationDefect", "BoundaryError")


def vergleichen(roh, k):
    gruende = []
    m = email.message_from_bytes(roh, policy=email.policy.default)
    # Where Python itself finds the structure broken, its reading is no yardstick.
    for teil in m.walk():
        for d in teil.defects:
            if type(d).__name__ in STRUKTURFEHLER:
                # Kelvo must still show something of it.
                return None if normal(k["text"] or "") or k["anhaenge"] else ["leer"]
    betreff = str(m["subject"] or "")
    if normal(betreff) != normal(k["betreff"]):
        gruende.append("Betreff %r statt %r" % (k["betreff"], betreff))
    try:
        von = m["from"].addresses[0].addr_spec if m["from"] and m["from"].addresses else ""
    except Exception:
        von = None
    if von is not None and von != k["von"] and not (von == "<>" and k["von"] == ""):
        gruende.append("Absender %r statt %r" % (k["von"], von))
    text = normal(k["text"] or "")
    html = k["html"] or ""
    anhaenge = list(k["anhaenge"])
    genutzt = 0
    for teil in blaetter(m):
        typ = teil.get_content_type()
        istext = teil.get_content_maintype() == "text" or typ.startswith("message/")
        t = normal(text_von(teil)) if istext else ""
        benannt = anhaenge[genutzt:] and teil.get_filename()
        if benannt and anhaenge[genutzt]["name"] == teil.get_filename():
            istext = False
        if istext and typ == "text/html":
            if not t or (html and (normal(html).find(t[:60]) >= 0 or text)):
                continue
        elif istext and (not t or t[:200] in text):
            continue
        if anhaenge[genutzt:] and anhaenge[genutzt]["name"] == name_von(teil):
            a = anhaenge[genutzt]
            b = bytes_von(teil)
            if b is not None and len(b) != a["groesse"]:
                gruende.append("%s: %d statt %d Bytes" % (a["name"], a["groesse"], len(b)))
            genutzt += 1
            continue
        if istext:
            gruende.append("Textteil %s fehlt: %r" % (typ, t[:60]))
            continue
        if teil.get_content_maintype() == "image" and teil["content-id"]:
            b64 = base64.b64encode(bytes_von(teil)).decode()[:40]
            if b64 and b64 in html:
                continue
        gruende.append("Teil %s (%s) fehlt" % (typ, name_von(teil)))
    if genutzt != len(anhaenge):
        gruende.append("Anhaenge zu viel: %s" % [a["name"] for a in anhaenge[genutzt:]])
    return gruende


def main():
    ordner = sys.argv[1]
    with open(sys.argv[2], encoding="utf-8") as f:
        for zeile in f:
            k = json.loads(zeile)
            with open(ordner + "/" + k["datei"], "rb") as d:
                roh = d.read()
            try:
                gruende = vergleichen(roh, k)
            except Exception as e:  # Python itself cannot read it
                gruende = ["Python: %s" % e]
            if gruende is None:
                print("\t".join([k["datei"], "strukturfehler"]))
            else:
                print("\t".join([k["datei"], "abweichend" if gruende else "gleich"] + gruende))


main()
