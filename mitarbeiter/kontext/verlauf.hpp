#pragma once

// The history of one memory entry for the memory page: its versions whose
// evidence lies in the topic, its conflicts of every status and its newest
// order changes. Only reads.

#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mitarbeiter/kontext/mitarbeiterfehler.hpp"
#include "store/sqlite.hpp"

namespace kelvo::kontext {

inline constexpr std::string_view kNichtImThema = "Erinnerung gehört nicht zum aktuellen Thema.";

// {"einordnungen","konflikte","versionen"}.
[[nodiscard]] Ergebnis<nlohmann::json> erinnerung_verlauf(store::Verbindung& v,
                                                          std::int64_t gespraech,
                                                          std::int64_t erinnerung);

}  // namespace kelvo::kontext
