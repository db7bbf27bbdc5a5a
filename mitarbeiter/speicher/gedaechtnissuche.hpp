#pragma once

// The memory search of the page's command and of the co-worker's tool: the
// word search of the topic archive, and the topic's active statements ranked
// by the query's words, each with the other versions of its memory. Searching
// by meaning needs an embedding access, which is not built yet: the search
// answers in word mode and says why.

#include <string_view>

#include <nlohmann/json.hpp>

#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::string_view kSuchfrageLaenge = "Suchfrage bitte mit 3–2.000 Zeichen angeben.";
inline constexpr std::string_view kOhneEinbettungsmodell =
    "Bedeutungssuche benötigt ein Einbettungsmodell unter KI-Einstellungen. Vorhandene Wortsuche "
    "wird verwendet.";
inline constexpr std::string_view kBedeutungssucheAus =
    "Bedeutungssuche ausgeschaltet. Wortsuche ist aktiv.";
inline constexpr std::string_view kSucheVeraltet = "Gedächtnis geändert. Suche bitte wiederholen.";

// The word search's object with "erinnerungen", "modus", "suchHinweis", "indexiert", "gesamt".
[[nodiscard]] Ergebnis<nlohmann::json> gedaechtnis_suchen(MitarbeiterDb& db,
                                                          std::string_view frage);

}  // namespace kelvo::mitarbeiter
