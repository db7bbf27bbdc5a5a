#pragma once

// The local day for which the daily briefing is due now: from the plan's
// minute until local midnight the same day comes back, so the work plan
// serves one briefing per day by storing the day it served.

#include <cstdint>
#include <optional>
#include <string>

#include "mitarbeiter/speicher/einstellungen.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::string_view kZeitpunktUngueltig = "Ungültiger Zeitpunkt.";

// The local date "YYYY-MM-DD" in the plan's zone, none while not due, or the
// plan's error (checked also when the plan is off). Pure.
[[nodiscard]] Ergebnis<std::optional<std::string>> briefing_faelliger_tag(const BriefingPlan& plan,
                                                                          std::int64_t jetzt_ms);

}  // namespace kelvo::mitarbeiter
