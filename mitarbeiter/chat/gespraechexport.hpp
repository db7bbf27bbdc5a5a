#pragma once

// Everything mitarbeiter.db holds about one conversation as one JSON object:
// its messages, its tool actions and its jobs, with the statuses of open
// actions brought up to date first.

#include <cstdint>
#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

#include "app/laufzeit/betrieb.hpp"
#include "mitarbeiter/freigabe/belege.hpp"
#include "mitarbeiter/speicher/speicher.hpp"
#include "store/sqlite.hpp"

namespace kelvo::mitarbeiter {

inline constexpr int kExportFormat = 2;

// {aktionen (newest first), conversation, formatVersion, generatedAtUtc,
// jobs, nachrichten}; none means conversation 1.
[[nodiscard]] Ergebnis<nlohmann::json> gespraech_exportieren(app::Betrieb& b,
                                                             std::optional<std::int64_t> gespraech,
                                                             const Belegquellen& quellen = {});

}  // namespace kelvo::mitarbeiter
