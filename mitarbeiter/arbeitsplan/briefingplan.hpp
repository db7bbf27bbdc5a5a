#pragma once

// The daily briefing's schedule: due once per local day of the plan's zone from the planned time
// on (working days only when asked), written as one 'briefing' message together with the day in
// meta "briefing:tag"; days the program did not run get none afterwards. The work-plan checks of
// the co-worker cycle run through the services set here.

#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

#include "app/laufzeit/betrieb.hpp"
#include "mitarbeiter/arbeit/schleife.hpp"
#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

// The plan and its day when the day's briefing is due and its conversation open; reads only.
[[nodiscard]] Ergebnis<std::optional<FaelligesBriefing>> tagesbriefing_faellig(MitarbeiterDb& db,
                                                                               std::int64_t jetzt);
// Writes the message and the day when, inside the write transaction, the same plan and day are
// still due; false when not.
[[nodiscard]] Ergebnis<bool> tagesbriefing_schreiben(MitarbeiterDb& db,
                                                     const FaelligesBriefing& faellig,
                                                     std::int64_t jetzt,
                                                     const nlohmann::json& briefing);

// The cycle's due report, briefing check, build and write over the runtime `b`.
void arbeitsplan_dienste_setzen(Zyklusdienste& d, app::Betrieb& b);

}  // namespace kelvo::mitarbeiter
