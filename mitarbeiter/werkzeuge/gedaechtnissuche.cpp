/*
 * Runs a memory search with the best means at hand and extracts the memory ids from a result text.
 * The settings decide first whether an embedding model is looked up at all; without a usable one
 * the same search runs with no embedding. Only failing settings or a failing search end in an
 * error, since trouble with the model merely weakens the search.
 */
#include "mitarbeiter/werkzeuge/gedaechtnissuche.hpp"

#include "core/json.hpp"
#include "mitarbeiter/speicher/einstellungen.hpp"

namespace kelvo::mitarbeiter {

using nlohmann::json;

namespace {

// Single way into the injected search; `std::nullopt` as embedding asks for the search without a
// model.
Ergebnis<json> suchen(MitarbeiterDb& db, const Gedaechtnisdienste& d, std::string_view frage,
                      const std::optional<Einbettung>& einbettung) {
    // Calling an empty std::function would throw, so a missing search counts as success with an
    // empty object, from which erinnerungen_aus_ergebnis reads no ids.
    if (!d.gedaechtnis_suchen) return json::object();
    return d.gedaechtnis_suchen(db, frage, einbettung);
}

}  // namespace

Ergebnis<json> gedaechtnis_suche_ausfuehren(MitarbeiterDb& db, const Gedaechtnisdienste& dienste,
                                            std::string_view frage) {
    // Unlike a failing model reader, unreadable settings stop the search: without them it is
    // unknown whether the semantic search is allowed.
    auto e = mitarbeiter_einstellungen_laden(db);
    if (!e) return std::unexpected(e.error());
    // The order matters: with the setting off the reader is not called, and the second test keeps
    // an empty std::function from being called below.
    if (!e->kontext.semantischeSuche || !dienste.einbettungsmodell_lesen)
        return suchen(db, dienste, frage, std::nullopt);
    auto modell = dienste.einbettungsmodell_lesen();
    if (!modell) {
        auto r = suchen(db, dienste, frage, std::nullopt);
        // The hint is added only to an object, because indexing a JSON array or string by key
        // throws. A failed search is returned as it is, without the model's error.
        if (r && r->is_object()) (*r)["suchHinweis"] = modell.error().text;
        return r;
    }
    // The reader succeeded but no model is configured. That is a normal state, so no hint is
    // added.
    if (!*modell) return suchen(db, dienste, frage, std::nullopt);
    // The first dereference opens the result, the second the optional; both were checked above.
    // The conversation id comes from `db`, so the embedding belongs to the conversation being
    // searched.
    return suchen(db, dienste, frage, Einbettung{std::move(**modell), db.gespraech});
}

// Tolerant by design of its return type: text that does not parse, a missing `gedaechtnis` or one
// that is no array all give an empty list, with no error to tell them apart. Elements without an
// integer id are skipped and duplicates stay, so ids 7, none, 7 come back as 7, 7.
std::vector<std::int64_t> erinnerungen_aus_ergebnis(std::string_view text) {
    std::vector<std::int64_t> ids;
    auto wert = core::json::parse(text);
    if (!wert) return ids;
    const auto* liste = json_feld(*wert, "gedaechtnis");
    if (!liste || !liste->is_array()) return ids;
    for (const auto& e : *liste)
        if (const auto id = json_ganzzahl(e, "erinnerung")) ids.push_back(*id);
    return ids;
}

}  // namespace kelvo::mitarbeiter
