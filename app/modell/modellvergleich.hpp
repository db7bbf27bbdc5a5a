#pragma once

// The check and the comparison of the stored model: the probe question once
// more, and the assessment of a built-in sample mail without and with
// thinking mode side by side. Both read the stored setting and key under
// one try of the core and build connections of their own; the connection
// in use stays untouched.

#include <expected>
#include <string>
#include <vector>

#include "app/laufzeit/betrieb.hpp"
#include "app/laufzeit/sichten_status.hpp"
#include "auth/speicher.hpp"

namespace kelvo::app {

// "{model} antwortet ({tokens} Token)." or the probe's error text. Not booked.
[[nodiscard]] std::expected<std::string, std::string> modell_pruefen(
    Betrieb& b, const auth::Anmeldeablage& ablage);

// Two rows, "Ohne Denkmodus" then "Mit Denkmodus"; a failed run is a row
// with `fehler`. The two runs' tokens are booked once as "vergleich".
[[nodiscard]] std::expected<std::vector<ModellVergleichDto>, std::string> modell_vergleichen(
    Betrieb& b, const auth::Anmeldeablage& ablage);

}  // namespace kelvo::app
