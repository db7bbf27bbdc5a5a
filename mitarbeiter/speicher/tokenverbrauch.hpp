#pragma once

// The co-worker's booking of one model call's tokens in llm_verbrauch of
// tarvex.db, under the runtime's reader and without waiting for another
// writer (app::verbrauch_ohne_warten_buchen). Booking never fails its caller:
// a row that cannot be stored is reported on standard error and dropped.

#include <cstdint>
#include <optional>
#include <string_view>

#include "app/laufzeit/betrieb.hpp"

namespace kelvo::mitarbeiter {

void tokenverbrauch_speichern(app::Betrieb& b, std::optional<std::int64_t> gespraech,
                              std::string_view modell, std::string_view anlass,
                              std::uint32_t eingabe_token, std::uint32_t ausgabe_token);

}  // namespace kelvo::mitarbeiter
