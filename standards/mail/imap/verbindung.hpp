#pragma once

// One IMAP connection on Asio: a TCP socket, TLS from the first byte or after
// STARTTLS on the same socket, and blocking steps run on the calling thread
// in the connection's own io_context. Every step is bounded by the limits in
// force (`Frist`); when one passes, the socket is closed at once and the step
// fails with `Zeitlimit`. A stop request closes the socket from any thread.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "standards/mail/imap/antwort.hpp"
#include "standards/mail/imap/befehl.hpp"
#include "standards/mail/imap/fehler.hpp"
#include "standards/mail/imap/leser.hpp"

namespace kelvo::mail::imap {

// One read off the socket, and the room a session's read buffer keeps between responses.
inline constexpr std::size_t kLesestueck = 64u * 1024;
inline constexpr std::size_t kGehaltenerLeseraum = 4 * kLesestueck;

// Bounds on what a server may send before we give up on it.
struct Lesegrenzen {
    std::size_t zeile = 64u * 1024 * 1024;  // one response, literals not counted
    std::size_t literal = 1024u * 1024;     // any literal but BODY[]
    std::size_t body_literal = 52'428'800;  // BODY[]
    // Memory: one response's text and literals, and what one command keeps
    // of its answers; the fetch limit plus a margin.
    std::size_t antwort = 52'428'800 + 16u * 1024 * 1024;
    std::size_t befehl = 52'428'800 + 16u * 1024 * 1024;
};

// The answers of one command up to its tagged completion.
struct Ausfuehrung {
    std::vector<Ungetaggt> ungetaggt;
    Abschluss abschluss;
};

// How an IDLE wait ended.
enum class IdleEnde : std::uint8_t { NeueDaten, Ruhezeit, Gesamtzeit, Fehler };

class Verbindung {
  public:
    // Resolves `host` and connects to the first address that accepts, within
    // `frist`; with `tls` the handshake follows at once.
    using Uhr = std::chrono::steady_clock;

    // Resolves `host` and connects to the first address that accepts, before
    // `ende` (a limit of `ms`); with `tls` the handshake follows at once.
    [[nodiscard]] static Ergebnis<std::unique_ptr<Verbindung>> oeffnen(const std::string& host,
                                                                       std::uint16_t port, bool tls,
                                                                       Uhr::time_point ende,
                                                                       std::uint64_t ms,
                                                                       Lesegrenzen grenzen = {});

    ~Verbindung();
    Verbindung(const Verbindung&) = delete;
    Verbindung& operator=(const Verbindung&) = delete;

    // A limit for the steps until the returned guard ends; limits nest, the
    // nearest one applies.
    class Frist {
      public:
        Frist(Verbindung& v, std::chrono::milliseconds dauer);
        Frist(Verbindung& v, Uhr::time_point ende, std::uint64_t ms);
        ~Frist();
        Frist(const Frist&) = delete;
        Frist& operator=(const Frist&) = delete;

      private:
        Verbindung& v_;
    };

    // Closes the socket as soon as `stop` is requested (from any thread).
    void stop_beachten(std::stop_token stop);

    // The TLS handshake on the socket, for STARTTLS; refuses bytes that came
    // after the server's OK in the clear.
    [[nodiscard]] Ergebnis<void> tls_starten();

    // One response, read and typed.
    [[nodiscard]] Ergebnis<Antwort> antwort();
    // Sends a command and reads every response up to its tagged completion;
    // NO and BAD are errors carrying the server's text and code. One that says
    // the selected mailbox is gone under this session also closes it.
    [[nodiscard]] Ergebnis<Ausfuehrung> ausfuehren(const Befehl& befehl);

    // IDLE (RFC 2177): start, wait, DONE. The start answers whether the
    // server announced something before the wait began.
    [[nodiscard]] Ergebnis<bool> idle_starten();
    [[nodiscard]] IdleEnde idle_warten(std::chrono::milliseconds ruhezeit,
                                       std::chrono::milliseconds gesamt);
    [[nodiscard]] Ergebnis<void> idle_beenden();

    // Closes the socket without a word to the server.
    void schliessen();
    [[nodiscard]] bool offen() const;

    // The capabilities the server named last (greeting, LOGIN's OK, CAPABILITY).
    [[nodiscard]] const std::optional<Faehigkeiten>& bekannte_faehigkeiten() const;

    // How many EXISTS, EXPUNGE and VANISHED responses came with the answers
    // of `ausfuehren` so far, but for those of SELECT and EXAMINE: a session
    // lent for other work tells its watch whether the server announced
    // something meanwhile.
    [[nodiscard]] std::uint64_t ankuendigungen() const;
    // The number of messages in the selected folder as the server told this session: its
    // SELECT's EXISTS, then every EXISTS and EXPUNGE since (in IDLE too). None with nothing
    // selected, or once a response left it unknown (VANISHED).
    [[nodiscard]] std::optional<std::uint32_t> vorhanden() const;
    // The read buffer's room in bytes: what the session holds between responses.
    [[nodiscard]] std::size_t leseraum() const;

    struct Innen;

  private:
    explicit Verbindung(std::unique_ptr<Innen> innen);
    std::unique_ptr<Innen> innen_;
};

}  // namespace kelvo::mail::imap
