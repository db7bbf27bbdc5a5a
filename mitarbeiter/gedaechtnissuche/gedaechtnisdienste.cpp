/*
 * Chooses for each query between a search with embedding access and one by words alone, and reads
 * memory ids out of a result's text. The stored switch is read first, then the access loader is
 * asked; its three-way answer becomes a pointer or null for the search function. A failed settings
 * read ends in an error, while a missing model or a notice still leads to a word search.
 */
#include "mitarbeiter/gedaechtnissuche/gedaechtnisdienste.hpp"

#include "core/json.hpp"
#include "core/json_felder.hpp"
#include "mitarbeiter/speicher/einstellungen/einstellungen.hpp"

namespace kelvo::mitarbeiter {

using nlohmann::json;

namespace {

Ergebnis<json> suchen(MitarbeiterDb& db, const Gedaechtnisdienste& d, std::string_view frage,
                      const Suchzugang* zugang) {
    if (!d.gedaechtnis_suchen) return json::object();
    return d.gedaechtnis_suchen(db, frage, zugang);
}

}  // namespace

Gedaechtnisdienste gedaechtnisdienste(app::Betrieb& betrieb,
                                      std::shared_ptr<platform::Schluesselbund> schluesselbund) {
    // `betrieb` is captured by reference and must outlive the returned functions; the key store is
    // kept alive by the shared pointer.
    return {.suchzugang_laden =
                [&betrieb, schluesselbund] { return suchzugang_laden(betrieb, schluesselbund); },
            .gedaechtnis_suchen =
                [](MitarbeiterDb& db, std::string_view frage, const Suchzugang* zugang) {
                    return gedaechtnis_suchen(db, frage, zugang);
                }};
}

Ergebnis<json> gedaechtnis_suche_ausfuehren(MitarbeiterDb& db, const Gedaechtnisdienste& dienste,
                                            std::string_view frage) {
    // Only the switch is read: the stored record as it is.
    auto e = gespeicherte_einstellungen_laden(db);
    if (!e) return std::unexpected(e.error());
    if (!e->kontext.semantischeSuche || !dienste.suchzugang_laden)
        return suchen(db, dienste, frage, nullptr);
    auto zugang = dienste.suchzugang_laden();
    if (auto* hinweis = std::get_if<std::string>(&zugang)) {
        auto r = suchen(db, dienste, frage, nullptr);
        // Replaces the general hint that `gedaechtnis_suchen` writes for a null access with the
        // actual reason.
        if (r && r->is_object()) (*r)["suchHinweis"] = *hinweis;
        return r;
    }
    auto* z = std::get_if<Suchzugang>(&zugang);
    if (!z) return suchen(db, dienste, frage, nullptr);
    // Set before searching, because the embedding calls' usage is booked to this conversation.
    z->gespraech = db.gespraech;
    return suchen(db, dienste, frage, z);
}

std::vector<std::int64_t> erinnerungen_aus_ergebnis(std::string_view text) {
    std::vector<std::int64_t> ids;
    auto wert = core::json::parse(text);
    if (!wert) return ids;
    const auto* liste = core::json::feld(*wert, "gedaechtnis");
    if (!liste || !liste->is_array()) return ids;
    // An element without a fitting integer is skipped; a repeated id stays repeated.
    for (const auto& e : *liste)
        if (const auto id = json_ganzzahl(e, "erinnerung")) ids.push_back(*id);
    return ids;
}

}  // namespace kelvo::mitarbeiter
