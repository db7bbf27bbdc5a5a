#pragma once

// One follow-up read back as its record, with its reply condition when it has one: what the work
// plan's tools, the daily briefing and the overview show of an entry.

#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::string_view kWiedervorlageFehlt =
    "Wiedervorlage in diesem Gespräch nicht gefunden.";

// One entry of the selected conversation as its record (with its condition when it has one).
[[nodiscard]] Ergebnis<nlohmann::json> wiedervorlage_laden(MitarbeiterDb& db, std::int64_t id);

}  // namespace kelvo::mitarbeiter
