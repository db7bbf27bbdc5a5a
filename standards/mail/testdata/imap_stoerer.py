#!/usr/bin/python3
"""A scripted IMAP server for faults Dovecot will not produce. Usage:

  imap_stoerer.py <cert> <key> <mode> <port-file>

It listens on 127.0.0.1 with implicit TLS (plain for the STARTTLS modes)
and writes its port to <port-file>. Modes:
  kein_gruss       never greets
  muell            answers LOGIN with a line that is no IMAP
  literal_abbruch  drops the connection inside a BODY[] literal
  zu_gross         reports RFC822.SIZE 52428801
  luegt_groesse    reports RFC822.SIZE 40, then sends a BODY[] literal of 52428801
  daten_nach_starttls  sends a line right behind the STARTTLS OK (plain)
  kein_starttls    refuses STARTTLS (plain)
  idle_stumm       never answers IDLE
  idle_nein        answers IDLE with NO
  done_stumm       never answers DONE
  endlos_ok        answers every command after LOGIN with endless "* OK"
  riesenzeile      answers CAPABILITY with a 2 MiB line
  riesenliteral    answers CAPABILITY with a 2 MiB literal
  tief             answers LIST with a FETCH nested 1,000,000 deep
  viele_literale   answers CAPABILITY with 1,500 literals of 1 MiB in one response
  flut             answers CAPABILITY with 100,000 EXPUNGE lines
  umbruch_ordner   lists INBOX, holding one message, and a folder named "a<CR>b"
  seltsame_ordner  lists INBOX and "Doppelt" twice, three names that are not
                   modified UTF-7, and answers UID SEARCH with "* SEARCH " (no hits)
  copyuid_riesig   answers UID MOVE with a COPYUID of 360 KB naming 4,000,000,000 UIDs
  reihe_umgestellt holds UIDs 1 and 3 (2 is gone), answers their bodies as 3
                   before 1 with a FETCH without UID between them
  reihe_erst_flags holds UIDs 1..3; the first answer for UID 2 carries only
                   its flags, the bodies follow
  reihe_lang       holds UIDs 1..300, UID 200 above the fetch limit; a body
                   request naming UID 200 is answered with BAD
  riesenordner_<n> holds UIDs 1..n, every other one \Seen, in each folder;
                   lists INBOX alone
  riesenordner_<n>_<k> the same, each message with <k> keywords besides
                   (ten different sets of them in turn)
"""
import asyncio
import os
import ssl
import sys

zert, schluessel, modus, port_datei = sys.argv[1:5]
klar = modus in ("daten_nach_starttls", "kein_starttls")
NACHRICHT = ("From: Absender <absender@kelvo.test>\r\nTo: empfaenger@kelvo.test\r\nSubject: Trotz allem da\r\n"
             "Message-ID: <trotz@kelvo.test>\r\nDate: Fri, 01 Mar 2024 10:00:00 +0000\r\n\r\nHallo.\r\n")


def koerper(uid, text=NACHRICHT):
    """A body's FETCH answer line for UID `uid`, its sequence number the same."""
    return ('* %d FETCH (UID %d FLAGS () INTERNALDATE "01-Mar-2024 10:00:00 +0000" BODY[] {%d}\r\n%s)\r\n'
            % (uid, uid, len(text), text))


def riesenpost(uid):
    """The message of UID `uid` in a large folder: its own subject and Message-ID."""
    return ("From: Absender <absender@kelvo.test>\r\nTo: empfaenger@kelvo.test\r\nSubject: Nr %d\r\n"
            "Message-ID: <nr%d@kelvo.test>\r\nDate: Fri, 01 Mar 2024 10:00:00 +0000\r\n\r\nHallo.\r\n" % (uid, uid))


def kontext():
    k = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    k.load_cert_chain(zert, schluessel)
    return k


