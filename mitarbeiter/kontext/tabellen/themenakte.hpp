#pragma once

// The rows of a topic archive's file: the topic's conversations and commitments, the items whose
// memory references may need a review, and the reasons of versions.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "mitarbeiter/kontext/mitarbeiterfehler.hpp"
#include "store/sqlite.hpp"

namespace kelvo::kontext {

// {"archiviert","id","titel"} of the topic's conversations by id.
[[nodiscard]] Ergebnis<std::vector<nlohmann::json>> themengespraeche_laden(store::Verbindung& v,
                                                                           std::int64_t gespraech);
// {"art","faelligMs","gespraech","id","status","titel"} of the topic's titled follow-ups and
// commitments, the first due first.
[[nodiscard]] Ergebnis<std::vector<nlohmann::json>> themenzusagen_laden(store::Verbindung& v,
                                                                        std::int64_t gespraech);
// {"art","gespraech","id"} of the topic's jobs and sections with references and its unlocked
// sections.
[[nodiscard]] Ergebnis<std::vector<nlohmann::json>> pruefkandidaten_laden(store::Verbindung& v,
                                                                          std::int64_t gespraech);
// The stored reasons of every version of the topic's memories by version.
[[nodiscard]] Ergebnis<std::unordered_map<std::int64_t, std::string>> begruendungen_laden(
    store::Verbindung& v, std::int64_t gespraech);

}  // namespace kelvo::kontext
