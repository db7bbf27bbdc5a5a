#pragma once

// The one entry of every core tool call, for the co-worker and for MCP clients and plugin pages:
// the card's executor over the local store (reading mail, folders, events, contacts, tasks and
// notes; queueing mail and its changes through the runtime's entries, which start their flushes
// on the caller's runtime), or, when the caller holds the core (`aufrufer.kern`), the
// provider-bound executor. It checks neither rights, schema nor approval (its callers do). A
// writing tool that went through raises the change stamp of `b` once, as the command of the same
// change does: here, and the entries it goes through leave it (`Aufrufer::stand_beim_aufrufer`). `store` is the connection the
// caller holds under the reader (for a provider-bound tool, any store: it works on the core's);
// `jetzt_ms` is the caller's time (0 when the clock failed), used in the client tokens of the
// changes it queues.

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
