#pragma once

// One mail folder brought up to date at once, outside the account-wide pass
// (after the user moved messages): one sync step with the account's
// retention, then the search index and one step of the embedding queue.

#include <cstdint>
#include <string_view>

#include "app/abgleich/abgleich.hpp"
#include "app/laufzeit/appfehler.hpp"
#include "app/laufzeit/kern.hpp"

namespace kelvo::app {

// The number of messages the step stored. An unknown account or folder, and
// a core without mailbox, give 0 without asking the provider. Unlike the
// pass this does not remove stored messages older than the retention limit.
[[nodiscard]] AppResult<std::uint64_t> einzelordner_abgleichen(Kern& kern, std::string_view konto,
                                                               std::string_view ordner,
                                                               std::int64_t jetzt_ms,
                                                               const Abgleichgrenzen& grenzen = {});

}  // namespace kelvo::app