async def sitzung(leser, schreiber):
    if modus == "kein_gruss":
        await asyncio.sleep(3600)
        return
    schreiber.write(b"* OK [CAPABILITY IMAP4rev1 IDLE UIDPLUS MOVE] bereit\r\n")
    await schreiber.drain()
    idle_tag = None
    while True:
        zeile = await leser.readline()
        if not zeile:
            return
        if zeile.strip().upper() == b"DONE":
            if modus == "done_stumm":
                await asyncio.sleep(3600)
                return
            schreiber.write((idle_tag + " OK fertig\r\n").encode())
            await schreiber.drain()
            continue
        teile = zeile.decode(errors="replace").strip().split(" ")
        tag, befehl = teile[0], " ".join(teile[1:3]).upper()
        wort = teile[1].upper() if len(teile) > 1 else ""
        antwort = None
        if wort == "STARTTLS":
            if modus == "kein_starttls":
                antwort = tag + " NO kein TLS hier\r\n"
            else:
                schreiber.write((tag + " OK los\r\n* OK zu frueh\r\n").encode())
                await schreiber.drain()
                await asyncio.sleep(3600)
                return
        elif wort == "LOGIN":
            antwort = "Das ist kein IMAP\r\n" if modus == "muell" else tag + " OK [CAPABILITY IMAP4rev1 IDLE UIDPLUS MOVE] drin\r\n"
        elif modus == "endlos_ok":
            while True:
                schreiber.write(b"* OK noch da\r\n" * 100)
                await schreiber.drain()
                await asyncio.sleep(0.01)
        elif wort == "CAPABILITY":
            if modus == "riesenzeile":
                antwort = "* CAPABILITY " + "X" * (2 * 1024 * 1024) + "\r\n" + tag + " OK\r\n"
            elif modus == "viele_literale":
                schreiber.write(b"* CAPABILITY X {1048576}\r\n")
                for _ in range(1500):
                    schreiber.write(b"X" * 1048576 + b" X {1048576}\r\n")
                    await schreiber.drain()
                antwort = "X" * 1048576 + "\r\n" + tag + " OK\r\n"
            elif modus == "flut":
                for n in range(100000, 0, -1000):
                    schreiber.write("".join("* %d EXPUNGE\r\n" % k for k in range(n, n - 1000, -1)).encode())
                    await schreiber.drain()
                antwort = tag + " OK\r\n"
            elif modus == "riesenliteral":
                antwort = "* CAPABILITY {2097152}\r\n" + "X" * 2097152 + "\r\n" + tag + " OK\r\n"
            else:
                antwort = "* CAPABILITY IMAP4rev1 IDLE UIDPLUS MOVE\r\n" + tag + " OK\r\n"
        elif wort == "LIST" and modus == "tief":
            tiefe = 1000000
            antwort = ("* 1 FETCH (FLAGS () X " + "(" * tiefe + "NIL" + ")" * tiefe + ")\r\n"
                       + tag + " OK\r\n")
        elif wort == "LIST" and modus == "umbruch_ordner":
            antwort = ('* LIST () "/" INBOX\r\n* LIST () "/" {3}\r\na\rb\r\n' + tag + " OK\r\n")
        elif wort == "LIST" and modus.startswith("riesenordner_"):
            antwort = '* LIST (\\HasNoChildren) "/" INBOX\r\n' + tag + " OK\r\n"
        elif wort == "STATUS" and modus.startswith("riesenordner_"):
            n = int(modus.split("_")[1])
            antwort = "* STATUS INBOX (MESSAGES %d UNSEEN %d)\r\n%s OK\r\n" % (n, n // 2, tag)
        elif wort == "LIST" and modus == "seltsame_ordner":
            namen = ["INBOX", "Doppelt", "Kaputt&Jjo", "INBOX", "Kaputt&AAB-", "Kaputt&2D3-", "Doppelt"]
            antwort = "".join('* LIST (\\HasNoChildren) "/" "%s"\r\n' % n for n in namen) + tag + " OK\r\n"
        elif modus == "seltsame_ordner" and befehl == "UID SEARCH":
            antwort = "* SEARCH \r\n" + tag + " OK\r\n"
        elif modus == "copyuid_riesig" and befehl == "UID MOVE":
            menge = ",".join(["1:100000"] * 40000)
            antwort = tag + " OK [COPYUID 11 %s %s] verschoben\r\n" % (menge, menge)
        elif modus.startswith("riesenordner_") and befehl == "UID SEARCH":
            n = int(modus.split("_")[1])
            schreiber.write(b"* SEARCH")
            for ab in range(1, n + 1, 100000):
                schreiber.write(("".join(" %d" % k for k in range(ab, min(n, ab + 99999) + 1))).encode())
                await schreiber.drain()
            antwort = "\r\n" + tag + " OK\r\n"
        elif modus.startswith("riesenordner_") and befehl == "UID FETCH":
            n = int(modus.split("_")[1])
            schlagworte = int(modus.split("_")[2]) if modus.count("_") > 1 else 0
            teile_menge = teile[3].split(",")
            zeilen = []
            for t in teile_menge:
                a, _, b = t.partition(":")
                # "*" is the highest UID; "n:*" above it names that one.
                a, b = int(a), n if b == "*" else int(b or a)
                for k in range(min(a, b), min(max(a, b), n) + 1):
                    flags = ["\\Seen"] if k % 2 else []
                    flags += ["$Schlagwort%03d" % (k % 10 + j) for j in range(schlagworte)]
                    if "RFC822.SIZE" in zeile.decode():
                        zeilen.append("* %d FETCH (UID %d RFC822.SIZE %d)\r\n" % (k, k, len(riesenpost(k))))
                    elif "BODY" in zeile.decode():
                        text = riesenpost(k)
                        zeilen.append('* %d FETCH (UID %d FLAGS (%s) INTERNALDATE "01-Mar-2024 10:00:00 +0000" '
                                      'BODY[] {%d}\r\n%s)\r\n' % (k, k, " ".join(flags), len(text), text))
                    else:
                        zeilen.append("* %d FETCH (UID %d FLAGS (%s))\r\n" % (k, k, " ".join(flags)))
                    if len(zeilen) >= 1000:
                        schreiber.write("".join(zeilen).encode())
                        await schreiber.drain()
                        zeilen = []
            antwort = "".join(zeilen) + tag + " OK\r\n"
        elif modus == "reihe_lang" and befehl == "UID FETCH":
            uids = []
            for t in teile[3].split(","):
                a, _, b = t.partition(":")
                uids += range(int(a), int(b or a) + 1)
            if "RFC822.SIZE" in zeile.decode():
                antwort = "".join("* %d FETCH (UID %d RFC822.SIZE %d)\r\n" % (u, u, 52428801 if u == 200 else 200)
                                  for u in uids if u <= 300)
                antwort += tag + " OK\r\n"
            elif 200 in uids:
                antwort = tag + " BAD nicht diese\r\n"
            else:
                antwort = ""
                for u in uids:
                    antwort += koerper(u, NACHRICHT.replace("Trotz allem da", "Nummer %d" % u))
                antwort += tag + " OK\r\n"
        elif modus.startswith("reihe_") and befehl == "UID FETCH":
            da = [3, 1] if modus == "reihe_umgestellt" else [1, 2, 3]
            if "RFC822.SIZE" in zeile.decode():
                antwort = "".join("* %d FETCH (UID %d RFC822.SIZE 200)\r\n" % (u, u) for u in da)
            else:
                antwort = "* 2 FETCH (UID 2 FLAGS (\\Seen))\r\n" if modus == "reihe_erst_flags" else ""
                for u in da:
                    antwort += koerper(u, NACHRICHT.replace("Trotz allem da", "Nummer %d" % u))
                    if u == 3:
                        antwort += "* 5 FETCH (FLAGS (\\Seen))\r\n"
            antwort += tag + " OK\r\n"
        elif modus == "umbruch_ordner" and befehl == "UID SEARCH":
            antwort = "* SEARCH 1\r\n" + tag + " OK\r\n"
        elif modus == "umbruch_ordner" and befehl == "UID FETCH" and "BODY.PEEK[]" in zeile.decode():
            antwort = koerper(1) + tag + " OK\r\n"
        elif modus == "umbruch_ordner" and befehl == "UID FETCH" and "RFC822.SIZE" not in zeile.decode():
            antwort = '* 1 FETCH (UID 1 FLAGS () INTERNALDATE "01-Mar-2024 10:00:00 +0000")\r\n' + tag + " OK\r\n"
        elif wort == "STATUS":
            antwort = "* STATUS INBOX (MESSAGES 4 UNSEEN 2)\r\n" + tag + " OK\r\n"
        elif wort == "SELECT":
            antwort = "* 1 EXISTS\r\n* OK [UIDVALIDITY 7] gut\r\n" + tag + " OK [READ-WRITE] gewaehlt\r\n"
        elif befehl == "UID FETCH":
            if "RFC822.SIZE" in zeile.decode():
                groesse = 52428801 if modus == "zu_gross" else 40
                antwort = "* 1 FETCH (UID 1 RFC822.SIZE %d)\r\n%s OK\r\n" % (groesse, tag)
            elif modus == "luegt_groesse":
                # What follows the announcement would look like answers.
                schreiber.write(b"* 1 FETCH (UID 1 FLAGS () BODY[] {52428801}\r\n")
                schreiber.write(("* CAPABILITY FALSCH\r\n%s OK\r\n" % tag).encode() * 64)
                await schreiber.drain()
                await asyncio.sleep(3600)
                return
            elif modus == "literal_abbruch":
                schreiber.write(b"* 1 FETCH (UID 1 FLAGS () BODY[] {1000}\r\nFrom: a@b\r\n")
                await schreiber.drain()
                schreiber.close()
                return
        elif wort == "IDLE":
            if modus == "idle_stumm":
                await asyncio.sleep(3600)
                return
            idle_tag = tag
            antwort = tag + " NO kein IDLE\r\n" if modus == "idle_nein" else "+ warte\r\n"
        elif wort == "LOGOUT":
            antwort = "* BYE\r\n" + tag + " OK\r\n"
        else:
            antwort = tag + " OK\r\n"
        if antwort:
            schreiber.write(antwort.encode())
            await schreiber.drain()


async def main():
    server = await asyncio.start_server(sitzung, "127.0.0.1", 0, ssl=None if klar else kontext())
    with open(port_datei + ".neu", "w") as f:
        f.write("%d\n" % server.sockets[0].getsockname()[1])
    os.rename(port_datei + ".neu", port_datei)
    await server.serve_forever()


asyncio.run(main())
