#pragma once

// A pass that left the store short of the whole mailbox (a first sync whose connection dropped,
// a server that refused it for a while) is tried again on the runtime's timer, each wait twice
// the one before up to the page's own rhythm, with the notice saying so meanwhile; the first
// pass that leaves the store whole ends the row and takes the notice back.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/laufzeit/appfehler.hpp"
#include "app/laufzeit/betrieb.hpp"
#include "app/laufzeit/kern.hpp"
#include "core/laufzeit.hpp"

namespace kelvo::app {

// What the notice of a planned try begins with.
inline constexpr std::string_view kAbgleichUnvollstaendig =
    "Der Abgleich ist noch nicht vollständig.";

// Whether a later try may get through without the user: not after a refused or missing
// sign-in, a request the server refused for good or does not offer, or a mailbox that cannot be
// connected at all (tried again, those would only fail again, a refused sign-in perhaps lock
// the account).
[[nodiscard]] bool von_selbst_behebbar(const AppError& fehler);

// The wait before try `n` (1: the first after the failed pass), never shorter than the wait the
// server asked for when `fehler` is its refusal for the time being (asked sooner, it would only
// refuse again).
[[nodiscard]] std::chrono::milliseconds wiederholung_abstand(std::uint32_t n,
                                                             const AppError* fehler = nullptr);

// What a pass left the store short of, and the failure that says why.
struct Abgleichrest {
    bool kurz = false;
    std::optional<AppError> grund{};  // none: the pass ended without an error
    std::string postfach{};           // the shared mailbox `grund` is of; empty: the main account
};

// After a pass that ended with `fehler` (none: the main account got through): whether the store
// lacks part of a mailbox the pass fills (a folder never listed whole, or whose last run
// stopped midway through its changes) that a later try may bring. A mailbox whose failure only
// the user can mend is left to the user.
[[nodiscard]] Abgleichrest abgleichrest(Kern& api, const AppError* fehler);

// The notice while it waits: why the last pass fell short (none: it ended without an error but
// left a folder unlisted), and when the next try comes.
[[nodiscard]] std::string wiederholung_text(const std::optional<std::string>& fehler,
                                            std::chrono::milliseconds abstand);

// Plans the next try after the pass that failed with `fehler` (none: it left a folder unlisted;
// `postfach`: the shared mailbox it is of): `lauf` on the runtime after the wait that the tries
// in a row so far and the server set. A try planned before is replaced.
void wiederholung_planen(Betrieb& b, core::Laufzeit& laufzeit, const AppError* fehler,
                         std::function<void()> lauf, std::string_view postfach = {});

// The store holds the whole mailbox: the row ends, a try still planned is dropped and the
// notice of the row taken back.
void wiederholung_beenden(Betrieb& b);

}  // namespace kelvo::app
