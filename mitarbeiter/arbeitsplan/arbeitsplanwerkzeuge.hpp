#pragma once

// The four work-plan tools as the model reaches them: their definitions (the family's cards),
// the argument check every call passes, the pre-check while a step is validated, the check that a
// follow-up's source exists in tarvex.db, setting the briefing plan, and the family's body. The
// two writers run only in chat jobs; none of the four waits for an approval of its own.

#include <cstdint>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/laufzeit/betrieb.hpp"
#include "mitarbeiter/speicher/speicher.hpp"
#include "mitarbeiter/werkzeuge/werkzeugregister.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::string_view kBriefingplanHinweis =
    "Lokal bei laufendem Kelvo. Außerhalb der Laufzeit wird nur das aktuelle Tagesbriefing "
    "nachgeholt; keine alten Tagesberichte.";

// `buero.briefing`, `briefing.einstellen`, `wiedervorlagen.liste`, `wiedervorlagen.speichern`.
[[nodiscard]] std::vector<Werkzeugdefinition> arbeitsplan_werkzeugdefinitionen();
// Whether the name is one of the four.
[[nodiscard]] bool ist_arbeitsplanname(std::string_view name);

// The schema and the rules beyond it; reads nothing but the arguments.
[[nodiscard]] Ergebnis<void> arbeitsplan_argumente_pruefen(std::string_view name,
                                                           const nlohmann::json& argumente);
// A source reference names a row of its account in tarvex.db; null passes.
[[nodiscard]] Ergebnis<void> arbeitsplan_quelle_pruefen(app::Betrieb& b,
                                                        const nlohmann::json& quelle);
// Everything a call is checked for before it runs: arguments, source, stored version and the
// reply condition (prepared and dropped).
[[nodiscard]] Ergebnis<void> arbeitsplan_werkzeug_pruefen(MitarbeiterDb& db, app::Betrieb& b,
                                                          std::string_view name,
                                                          const nlohmann::json& argumente,
                                                          std::int64_t jetzt);
// Merges the given fields into the stored plan and stores the settings in one immediate
// transaction; switching on binds the plan to the selected conversation.
[[nodiscard]] Ergebnis<nlohmann::json> briefing_einstellen(MitarbeiterDb& db,
                                                           const nlohmann::json& argumente);

// The family whose body job processing carries.
[[nodiscard]] Werkzeugfamilie arbeitsplan_familie();

}  // namespace kelvo::mitarbeiter
