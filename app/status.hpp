#pragma once

// The store's status figures for the settings page: from the core when the
// caller got the core lock (with the search index's figures), else from the
// reader's connection (without them); and one step of the full-text back-fill.

#include <cstdint>

#include "app/laufzeit/appfehler.hpp"
#include "app/laufzeit/kern.hpp"
#include "app/laufzeit/sichten_status.hpp"
#include "store/store.hpp"

namespace kelvo::app {

[[nodiscard]] AppResult<StatusDto> speicher_status_zahlen(Kern& kern);
[[nodiscard]] AppResult<StatusDto> speicher_status_laden(store::Store& leser);

// Adds the next batch of messages to the full-text table; answers how many
// still wait (0 when done).
[[nodiscard]] AppResult<std::uint64_t> volltext_nachtragen_ausfuehren(store::Store& store,
                                                                      std::uint32_t stapel);

}  // namespace kelvo::app
