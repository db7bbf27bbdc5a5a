#!/usr/bin/env python3
"""Adds the SHA-256 of each canonical form to link_tabelle.json (run after the .mjs)."""
import hashlib
import json
import pathlib

datei = pathlib.Path(__file__).with_name("link_tabelle.json")
zeilen = json.loads(datei.read_text(encoding="utf-8"))
for z in zeilen:
    if "form" in z:
        z["sha256"] = hashlib.sha256(z["form"].encode("utf-8")).hexdigest().upper()
datei.write_text("[\n" + ",\n".join(json.dumps(z, ensure_ascii=False) for z in zeilen) + "\n]\n",
                 encoding="utf-8")
