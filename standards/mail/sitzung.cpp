/*
 * Opens a logged-in IMAP session and turns connection errors into core::BackendError with texts
 * for the user. The way goes through connecting, the greeting, STARTTLS where chosen, and LOGIN,
 * and a session is handed out only when all of it succeeded. Two deadlines apply: a nearer one up
 * to the greeting and the caller's for the whole. Errors up to the greeting are read as hints at a
 * wrong port or security setting, later ones get the general translation. The caller ends the
 * session with imap_abmelden.
 */
#include "standards/mail/sitzung.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace kelvo::mail {

namespace {

using imap::Fehler;

constexpr std::string_view abruf_zu_gross =
    "Diese Nachricht überschreitet die Abrufgrenze von 50 MiB.";

// A NO to LOGIN with one of these codes says the server cannot take us now,
// not that the password is wrong (RFC 5530).
bool voruebergehend(const std::string& code) {
    // Compared exactly, in capitals. A NO without a code matches none of them and so counts as a
    // rejected login.
    static constexpr std::array<std::string_view, 4> codes{"LIMIT", "UNAVAILABLE", "INUSE",
                                                           "SERVERBUG"};
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// Begins with a blank because it is appended to a finished sentence.
constexpr std::string_view kUeblichePorts = " Üblich sind 993 für SSL/TLS und 143 für STARTTLS.";

// A port that speaks in the clear where SSL/TLS was chosen: OpenSSL reads the
// server's first plain bytes as a record of an unknown version.
bool klartext_statt_tls(const Fehler& f) {
    // Rests on OpenSSL's wording in the error text; with any other wording the user gets the
    // general "IMAP TLS: …" message.
    return f.kind == Fehler::Kind::Tls &&
           f.detail.find("wrong version number") != std::string::npos;
}

// For errors before or at the greeting. The caller takes timeouts out beforehand, and kinds
// without a text of their own go on to imap_fehler_umsetzen.
core::BackendError oeffnungsfehler(const Fehler& f) {
    switch (f.kind) {
        case Fehler::Kind::Aufloesung:
            return core::BackendError::network(f.detail);
        case Fehler::Kind::Tls:
            if (klartext_statt_tls(f))
                return core::BackendError::network("Dieser Port erwartet STARTTLS statt SSL/TLS." +
                                                   std::string(kUeblichePorts));
            return core::BackendError::network("IMAP TLS: " + f.detail);
        case Fehler::Kind::Verloren:
            return core::BackendError::network("IMAP hat die Verbindung beendet.");
        case Fehler::Kind::Io:
            return core::BackendError::network(f.detail);
        default:
            return imap_fehler_umsetzen(f);
    }
}

}  // namespace

// For errors once the session is talking IMAP. Kinds not named here, such as No, Bad and Parse,
// end up as protocol errors, so a new kind does too until it gets a case.
core::BackendError imap_fehler_umsetzen(const Fehler& f) {
    switch (f.kind) {
        case Fehler::Kind::Zeitlimit:
            return core::BackendError::timeout(f.ms);
        case Fehler::Kind::ZuGross:
            return core::BackendError::other(std::string(abruf_zu_gross));
        case Fehler::Kind::Tls:
            return core::BackendError::network("IMAP TLS: " + f.detail);
        case Fehler::Kind::Aufloesung:
            return core::BackendError::network(f.detail);
        case Fehler::Kind::Io:
        case Fehler::Kind::Verloren:
            return core::BackendError::network("IMAP: " + f.text());
        default:
            return core::BackendError::protocol("IMAP: " + f.text());
    }
}

core::BackendResult<Sitzung> imap_sitzung_oeffnen(const Mailserver& server,
                                                  const std::string& kennwort,
                                                  imap::Verbindung::Uhr::time_point ende,
                                                  std::uint64_t ms,
                                                  std::chrono::milliseconds gruss) {
    // Everything until the greeting (connect, TLS, the greeting) runs under the greeting's own
    // limit where it is the nearer one.
    const auto gruss_ende = std::min(ende, imap::Verbindung::Uhr::now() + gruss);
    // The milliseconds must belong to the deadline that won: with 10 s for the greeting and 30 s
    // left, 10000 is passed on; with 4 s left, ende and ms apply. A negative gruss becomes 0,
    // since the cast would make it a huge number.
    const auto gruss_ms = gruss_ende < ende
                              ? static_cast<std::uint64_t>(std::max<std::int64_t>(gruss.count(), 0))
                              : ms;
    const auto ohne_gruss = [] {
        return std::unexpected(core::BackendError::other(std::string(ohne_imap_gruss)));
    };
    // Only with Sicherheit::tls does the handshake come at once; otherwise the connection starts
    // in the clear and the greeting is read that way.
    auto v = imap::Verbindung::oeffnen(server.host, server.port,
                                       server.sicherheit == Sicherheit::tls, gruss_ende, gruss_ms);
    if (!v) {
        if (v.error().kind == Fehler::Kind::Zeitlimit) return ohne_gruss();
        return std::unexpected(oeffnungsfehler(v.error()));
    }
    Sitzung sitzung = std::move(*v);
    imap::Verbindung::Frist frist(*sitzung, ende, ms);

    // The greeting; Dovecot may send "* OK Waiting for authentication …"
    // first, and the real greeting then arrives among LOGIN's answers.
    auto gruss_antwort = [&] {
        // Lives only inside this lambda, so the nearer limit covers just the greeting, while
        // STARTTLS and LOGIN have until ende.
        imap::Verbindung::Frist bis_zum_gruss(*sitzung, gruss_ende, gruss_ms);
        return sitzung->antwort();
    }();
    if (!gruss_antwort) {
        // The order of the checks decides the hint: an unreadable answer means another service,
        // silence or a hang-up on a port without SSL/TLS means it probably expects a handshake.
        const Fehler& f = gruss_antwort.error();
        // Something else answers on this port (an SMTP server says "220 …").
        if (f.kind == Fehler::Kind::Parse || f.kind == Fehler::Kind::Bad)
            return std::unexpected(core::BackendError::protocol(
                "Auf diesem Port meldet sich kein IMAP-Server." + std::string(kUeblichePorts)));
        // A port with SSL/TLS waits silently for our handshake.
        if (server.sicherheit != Sicherheit::tls &&
            (f.kind == Fehler::Kind::Zeitlimit || f.kind == Fehler::Kind::Verloren))
            return std::unexpected(core::BackendError::network(
                "Vom Server kam kein IMAP-Gruß: dieser Port erwartet wohl SSL/TLS statt STARTTLS." +
                std::string(kUeblichePorts)));
        // Only timeouts with SSL/TLS get here, as the check above has taken the others.
        if (f.kind == Fehler::Kind::Zeitlimit) return ohne_gruss();
        return std::unexpected(oeffnungsfehler(f));
    }

    // Has to come before LOGIN, so that the password travels encrypted. If the server refuses
    // STARTTLS or the handshake fails, opening ends here and doesn't go on in the clear.
    if (server.sicherheit == Sicherheit::starttls) {
        if (auto r = sitzung->ausfuehren(imap::Befehl("STARTTLS")); !r) {
            return std::unexpected(imap_fehler_umsetzen(r.error()));
        }
        if (auto r = sitzung->tls_starten(); !r)
            return std::unexpected(imap_fehler_umsetzen(r.error()));
    }

    auto login =
        sitzung->ausfuehren(imap::Befehl("LOGIN").quoted(server.benutzer).quoted(kennwort));
    if (!login) {
        const Fehler& f = login.error();
        // Must come before the general NO below: "NO [LIMIT]" is a network error, while "NO
        // [AUTHENTICATIONFAILED]" asks the user to check the password.
        if (f.kind == Fehler::Kind::No && voruebergehend(f.code)) {
            return std::unexpected(core::BackendError::network("IMAP: " + f.text()));
        }
        if (f.kind == Fehler::Kind::No || f.kind == Fehler::Kind::Bad) {
            return std::unexpected(core::BackendError::auth(
                "IMAP-Anmeldung abgelehnt. Benutzername und Kennwort prüfen."));
        }
        return std::unexpected(imap_fehler_umsetzen(f));
    }
    return sitzung;
}

core::BackendResult<Sitzung> imap_sitzung_mit_frist(const Mailserver& server,
                                                    const std::string& kennwort,
                                                    std::chrono::milliseconds limit,
                                                    std::chrono::milliseconds gruss) {
    // The limit becomes one fixed point in time shared by all steps, so a slow connect leaves less
    // for LOGIN. The same number goes along for the timeout message and must not be negative.
    return imap_sitzung_oeffnen(server, kennwort, imap::Verbindung::Uhr::now() + limit,
                                static_cast<std::uint64_t>(limit.count()), gruss);
}

// The answer to LOGOUT is ignored, because the connection is closed afterwards whether the server
// replied or not.
void imap_abmelden(imap::Verbindung& sitzung) {
    (void)sitzung.ausfuehren(imap::Befehl("LOGOUT"));
    sitzung.schliessen();
}

}  // namespace kelvo::mail
