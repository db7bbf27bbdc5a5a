#pragma once

// The synchronous core tool executor: one call of a core tool that works on the local store
// alone, reading mail, folders, events, contacts, tasks and notes and queueing mail changes in
// the outbox. It never asks a provider; it checks neither rights, schema nor approval (its
// callers do). `jetzt_ms` is the caller's time (0 when the clock failed), used in the client
// tokens of the changes it queues.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "app/werkzeugruf/werkzeugfehler.hpp"
#include "store/store.hpp"

namespace kelvo::app::werkzeugruf {

[[nodiscard]] Werkzeugergebnis<nlohmann::json> werkzeugruf_ausfuehren(
    store::Store& store, std::string_view name, const nlohmann::json& argumente,
    std::int64_t jetzt_ms);

}  // namespace kelvo::app::werkzeugruf
