#pragma once

// The memory search as the settings and the embedding model allow it, and
// the memory ids a result names. The memory search itself and the embedding
// reader live with the memory; until they are built here they come in as
// functions (none given: no embedding model, an empty result).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

// A usable embedding configuration with the conversation it searches for.
struct Einbettung {
    nlohmann::json konfiguration;
    std::int64_t gespraech = 0;
};

struct Gedaechtnisdienste {
    // The configured embedding model, none when none is set, or a failure text.
    std::function<Ergebnis<std::optional<nlohmann::json>>()> einbettungsmodell_lesen;
    // The memory search result object for the query.
    std::function<Ergebnis<nlohmann::json>(MitarbeiterDb&, std::string_view frage,
                                           const std::optional<Einbettung>&)>
        gedaechtnis_suchen;
};

// Without `semantischeSuche` the embedding model is never asked; a failing
// reader downgrades to the word search and says why in `suchHinweis`.
[[nodiscard]] Ergebnis<nlohmann::json> gedaechtnis_suche_ausfuehren(
    MitarbeiterDb& db, const Gedaechtnisdienste& dienste, std::string_view frage);

// The integer `erinnerung` of every element of `gedaechtnis`, in order.
[[nodiscard]] std::vector<std::int64_t> erinnerungen_aus_ergebnis(std::string_view text);

}  // namespace kelvo::mitarbeiter
