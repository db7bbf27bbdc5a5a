#!/usr/bin/python3
"""A server behind the test's nginx for what a static file cannot do.

gegenstelle.py PORT ORDNER

/abbruch    declares 100,000 bytes, sends 10 and closes the connection
/haenger    declares 100,000 bytes, sends 10 and then falls silent
/auskunft/N a supply answer of exactly N bytes, chunked (no declared length)
*.minisig   the file gut.zip.minisig of ORDNER
"""
import json
import socketserver
import sys
import time
from pathlib import Path

ORDNER = Path(sys.argv[2])


def auskunft(n):
    kopf = {"kennung": "testplugin", "fassung": "2.0.0", "paket": "https://x.test/p.zip", "hinweise": ""}
    leer = len(json.dumps(kopf, separators=(",", ":")).encode())
    kopf["hinweise"] = "a" * (n - leer)
    return json.dumps(kopf, separators=(",", ":")).encode()


class Bearbeiter(socketserver.StreamRequestHandler):
    def handle(self):
        zeile = self.rfile.readline().decode("latin-1")
        while self.rfile.readline() not in (b"\r\n", b"\n", b""):
            pass
        pfad = zeile.split(" ")[1] if " " in zeile else "/"
        if pfad.endswith(".minisig"):
            daten = (ORDNER / "gut.zip.minisig").read_bytes()
            self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\nConnection: close\r\n\r\n" % len(daten) + daten)
        elif pfad in ("/abbruch", "/haenger"):
            self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nConnection: close\r\n\r\n0123456789")
            self.wfile.flush()
            if pfad == "/haenger":
                time.sleep(3600)
        elif pfad.startswith("/auskunft/"):
            daten = auskunft(int(pfad.rsplit("/", 1)[1]))
            self.wfile.write(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n")
            for i in range(0, len(daten), 4096):
                stueck = daten[i : i + 4096]
                self.wfile.write(b"%x\r\n" % len(stueck) + stueck + b"\r\n")
            self.wfile.write(b"0\r\n\r\n")
        else:
            self.wfile.write(b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


Server(("127.0.0.1", int(sys.argv[1])), Bearbeiter).serve_forever()
