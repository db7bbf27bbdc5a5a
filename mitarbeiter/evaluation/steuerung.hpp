#pragma once

// The settings page's view of the self-evaluation: one report (settings,
// active profile, today's budget, the last ten runs with their results,
// incidents, last error) and the two actions `run` and `rollback`, which
// change only the evaluation's own tables and keys.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "mitarbeiter/evaluation/einstellungen.hpp"
#include "mitarbeiter/speicher/evaluation/evaluation.hpp"
#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::string_view kErfahrungsstandGeaendert =
    "Der Erfahrungsstand wurde geändert. Bitte aktualisieren.";
inline constexpr std::string_view kPruefkreislaufAus = "Prüfkreislauf zuerst einschalten.";
inline constexpr std::string_view kKeinVorherigerStand =
    "Es gibt noch keinen vorherigen Erfahrungsstand.";
inline constexpr std::string_view kUnbekannterPruefbefehl = "Unbekannter Prüfbefehl.";

// The report, written straight from its records (the page polls it every 5 s); its rows are
// the tables' own (speicher/evaluation/evaluation.hpp).
struct Evaluationsbericht {
    EvaluationSettings settings;
    std::int64_t activeProfile = 1;
    bool canRollback = false;
    std::vector<std::string> lessons;
    std::int64_t suiteVersion = 0;
    std::uint64_t caseCount = 0;
    Pruefbudgetstand usage;
    std::vector<Pruefungslauf> runs;
    std::vector<Vorfallzahl> incidents;
    std::optional<std::string> error;

    static constexpr auto json_fields() {
        using E = Evaluationsbericht;
        namespace j = core::json;
        return j::record("Evaluationsbericht", j::field("settings", &E::settings),
                         j::field("activeProfile", &E::activeProfile),
                         j::field("canRollback", &E::canRollback), j::field("lessons", &E::lessons),
                         j::field("suiteVersion", &E::suiteVersion),
                         j::field("caseCount", &E::caseCount), j::field("usage", &E::usage),
                         j::field("runs", &E::runs), j::field("incidents", &E::incidents),
                         j::field("error", &E::error));
    }
};

// Read without a transaction: each statement sees the database as it runs.
[[nodiscard]] Ergebnis<Evaluationsbericht> evaluation_bericht(MitarbeiterDb& db,
                                                              std::int64_t jetzt);
// In one immediate transaction: whole or not at all.
[[nodiscard]] Ergebnis<void> evaluation_steuern(MitarbeiterDb& db, std::string_view aktion,
                                                std::int64_t erwartet, std::int64_t jetzt);

// The command bodies after the window rule, each on a connection of its own.
[[nodiscard]] Ergebnis<Evaluationsbericht> evaluation_stand(
    const std::filesystem::path& datenordner, std::int64_t jetzt);
[[nodiscard]] Ergebnis<void> evaluation_steuern_befehl(const std::filesystem::path& datenordner,
                                                       std::string_view aktion,
                                                       std::int64_t erwartet, std::int64_t jetzt);

}  // namespace kelvo::mitarbeiter
