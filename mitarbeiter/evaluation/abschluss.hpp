#pragma once

// The end of a run: the candidate lessons against the baseline case by case.
// Adopted only when automatic adoption is on, a control case confirms the
// gain and no case is lost; otherwise left for review or rejected.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "mitarbeiter/evaluation/faelle.hpp"
#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

// Runs inside the caller's transaction; the caller commits, so the ending is
// stored whole or not at all.
[[nodiscard]] Ergebnis<void> evaluation_abschliessen(MitarbeiterDb& db, std::int64_t lauf,
                                                     std::int64_t basis,
                                                     const std::vector<std::string>& kandidat,
                                                     std::span<const EvaluationCase> suite,
                                                     std::int64_t jetzt, bool automatisch);

}  // namespace kelvo::mitarbeiter
