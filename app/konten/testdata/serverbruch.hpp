#pragma once

// For the tests that cut a running pass against the real Dovecot and wait for the program's own
// tries to bring the rest: the server goes with its sessions, and what the notice says while a
// try is planned.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/konten/abgleich_wiederholung.hpp"
#include "app/konten/testdata/grosser_ordner.hpp"
#include "app/laufzeit/hinweis.hpp"
#include "store/store.hpp"

namespace kelvo::app::test {

inline std::optional<std::string> hinweis(Hinweisfach& fach) {
    auto h = hinweis_lesen(fach);
    return h ? *h : std::nullopt;
}

// The notice says a try follows (after `wann`, when given).
inline bool wartet_auf_versuch(Hinweisfach& fach, std::string_view wann = "") {
    const auto h = hinweis(fach);
    return h && h->starts_with(kAbgleichUnvollstaendig) &&
           h->find(std::string(" Neuer Versuch in ") + std::string(wann)) != std::string::npos;
}

// The fixture's server goes away in the middle of a pass and comes back.
class Serverbruch : public GrosserOrdner {
  protected:
    using GrosserOrdner::GrosserOrdner;

    // Stops the server and ends its sessions, whose processes outlive its master (SIGTERM: it
    // says BYE; SIGKILL: they drop).
    void server_weg(int signal) {
        dovecot.anhalten();
        dovecot.sitzungen_beenden(dovecot.sitzungen(), signal);
    }

    // Waits until `ganz` holds, the store has every UID of the server's INBOX and no try waits.
    void nachgeholt(const std::function<bool()>& ganz, store::Store& leser, Hinweisfach& fach) {
        abwarten([&] {
            return ganz() && gespeicherte_uids(leser) == server_uids() && !wartet_auf_versuch(fach);
        });
    }
};

}  // namespace kelvo::app::test
