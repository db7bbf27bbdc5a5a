#!/usr/bin/python3
"""A throw-away SMTP sink for tests: aiosmtpd on 127.0.0.1 with a STARTTLS
and an implicit-TLS listener. Every EHLO, AUTH, envelope and DATA goes to a
log file as one JSON line. Usage:

  smtp_senke.py <cert> <key> <log> <user> <password> <mode> <port-file> [<port>]

Modes: normal, nur_login (only AUTH LOGIN offered), stau (DATA never
answered), abbruch (connection dropped after DATA), rcpt_ablehnen (every
RCPT refused), mail_ablehnen (MAIL FROM refused), daten_ablehnen (the
message refused with 554 after its final "."), daten_spaeter (the same with
451), ohne_auth (no AUTH offered at all), halten (the EHLO of the
N-th connection, N read from "<log>.halten" when it connects, waits until
"<log>.weiter" holds a number of at least N; each connection is logged as
"verbindung" with its number), groesse_<n> (announces SIZE n and refuses
larger messages with 552), groesse_still_<n> (the same without announcing
it: the refusal comes after the final "."), klar_groesse_<n> (klar taking at
most n bytes), klar (one plain listener without
TLS or AUTH, for a server that submits as it is; the second port is written
as 0). With <port> the STARTTLS listener takes that port, so that a test can
start the sink again where a client already points. The two ports are
written to <port-file> as "starttls implicit" once both listen.
"""
import asyncio
import base64
import json
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

zert, schluessel, log_pfad, benutzer, kennwort, modus, port_datei = sys.argv[1:8]
fester_port = int(sys.argv[8]) if len(sys.argv) > 8 else 0
log = open(log_pfad, "a", buffering=1)


def schreiben(**eintrag):
    log.write(json.dumps(eintrag) + "\n")


verbindungen = 0


def zahl_in(pfad):
    try:
        with open(pfad) as f:
            return int(f.read().strip() or "0")
    except (OSError, ValueError):
        return 0


class Senke:
    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        global verbindungen
        if not getattr(session, "nummer", 0):
            verbindungen += 1
            session.nummer = verbindungen
            schreiben(art="verbindung", nummer=verbindungen)
            if modus == "halten" and zahl_in(log_pfad + ".halten") == session.nummer:
                while zahl_in(log_pfad + ".weiter") < session.nummer:
                    await asyncio.sleep(0.02)
        session.host_name = hostname
        schreiben(art="ehlo", name=hostname, tls=session.ssl is not None)
        if modus == "ohne_auth":
            responses = [r for r in responses if "AUTH" not in r]
        if modus.startswith("groesse_still_"):
            responses = [r for r in responses if "SIZE" not in r]
        return responses

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        if modus == "mail_ablehnen":
            return "550 5.7.1 Absender abgelehnt"
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if modus == "rcpt_ablehnen":
            return "550 5.1.1 Empfaenger unbekannt"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if modus in ("daten_ablehnen", "daten_spaeter"):
            schreiben(art="abgelehnt", von=envelope.mail_from, an=envelope.rcpt_tos)
            return "554 5.6.0 Nachricht abgelehnt" if modus == "daten_ablehnen" else \
                "451 4.3.0 Bitte spaeter"
        schreiben(art="data", von=envelope.mail_from, an=envelope.rcpt_tos,
                  daten=base64.b64encode(envelope.original_content or b"").decode())
        if modus == "stau":
            await asyncio.sleep(3600)
        if modus == "abbruch":
            server.transport.close()
            return "421 weg"
        return "250 OK"


def anmelden(server, session, envelope, mechanism, auth_data):
    if isinstance(auth_data, LoginPassword):
        ok = auth_data.login.decode() == benutzer and auth_data.password.decode() == kennwort
        schreiben(art="auth", mechanismus=mechanism, benutzer=auth_data.login.decode(), ok=ok)
        return AuthResult(success=ok, handled=False)
    return AuthResult(success=False, handled=False)


def kontext():
    k = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    k.load_cert_chain(zert, schluessel)
    return k


def fabrik(starttls):
    def neu():
        ausschluss = ["PLAIN"] if modus == "nur_login" else []
        grenze = int(modus.rsplit("_", 1)[1]) if modus.startswith("groesse_") else 33554432
        return SMTP(Senke(), hostname="senke.test", data_size_limit=grenze,
                    tls_context=kontext() if starttls else None,
                    require_starttls=starttls, auth_require_tls=starttls,
                    authenticator=anmelden, auth_exclude_mechanism=ausschluss,
                    auth_required=modus != "ohne_auth")
    return neu


def schlicht():
    grenze = int(modus.rsplit("_", 1)[1]) if modus.startswith("klar_groesse_") else 33554432
    return SMTP(Senke(), hostname="senke.test", auth_required=False, data_size_limit=grenze)


async def main():
    loop = asyncio.get_running_loop()
    if modus.startswith("klar"):
        nur = await loop.create_server(schlicht, "127.0.0.1", 0)
        with open(port_datei + ".neu", "w") as f:
            f.write("%d 0\n" % nur.sockets[0].getsockname()[1])
        import os
        os.rename(port_datei + ".neu", port_datei)
        await nur.serve_forever()
        return
    klar = await loop.create_server(fabrik(True), "127.0.0.1", fester_port, reuse_address=True)
    sofort = await loop.create_server(fabrik(False), "127.0.0.1", 0, ssl=kontext())
    ports = (klar.sockets[0].getsockname()[1], sofort.sockets[0].getsockname()[1])
    with open(port_datei + ".neu", "w") as f:
        f.write("%d %d\n" % ports)
    import os
    os.rename(port_datei + ".neu", port_datei)
    await asyncio.gather(klar.serve_forever(), sofort.serve_forever())


asyncio.run(main())
