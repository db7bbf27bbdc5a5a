#pragma once

// The daily budget of model calls: one row per UTC day in `verbrauch`; the
// test and the increment are one statement, so two bookers never both take
// the last call of a day.

#include <cstdint>
#include <string_view>

#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::int64_t kTagMs = 86'400'000;
inline constexpr std::string_view kTageslimitErreicht =
    "Tageslimit erreicht. Wartende Arbeit wird morgen fortgesetzt; das Limit kannst du im Chat "
    "anpassen.";

// The budget day of a time: milliseconds divided by a day, toward zero.
[[nodiscard]] constexpr std::int64_t budget_tag(std::int64_t ms) { return ms / kTagMs; }

// True when a call was booked, false when the day was already at the limit.
[[nodiscard]] Ergebnis<bool> tagesbudget_buchen(MitarbeiterDb& db, std::int64_t jetzt,
                                                std::uint32_t limit);
// The calls booked on the budget day of `jetzt`; 0 when none or unreadable.
[[nodiscard]] std::int64_t tagesbudget_verbraucht(MitarbeiterDb& db, std::int64_t jetzt);

}  // namespace kelvo::mitarbeiter
