#pragma once

// The full-text index's thread: applies what tarvex.db's writers noted to the index file on a
// connection of its own, beside the sync's writer, in large batches.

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
    // While none wait it sleeps until a commit of this process; at the latest after `ruhe` it
    // looks anyway (another process's writes).
    std::chrono::milliseconds ruhe{1'000};
    // The index's segments are merged once no commit came for this long: inside a first sync
    // the backlog empties between the pass's commits, and a piece of merging there stood before
    // the next batch (the newest mails) and took a core from the pass.
    std::chrono::milliseconds vor_dem_mergen{500};
    std::chrono::milliseconds nach_fehler{5'000};
    std::uint32_t stapel = 5'000;
    int fehlergrenze = 20;
};

// Applies the next batch of notes to the index file; answers how many still wait (0 when
// done).
[[nodiscard]] AppResult<std::uint64_t> fts_nachtragen_ausfuehren(store::Store& store,
                                                                 std::uint32_t stapel);

// One step on the locked connection: the notes still waiting afterwards.
using Nachtragschritt = std::function<std::expected<std::int64_t, std::string>(store::Store&)>;

// The default step: one batch, its error as the application error's text.
[[nodiscard]] Nachtragschritt fts_schritt(std::uint32_t stapel);

// Runs until the task is stopped, the connection is poisoned or the 20th failure in a row,
// which leaves a notice; while nothing waits it looks again after the next commit of this
// process, at the latest after `ruhe`.
void fts_nachtragen_aufgabe(std::stop_token stop, core::Gesperrt<store::Store>& index,
                            Hinweisfach& hinweis, NachtragTakt takt = {},
                            Nachtragschritt schritt = {});

}  // namespace kelvo::app
