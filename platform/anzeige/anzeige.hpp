#pragma once

// The module's own entries behind its table (anzeige_modul.hpp).

#include "platform/anzeige_modul.hpp"

namespace kelvo::platform {

[[nodiscard]] std::expected<std::string, SvgFehler> rsvg_als_png(std::string_view svg, int breite,
                                                                 int hoehe);

[[nodiscard]] std::expected<void, BenachrichtigungFehler> notify_zeigen(std::string_view titel,
                                                                        std::string_view text);

}  // namespace kelvo::platform
