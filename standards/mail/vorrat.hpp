#pragma once

// What the adapter keeps from one call to the next: one signed-in session at
// rest for the next sync or fetch call, and the parsed state behind the last
// tokens it returned, so that the next pass neither signs in nor reads its
// token again. Internal to this folder.

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "standards/mail/imap/verbindung.hpp"
#include "standards/mail/mailkennung.hpp"
#include "standards/mail/sitzung.hpp"

namespace kelvo::mail {

// A token as returned, its state, and where each waiting change begins in it;
// the session it was handed out on, with that session's count of
// announcements then (`imap::Verbindung::ankuendigungen`).
struct Zwischenstand {
    std::string ordner;
    std::string text;
    Stand stand;
    std::vector<std::size_t> stellen;
    const imap::Verbindung* sitzung = nullptr;
    std::uint64_t ankuendigungen = 0;
};

// The folder a session has selected, with its UIDVALIDITY.
using Auswahl = std::optional<std::pair<std::string, std::uint32_t>>;

// A signed-in session and what it has selected.
struct Ruhend {
    Sitzung s;
    Auswahl gewaehlt;
};

// The watch's session after a signal, for the next watch of that folder and
// meanwhile for the watcher's look at it.
struct Wache {
    Sitzung s;
    std::string ordner;
    bool idle = false;
    bool gemeldet = false;  // the server announced something before the watch began
    // The folder's UIDVALIDITY while the session selects it; none: the next
    // watch selects it again.
    std::optional<std::uint32_t> validity;
};

class Vorrat {
  public:
    explicit Vorrat(std::chrono::milliseconds ruhezeit) : ruhezeit_(ruhezeit) {}
    ~Vorrat();
    Vorrat(const Vorrat&) = delete;
    Vorrat& operator=(const Vorrat&) = delete;

    // The session at rest, taken out (no other call sees it meanwhile); none
    // when there is none or it has rested too long.
    [[nodiscard]] Ruhend sitzung_nehmen();
    // The same, but only a session that has no folder selected; one that has
    // stays at rest.
    [[nodiscard]] Ruhend sitzung_ohne_auswahl_nehmen();
    // Lets an open session rest; a second one is logged out.
    void sitzung_ablegen(Ruhend r);
    // Moves the session at rest, with the time it has rested, to `ziel`
    // unless that one already has one.
    void sitzung_weitergeben(Vorrat& ziel);

    // The watch session of `ordner`, taken out; none when there is none for
    // that folder or it has rested too long.
    [[nodiscard]] Wache wache_nehmen(std::string_view ordner);
    // Keeps an open watch session; the one kept before is logged out.
    void wache_ablegen(Wache w);

    // The kept state of exactly this token of the folder, taken out.
    [[nodiscard]] std::unique_ptr<Zwischenstand> stand_nehmen(std::string_view ordner,
                                                              std::string_view text);
    // Keeps a returned token's state; one per folder, the latest folders
    // within a budget of bytes.
    void stand_ablegen(std::unique_ptr<Zwischenstand> z);
    // What the kept states hold now.
    [[nodiscard]] std::size_t gehaltene_staende_bytes();

  private:
    [[nodiscard]] Ruhend nehmen(bool ohne_auswahl);
    std::chrono::milliseconds ruhezeit_;
    std::mutex mutex_;
    Ruhend ruhend_;
    imap::Verbindung::Uhr::time_point ruht_seit_{};
    Wache wache_;
    imap::Verbindung::Uhr::time_point wache_seit_{};
    struct Gehalten {
        std::unique_ptr<Zwischenstand> stand;
        std::size_t bytes = 0;
    };
    std::vector<Gehalten> staende_;
    std::size_t staende_bytes_ = 0;
};

}  // namespace kelvo::mail
