#pragma once

// The previews of the co-worker's settings tools: mailbox preferences,
// signature list, sender profile, answer flags, display colours, folder
// order and flushing the outbox. Five of them first compare the call with
// the local store.

#include <string_view>

#include <nlohmann/json.hpp>

#include "mitarbeiter/vorschau/aktionsvorschau.hpp"
#include "store/store.hpp"

namespace kelvo::mitarbeiter {

// The eleven settings tools; any other is not its own. Reads only.
[[nodiscard]] Vorschauausgang einstellungsvorschau_bauen(store::Store& speicher,
                                                         std::string_view werkzeug,
                                                         const nlohmann::json& argumente);

}  // namespace kelvo::mitarbeiter
