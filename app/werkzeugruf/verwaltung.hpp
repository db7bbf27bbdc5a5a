#pragma once

// The English-named administration tools. Until they are built, both entries answer that the
// tool is not available in this version, so a call is refused cleanly instead of misrouted.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "app/kern.hpp"
#include "app/werkzeugruf/werkzeugfehler.hpp"
#include "store/store.hpp"

namespace kelvo::app::werkzeugruf {

// The 22 synchronous ones, on the caller's store connection.
[[nodiscard]] Werkzeugergebnis<nlohmann::json> verwaltungswerkzeug_ausfuehren(
    store::Store& store, std::string_view name, const nlohmann::json& argumente,
    std::int64_t jetzt_ms);

// The 14 that work through the provider, under the core lock the caller holds.
[[nodiscard]] Werkzeugergebnis<nlohmann::json> mailverwaltung_async_ausfuehren(
    Kern& kern, std::string_view name, const nlohmann::json& argumente, std::int64_t jetzt_ms);

}  // namespace kelvo::app::werkzeugruf
