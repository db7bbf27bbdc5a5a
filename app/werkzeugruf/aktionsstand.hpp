#pragma once

// What became of one queued mail change, by its outbox client token: unknown, still queued,
// failed, of uncertain outcome, or confirmed by the provider. Reads the store only.

#include <nlohmann/json.hpp>
#include <string_view>

#include "app/laufzeit/appfehler.hpp"
#include "store/store.hpp"

namespace kelvo::app::werkzeugruf {

// No row: {"confirmed":false,"state":"unknown"}; else the seven keys attempts, confirmed,
// confirmedAt, error, newId, operation, state. A claimed order reads "running" while this
// process carries it out and "uncertain" once no run is left to settle it. Only a failing store
// query is an error.
[[nodiscard]] AppResult<nlohmann::json> aktionsstand_lesen(store::Store& store,
                                                           std::string_view konto,
                                                           std::string_view marke);

}  // namespace kelvo::app::werkzeugruf
