#pragma once

// The full-text back-fill at start: brings the full-text table over mail up
// to date in small steps under the reader, so that older messages become
// findable without holding up the start or the interface.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "app/laufzeit/appfehler.hpp"
#include "app/laufzeit/hinweis.hpp"
#include "app/laufzeit/sperren.hpp"
#include "store/store.hpp"

namespace kelvo::app {

struct NachtragTakt {
    std::chrono::milliseconds anfang{3'000};
    std::chrono::milliseconds pause{120};
    std::chrono::milliseconds nach_fehler{5'000};
    std::uint32_t stapel = 200;
    int fehlergrenze = 20;
};

// Adds the next batch of messages to the full-text table; answers how many
// still wait (0 when done).
[[nodiscard]] AppResult<std::uint64_t> fts_nachtragen_ausfuehren(store::Store& store,
                                                                 std::uint32_t stapel);

// One step on the locked connection: the messages still waiting afterwards.
using Nachtragschritt = std::function<std::expected<std::int64_t, std::string>(store::Store&)>;

// The default step: the application API's back-fill of one batch, its
// error as the application error's text.
[[nodiscard]] Nachtragschritt fts_schritt(std::uint32_t stapel);

// Runs until nothing waits, the reader is poisoned, the task is stopped or
// the 20th failure in a row, which leaves a notice.
void fts_nachtragen_aufgabe(std::stop_token stop, core::Gesperrt<store::Store>& leser,
                            Hinweisfach& hinweis, NachtragTakt takt = {},
                            Nachtragschritt schritt = {});

}  // namespace kelvo::app
