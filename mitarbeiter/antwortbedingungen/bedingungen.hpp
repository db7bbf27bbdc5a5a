#pragma once

// The reply condition of a follow-up ("remind me only if X does not answer"): prepared from the
// source mail in tarvex.db, kept as one row of follow_up_conditions per follow-up with the result
// of its last check, shown in the follow-up's record, and checked once the follow-up is due. A
// found reply settles the follow-up; "no reply" is only claimed over a fresh, complete copy of the
// mailbox, everything else is "unknown" with its reason. tarvex.db is read only under the
// runtime's reader, one read transaction per condition.

#include <cstdint>

#include <nlohmann/json.hpp>

#include "app/laufzeit/betrieb.hpp"
#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::int64_t kBedingungsabstandMs = 30'000;
inline constexpr std::int64_t kFrischeMs = 900'000;

// The condition a save stores: from the source after the save, the argument (none when the key
// is absent; null removes), the stored condition (null when none) and the time of the save.
// Null means no condition.
[[nodiscard]] Ergebnis<nlohmann::json> prepare_condition(app::Betrieb& b,
                                                         const nlohmann::json& quelle,
                                                         const nlohmann::json* argument,
                                                         const nlohmann::json& gespeichert,
                                                         std::int64_t jetzt);

// Equal in kind, account, source mail and expected sender; null only equals null.
[[nodiscard]] bool conditions_equal(const nlohmann::json& a, const nlohmann::json& b);

// Inserts, replaces (a changed text clears the check state) or, for null, removes.
[[nodiscard]] Ergebnis<void> store_condition(store::Verbindung& v, std::int64_t id,
                                             const nlohmann::json& bedingung);
// Adds `condition` and `conditionCheck` to a record whose follow-up has a condition.
[[nodiscard]] Ergebnis<void> attach_condition(store::Verbindung& v, nlohmann::json& eintrag);

// Checks the conditions of at most 100 open, due follow-ups of open conversations not checked in
// the last 30,000 ms; answers how many were settled.
[[nodiscard]] Ergebnis<std::int64_t> check_due_conditions(MitarbeiterDb& db, app::Betrieb& b,
                                                          std::int64_t jetzt);

}  // namespace kelvo::mitarbeiter
