#pragma once

// The synchronous core tool executor: one call of a core tool that works on the local store
// alone, reading mail, folders, events, contacts, tasks and notes and queueing mail changes in
// the outbox. It never asks a provider; it checks neither rights, schema nor approval (its
// callers do). `store` is the connection the caller holds under the reader; a mail it queues
// goes through the send entry on it, which raises the stamp of `b` and starts the flush on the
// caller's runtime. `jetzt_ms` is the caller's time (0 when the clock failed), used in the
// client tokens of the changes it queues.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "app/laufzeit/aufrufer.hpp"
#include "app/laufzeit/betrieb.hpp"
#include "app/werkzeugruf/werkzeugfehler.hpp"
#include "store/store.hpp"

namespace kelvo::app::werkzeugruf {

[[nodiscard]] Werkzeugergebnis<nlohmann::json> werkzeugruf_ausfuehren(
    Betrieb& b, const Aufrufer& aufrufer, store::Store& store, std::string_view name,
    const nlohmann::json& argumente, std::int64_t jetzt_ms);

}  // namespace kelvo::app::werkzeugruf
