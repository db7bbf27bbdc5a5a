#pragma once

// The history of one memory entry: its versions, conflicts and orders.

#include <cstdint>

#include <nlohmann/json.hpp>

#include "mitarbeiter/kontext/mitarbeiterfehler.hpp"
#include "store/sqlite.hpp"

namespace kelvo::kontext {

// Whether the entry belongs to the topic of `gespraech`.
[[nodiscard]] Ergebnis<bool> erinnerung_im_thema(store::Verbindung& v, std::int64_t gespraech,
                                                 std::int64_t erinnerung);
// [{"version","nummer","text","beleg","zitat","quelle","zeit"}] of the entry's versions whose
// evidence is a message of the topic, the newest first.
[[nodiscard]] Ergebnis<nlohmann::json> versionsverlauf_laden(store::Verbindung& v,
                                                             std::int64_t gespraech,
                                                             std::int64_t erinnerung);
// [{"id","alt","neu","grund","status"}] of the entry's conflicts, the newest first.
[[nodiscard]] Ergebnis<nlohmann::json> konfliktverlauf_laden(store::Verbindung& v,
                                                             std::int64_t erinnerung);
// [{"art","zustand","quelle","zeit"}] of the entry's last 100 orders, the newest first.
[[nodiscard]] Ergebnis<nlohmann::json> ordnungsverlauf_laden(store::Verbindung& v,
                                                             std::int64_t erinnerung);

}  // namespace kelvo::kontext
