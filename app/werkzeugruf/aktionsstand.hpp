#pragma once

// What became of one queued mail change, by its account and client token:
// waiting, given up, confirmed by the provider, or begun without a
// confirmed outcome. Reads the outbox only.

#include <string_view>

#include <nlohmann/json.hpp>

#include "app/appfehler.hpp"
#include "store/store.hpp"

namespace kelvo::app {

// {state "unknown", confirmed false} without an entry; else attempts,
// confirmed, confirmedAt, error, newId, operation and state.
[[nodiscard]] AppResult<nlohmann::json> aktionsstand_lesen(store::Store& speicher,
                                                           std::string_view konto,
                                                           std::string_view marke);

}  // namespace kelvo::app
