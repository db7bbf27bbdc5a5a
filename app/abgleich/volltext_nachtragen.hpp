#pragma once

// The full-text back-fill at start: brings the full-text table over mail up
// to date in small steps under the reader, so that older messages become
// findable without holding up the start or the interface. Beside it the
// known-names job of the address completion.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "app/laufzeit/hinweis.hpp"
#include "app/laufzeit/sperren.hpp"
#include "store/mail/adressen.hpp"
#include "store/store.hpp"

namespace kelvo::app {

struct NachtragTakt {
    std::chrono::milliseconds anfang{3'000};
    std::chrono::milliseconds pause{120};
    std::chrono::milliseconds nach_fehler{5'000};
    std::uint32_t stapel = 200;
    int fehlergrenze = 20;
};

// One step on the locked connection: the messages still waiting afterwards.
using Nachtragschritt = std::function<std::expected<std::int64_t, std::string>(store::Store&)>;

// The default step: the application API's back-fill of one batch, its
// error as the application error's text.
[[nodiscard]] Nachtragschritt volltext_schritt(std::uint32_t stapel);

// Runs until nothing waits, the reader is poisoned, the task is stopped or
// the 20th failure in a row, which leaves a notice.
void volltext_nachtragen_aufgabe(std::stop_token stop, core::Gesperrt<store::Store>& leser,
                                 Hinweisfach& hinweis, NachtragTakt takt = {},
                                 Nachtragschritt schritt = {});

// The work of the command `adressen`: the display names known for mail
// addresses, read on the background connection.
[[nodiscard]] std::expected<std::vector<store::BekannterName>, std::string> bekannte_namen_auftrag(
    core::Gesperrt<store::Store>& speicher);

}  // namespace kelvo::app
