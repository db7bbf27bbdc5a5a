#pragma once

// The settings page's view of the self-evaluation: one report (settings,
// active profile, today's budget, the last ten runs with their results,
// incidents, last error) and the two actions `run` and `rollback`, which
// change only the evaluation's own tables and keys.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::string_view kErfahrungsstandGeaendert =
    "Der Erfahrungsstand wurde geändert. Bitte aktualisieren.";
inline constexpr std::string_view kPruefkreislaufAus = "Prüfkreislauf zuerst einschalten.";
inline constexpr std::string_view kKeinVorherigerStand =
    "Es gibt noch keinen vorherigen Erfahrungsstand.";
inline constexpr std::string_view kUnbekannterPruefbefehl = "Unbekannter Prüfbefehl.";

// Read without a transaction: each statement sees the database as it runs.
[[nodiscard]] Ergebnis<nlohmann::json> evaluation_bericht(MitarbeiterDb& db, std::int64_t jetzt);
// In one immediate transaction: whole or not at all.
[[nodiscard]] Ergebnis<void> evaluation_steuern(MitarbeiterDb& db, std::string_view aktion,
                                                std::int64_t erwartet, std::int64_t jetzt);

// The command bodies after the window rule, each on a connection of its own.
[[nodiscard]] Ergebnis<nlohmann::json> evaluation_stand(const std::filesystem::path& datenordner,
                                                        std::int64_t jetzt);
[[nodiscard]] Ergebnis<void> evaluation_steuern_befehl(const std::filesystem::path& datenordner,
                                                       std::string_view aktion,
                                                       std::int64_t erwartet, std::int64_t jetzt);

}  // namespace kelvo::mitarbeiter
