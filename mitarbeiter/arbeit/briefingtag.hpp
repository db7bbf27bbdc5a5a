#pragma once

// The local day for which the daily briefing is due now: from the plan's
// minute until local midnight the same day comes back, so the work plan
// serves one briefing per day by storing the day it served.

#include <cstdint>
#include <optional>
#include <string>

#include "mitarbeiter/speicher/einstellungen/einstellungen.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::string_view kZeitpunktUngueltig = "Ungültiger Zeitpunkt.";

// Days since 1970-01-01 of an instant (floor division).
[[nodiscard]] std::int64_t tage_abrunden(std::int64_t ms);
// Only days of four-digit years can be named as a day key.
[[nodiscard]] bool darstellbar(std::int64_t tage);
// The day key "YYYY-MM-DD" of a day count.
[[nodiscard]] std::string tagesschluessel(std::int64_t tage);

// The local date "YYYY-MM-DD" in the plan's zone, none while not due, or the
// plan's error (checked also when the plan is off). Pure.
[[nodiscard]] Ergebnis<std::optional<std::string>> briefing_faelliger_tag(const BriefingPlan& plan,
                                                                          std::int64_t jetzt_ms);

}  // namespace kelvo::mitarbeiter
