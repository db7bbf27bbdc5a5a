#!/usr/bin/python3
"""A throttling TCP relay for tests (a slow line between a client and a
server on loopback). Usage:

  drossel.py <target port> [<bytes per second> [<delay ms>]]

It listens on a free port of 127.0.0.1, writes that port as its first line
on standard output, and relays every connection to 127.0.0.1:<target port>.
Each direction is limited on its own, for all connections together, to the
bytes per second (0: no limit), and every chunk arrives <delay ms> after it
was read (0: at once). A line "<bytes per second> <delay ms>" on standard
input sets new limits at once, for running connections too. A line "zu" cuts
the line: every connection is closed and new ones are closed at once, until
a line "auf". It ends, closing every connection, when its standard input
closes.
"""
import asyncio
import sys
import time

ziel_port = int(sys.argv[1])
grenze = {
    "rate": int(sys.argv[2]) if len(sys.argv) > 2 else 0,
    "verzoegerung": int(sys.argv[3]) if len(sys.argv) > 3 else 0,
}
# When each direction's line is free again (monotonic seconds).
frei = {"hin": 0.0, "her": 0.0}
verbindungen = set()
# The line is cut: no connection is relayed.
zu = {"jetzt": False}


def scheibe():
    # Small slices keep a slow line smooth; an open one moves big blocks.
    rate = grenze["rate"]
    return 65536 if rate <= 0 else max(256, min(16384, rate // 20))


async def leiten(leser, schreiber, richtung):
    schlange = asyncio.Queue()

    async def lesen():
        try:
            while True:
                daten = await leser.read(65536)
                await schlange.put((time.monotonic(), daten))
                if not daten:
                    return
        except (ConnectionError, OSError):
            await schlange.put((time.monotonic(), b""))

    leseaufgabe = asyncio.ensure_future(lesen())
    try:
        while True:
            gelesen, daten = await schlange.get()
            if not daten:
                break
            warten = gelesen + grenze["verzoegerung"] / 1000 - time.monotonic()
            if warten > 0:
                await asyncio.sleep(warten)
            while daten:
                stueck, daten = daten[: scheibe()], daten[scheibe():]
                rate = grenze["rate"]
                if rate > 0:
                    jetzt = time.monotonic()
                    beginn = max(jetzt, frei[richtung])
                    frei[richtung] = beginn + len(stueck) / rate
                    await asyncio.sleep(frei[richtung] - jetzt)
                schreiber.write(stueck)
                await schreiber.drain()
        if schreiber.can_write_eof():
            schreiber.write_eof()
    except (ConnectionError, OSError):
        pass
    finally:
        leseaufgabe.cancel()


async def sitzung(kunde_leser, kunde_schreiber):
    if zu["jetzt"]:
        kunde_schreiber.close()
        return
    try:
        server_leser, server_schreiber = await asyncio.open_connection("127.0.0.1", ziel_port)
    except OSError:
        kunde_schreiber.close()
        return
    aufgabe = asyncio.current_task()
    verbindungen.add(aufgabe)
    try:
        await asyncio.gather(
            leiten(kunde_leser, server_schreiber, "hin"),
            leiten(server_leser, kunde_schreiber, "her"),
        )
    finally:
        verbindungen.discard(aufgabe)
        for s in (kunde_schreiber, server_schreiber):
            s.close()


async def main():
    server = await asyncio.start_server(sitzung, "127.0.0.1", 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    # Nobody reads further output: a closed pipe must not end the relay.
    sys.stdout = open("/dev/null", "w")
    loop = asyncio.get_running_loop()
    eingabe = asyncio.StreamReader()
    await loop.connect_read_pipe(lambda: asyncio.StreamReaderProtocol(eingabe), sys.stdin)
    while True:
        zeile = await eingabe.readline()
        if not zeile:
            break
        teile = zeile.split()
        if len(teile) == 2 and all(t.isdigit() for t in teile):
            grenze["rate"], grenze["verzoegerung"] = int(teile[0]), int(teile[1])
        elif teile == [b"zu"]:
            zu["jetzt"] = True
            for v in list(verbindungen):
                v.cancel()
        elif teile == [b"auf"]:
            zu["jetzt"] = False
    server.close()
    for v in list(verbindungen):
        v.cancel()


asyncio.run(main())
