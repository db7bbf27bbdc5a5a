#!/usr/bin/python3
"""Writes a plugin archive for the tests with Python's zipfile.

paket_bauen.py ZIEL QUELLORDNER [--oben ORDNER] [--zusatz NAME=TEXT]...
               [--fuellung NAME=BYTES]... [--groesse NAME=BYTES]... [--crc NAME]...

Every file below QUELLORDNER goes in under its relative path (below ORDNER
with --oben). --zusatz adds an entry of that name as given (also "../x"), --fuellung one of
that many zero bytes.
--groesse makes the central directory and the local header declare another
unpacked size than the entry has; --crc spoils the entry's CRC-32.
"""
import struct
import sys
import zipfile
from pathlib import Path


def patchen(ziel, name, versatz_lokal, versatz_zentral, wert):
    daten = bytearray(Path(ziel).read_bytes())
    with zipfile.ZipFile(ziel) as z:
        info = z.getinfo(name)
    struct.pack_into("<I", daten, info.header_offset + versatz_lokal, wert)
    roh = name.encode()
    pos = 0
    while True:
        pos = daten.find(b"PK\x01\x02", pos)
        if pos < 0:
            break
        laenge = struct.unpack_from("<H", daten, pos + 28)[0]
        if bytes(daten[pos + 46 : pos + 46 + laenge]) == roh:
            struct.pack_into("<I", daten, pos + versatz_zentral, wert)
        pos += 4
    Path(ziel).write_bytes(bytes(daten))


def main(argv):
    ziel, quelle = argv[0], Path(argv[1])
    oben, zusatz, groessen, crcs = "", [], [], []
    i = 2
    while i < len(argv):
        schalter, wert = argv[i], argv[i + 1]
        if schalter == "--oben":
            oben = wert.rstrip("/") + "/"
        elif schalter == "--zusatz":
            zusatz.append(wert.split("=", 1))
        elif schalter == "--fuellung":
            n, g = wert.split("=", 1)
            zusatz.append((n, bytes(int(g))))
        elif schalter == "--groesse":
            n, g = wert.split("=", 1)
            groessen.append((n, int(g)))
        elif schalter == "--crc":
            crcs.append(wert)
        i += 2
    with zipfile.ZipFile(ziel, "w", zipfile.ZIP_DEFLATED) as z:
        for datei in sorted(p for p in quelle.rglob("*") if p.is_file()):
            z.write(datei, oben + datei.relative_to(quelle).as_posix())
        for name, text in zusatz:
            z.writestr(zipfile.ZipInfo(name), text)
    for name, groesse in groessen:
        patchen(ziel, name, 22, 24, groesse)
    for name in crcs:
        with zipfile.ZipFile(ziel) as z:
            crc = z.getinfo(name).CRC
        patchen(ziel, name, 14, 16, crc ^ 0xFFFFFFFF)


if __name__ == "__main__":
    main(sys.argv[1:])
