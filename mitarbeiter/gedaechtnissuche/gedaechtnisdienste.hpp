#pragma once

// The co-worker's memory search as the settings and the embedding model
// allow it, and the memory ids a result names. The access to the embedding
// model and the search come in as functions (none given: no embedding model,
// an empty result).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "mitarbeiter/gedaechtnissuche/gedaechtnissuche.hpp"
#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

struct Gedaechtnisdienste {
    // The embedding access, none when no model is set, or the notice why words must do.
    std::function<Suchzugangsergebnis()> suchzugang_laden;
    // The memory search result object for the query.
    std::function<Ergebnis<nlohmann::json>(MitarbeiterDb&, std::string_view frage,
                                           const Suchzugang*)>
        gedaechtnis_suchen;
};

// The tool's dienste: `suchzugang_laden` over the runtime and the memory search.
[[nodiscard]] Gedaechtnisdienste gedaechtnisdienste(
    app::Betrieb& betrieb, std::shared_ptr<platform::Schluesselbund> schluesselbund);

// Without `semantischeSuche` the embedding access is never prepared; a notice
// downgrades to the word search and stands in `suchHinweis`.
[[nodiscard]] Ergebnis<nlohmann::json> gedaechtnis_suche_ausfuehren(
    MitarbeiterDb& db, const Gedaechtnisdienste& dienste, std::string_view frage);

// The integer `erinnerung` of every element of `gedaechtnis`, in order.
[[nodiscard]] std::vector<std::int64_t> erinnerungen_aus_ergebnis(std::string_view text);

}  // namespace kelvo::mitarbeiter
