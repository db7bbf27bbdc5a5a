#pragma once

// Stages of a large job: at most 32 tool steps, then the job pauses and asks
// the user whether to go on. The stage report says what the action records
// confirm, never what the model claims.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mitarbeiter/speicher/speicher.hpp"
#include "mitarbeiter/werkzeuge/werkzeugregister.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::int64_t kEtappenSchritte = 32;

[[nodiscard]] bool werkzeugergebnis_ist_erfolg(const nlohmann::json& ergebnis);
[[nodiscard]] bool ergebnis_hat_offene_schritte(const nlohmann::json& ergebnis);
[[nodiscard]] std::string_view etappen_folgetext(bool hat_schritte);
[[nodiscard]] std::string_view erledigt_bezeichnung(std::string_view werkzeug);

// The report of the job's current stage (the handle's conversation is the
// job's); reads only. With `vorrat` (the chat's poll) what each confirmed change's stored result
// adds is kept by the result's bytes.
[[nodiscard]] Ergebnis<nlohmann::json> etappenbericht_erstellen(const Werkzeugregister& register_,
                                                                MitarbeiterDb& db,
                                                                std::int64_t arbeit,
                                                                const nlohmann::json& inhalt,
                                                                bool vorrat = false);

// The report as the user reads it on the job card (`status` is the job's): `next` says what
// waits on the user or what comes next in the program's words, not the model's next-step text,
// and `remaining` names no plan the interface does not show.
[[nodiscard]] Ergebnis<nlohmann::json> etappe_fuer_nutzer(MitarbeiterDb& db, std::int64_t arbeit,
                                                          nlohmann::json bericht,
                                                          std::string_view status);

// Ends the stage: report into the history, the job card and the question in
// the chat, the job in `stage_wait` — together or not at all. A job that is
// no longer active is left alone.
[[nodiscard]] Ergebnis<void> etappenfrage_stellen(const Werkzeugregister& register_,
                                                  MitarbeiterDb& db, std::int64_t arbeit,
                                                  const nlohmann::json& inhalt, std::int64_t jetzt);

}  // namespace kelvo::mitarbeiter
