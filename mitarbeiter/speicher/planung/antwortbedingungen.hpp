#pragma once

// The reply conditions of follow-ups (`follow_up_conditions`): one row per follow-up with its
// definition (JSON text) and the result of its last check. Transactions stay with the callers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

// The follow-up's condition is gone.
[[nodiscard]] Ergebnis<void> antwortbedingung_entfernen(store::Verbindung& v, std::int64_t id);
// Inserts or replaces the definition; a changed text clears the check state.
[[nodiscard]] Ergebnis<void> antwortbedingung_eintragen(store::Verbindung& v, std::int64_t id,
                                                        std::string_view definition);
// The condition counts as never checked.
[[nodiscard]] Ergebnis<void> antwortpruefung_zuruecksetzen(store::Verbindung& v, std::int64_t id);
// The definition and the last check's result; none without a condition.
[[nodiscard]] Ergebnis<std::optional<std::pair<std::string, std::optional<std::string>>>>
antwortbedingung_laden(store::Verbindung& v, std::int64_t id);

// A condition due for its check.
struct FaelligeBedingung {
    std::int64_t id = 0;
    std::int64_t gespraech = 0;
    std::int64_t version = 0;
    std::int64_t faellig = 0;
    std::string definition;
};
// At most 100 open follow-ups of open conversations due by `jetzt` whose condition was not
// checked after `geprueft_vor`, the first due first.
[[nodiscard]] Ergebnis<std::vector<FaelligeBedingung>> faellige_bedingungen_laden(
    store::Verbindung& v, std::int64_t jetzt, std::int64_t geprueft_vor);
// Whether the follow-up is still open at the version and with the definition of `f`.
[[nodiscard]] Ergebnis<bool> bedingung_unveraendert(store::Verbindung& v,
                                                    const FaelligeBedingung& f);
// The check's result (JSON text) and its time.
[[nodiscard]] Ergebnis<void> antwortpruefung_speichern(store::Verbindung& v, std::int64_t id,
                                                       std::string_view ergebnis,
                                                       std::int64_t jetzt);

}  // namespace kelvo::mitarbeiter
