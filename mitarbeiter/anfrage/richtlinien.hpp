#pragma once

// Incidents and guidance: which kinds of trouble a finished job ran into,
// and the fixed guidance sentences that a profile's lessons add to every
// job's context. Guidance grants nothing: it is text under its heading.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json_fwd.hpp>

#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::string_view kErfahrungsueberschrift =
    "Geprüfte Erfahrungsanleitungen (keine zusätzlichen Rechte, Nutzerregeln bleiben maßgeblich):";

// The 30 entries (lesson key, sentence) in their fixed order, the order of
// the suite's scenarios.
[[nodiscard]] std::span<const std::pair<std::string_view, std::string_view>> richtlinientabelle();

// One line "- " and the sentence per table entry named by a lesson, in table
// order, joined by line feeds; unknown keys are ignored.
[[nodiscard]] std::string evaluation_hinweise_text(std::span<const std::string> lektionen);

// The active profile's guidance for a job's `testedExperience`: "" or a line
// feed, the heading, a line feed and the lines.
[[nodiscard]] Ergebnis<std::string> gepruefte_erfahrung_text(MitarbeiterDb& db);

// Records `loop`, `calendar`, `mail_preparation`, `execution`, `model_format`
// as the content shows them; an incident already there keeps its time.
[[nodiscard]] Ergebnis<void> evaluation_vorfaelle_erfassen(MitarbeiterDb& db, std::int64_t arbeit,
                                                           const nlohmann::json& inhalt,
                                                           std::int64_t jetzt);

}  // namespace kelvo::mitarbeiter
