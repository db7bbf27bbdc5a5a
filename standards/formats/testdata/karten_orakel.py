#!/usr/bin/python3
# How python3-vobject reads each vCard file of a folder: the other program the card corpus test
# compares Kelvo with. Argument: the folder. Prints one JSON object per file and line:
# {"datei", "fn", "emails", "tels", "org", "fehler"} (org as its list of parts, fehler the
# message where vobject cannot read the card).
import json
import os
import sys

import vobject


def werte(karte, name):
    return [str(e.value) for e in karte.contents.get(name, []) if str(e.value) != ""]


def main():
    ordner = sys.argv[1]
    for datei in sorted(os.listdir(ordner)):
        with open(os.path.join(ordner, datei), encoding="utf-8", errors="replace") as f:
            text = f.read()
        aus = {"datei": datei, "fn": None, "emails": [], "tels": [], "org": None, "fehler": None}
        try:
            karte = vobject.readOne(text)
            fn = karte.contents.get("fn")
            aus["fn"] = str(fn[0].value) if fn else ""
            aus["emails"] = werte(karte, "email")
            aus["tels"] = werte(karte, "tel")
            org = karte.contents.get("org")
            if org:
                wert = org[0].value
                aus["org"] = [str(t) for t in (wert if isinstance(wert, list) else [wert])]
        except Exception as e:
            aus["fehler"] = str(e) or type(e).__name__
        print(json.dumps(aus, ensure_ascii=False))


main()
