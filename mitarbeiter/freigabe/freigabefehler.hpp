#pragma once

// An approved action whose execution failed: a provider's clean refusal of
// an inbox rule's sender is `failed` (nothing changed); anything else is
// `ausgang_pruefen` (the user checks with the provider). The proposing job
// is closed with its failure and a job card, together with the action.

#include <cstdint>

#include <nlohmann/json.hpp>

#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

[[nodiscard]] Ergebnis<void> record_approval_failure(store::Verbindung& v, std::int64_t aktion,
                                                     const nlohmann::json& fehler,
                                                     std::int64_t jetzt);

}  // namespace kelvo::mitarbeiter
