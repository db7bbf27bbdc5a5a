#pragma once

// The background assessment of new mail of the main inbox: every tick of its
// timer (300 s) it assesses up to three mails without a stored assessment,
// unread first, newest first, while the main account's AI scope is `voll`.
// It never competes with the user: no tick while no model is set up or an
// assistant call of the user is running, and a cycle ends before its next
// mail as soon as one starts. With nothing left to assess it removes results
// whose mail is gone and rests six ticks (1,800 s).
//
// A mail whose assessment fails because of the mail itself (wrong shape,
// unreadable, refused with 400, 413 or 422) is remembered with its content
// stand and the connection it failed on and passed over, so it neither
// blocks the inbox nor costs tokens every cycle; a changed body or another
// connection makes it a candidate again. `assist` still assesses it.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "agent/ki_verbindung.hpp"
#include "app/laufzeit/appfehler.hpp"
#include "app/laufzeit/betrieb.hpp"
#include "core/laufzeit.hpp"
#include "store/store.hpp"

namespace kelvo::app {

struct EinschaetzungsTakt {
    std::chrono::milliseconds warten{300'000};
    std::uint32_t ruhetakte = 6;
    std::uint32_t kandidaten = 3;
};

// The main inbox's mails without a stored assessment (a skip counts as one),
// unread first, then newest first, at most `limit`; empty unless the main
// account's scope is `voll` and it has an inbox.
[[nodiscard]] AppResult<std::vector<std::string>> einschaetzung_offene_laden(store::Store& s,
                                                                             std::uint32_t limit);

class AutomatischeEinschaetzung {
  public:
    AutomatischeEinschaetzung(Betrieb b, EinschaetzungsTakt takt);
    // One tick of the timer.
    void takt(std::stop_token stopp);

  private:
    struct Gescheitert {
        std::string konto, id, stand;
    };
    [[nodiscard]] std::vector<std::string> kandidaten_waehlen(store::Store& s);
    void merken(std::string_view id);

    Betrieb b_;
    EinschaetzungsTakt takt_;
    std::uint32_t ruhe_ = 0;
    std::optional<agent::Verbindungsstempel> stempel_;
    std::vector<Gescheitert> gescheitert_;
};

// Starts the task on the runtime; the first tick comes after `takt.warten`.
// Dropping the handle stops it.
[[nodiscard]] core::Zeitgeber automatische_einschaetzung(Betrieb b, core::Laufzeit& laufzeit,
                                                         EinschaetzungsTakt takt = {});

}  // namespace kelvo::app
