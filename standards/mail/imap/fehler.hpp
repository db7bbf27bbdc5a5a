#pragma once

// Errors of the IMAP client. `text()` is the client's own wording, which the
// provider shows behind "IMAP: "; raw server lines never reach it.

#include <cstdint>
#include <expected>
#include <string>

namespace kelvo::mail::imap {

struct Fehler {
    enum class Kind : std::uint8_t {
        Io,          // the socket failed ("io: …")
        Verloren,    // the server closed the connection
        Bad,         // tagged BAD
        No,          // tagged NO
        Parse,       // an answer we cannot read
        Validate,    // an argument that cannot travel (CR, LF, NUL)
        Append,      // APPEND answered without a continuation
        Zeitlimit,   // a limit passed; the connection is closed
        Tls,         // handshake or certificate failure
        Aufloesung,  // the host name did not resolve
        ZuGross,     // a BODY[] literal above the fetch limit
    };

    Kind kind = Kind::Io;
    std::string detail;
    // The response code of a NO or BAD, upper case, without brackets ("LIMIT").
    std::string code;
    // Zeitlimit: the limit that passed, in milliseconds.
    std::uint64_t ms = 0;

    [[nodiscard]] std::string text() const;
    [[nodiscard]] bool netzwerk() const {
        return kind == Kind::Io || kind == Kind::Verloren || kind == Kind::Tls ||
               kind == Kind::Aufloesung;
    }
};

template <class T>
using Ergebnis = std::expected<T, Fehler>;

[[nodiscard]] inline Fehler fehler(Fehler::Kind kind, std::string detail = {}) {
    return Fehler{kind, std::move(detail), {}, 0};
}

}  // namespace kelvo::mail::imap
