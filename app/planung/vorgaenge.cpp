/*
 * Keeps the move journal as one JSON text in the store's meta data, an object from operation id to
 * arguments, time, state and later the result. planning_vorgang_eintragen adds a pending entry
 * before anything is sent; afterwards planning_vorgang_bestaetigen marks it done, or
 * planning_vorgang_zuruecknehmen removes it if nothing was written. Each change rewrites the whole
 * text, so reading, changing and writing happen in one hold of the planning lock; otherwise two
 * calls could overwrite each other's entries.
 */
#include "app/planung/vorgaenge.hpp"

#include "app/planung/speicher.hpp"
#include "app/planung/termincache.hpp"
#include "core/json.hpp"
#include "core/zeit/zeit.hpp"

namespace kelvo::app {

namespace {

constexpr std::string_view kUnlesbarBeimEintragen =
    "Der Stand der Verschiebevorgänge ist unlesbar. Bitte die Planung prüfen.";

// Gives a shared null for a missing member or a non-object, so callers can compare without
// checking first. The reference is valid only as long as objekt is.
const nlohmann::json& mitglied(const nlohmann::json& objekt, std::string_view key) {
    static const nlohmann::json null;
    if (!objekt.is_object()) return null;
    const auto m = objekt.find(key);
    return m == objekt.end() ? null : *m;
}

// The journal as an object of entry objects; none when it is not one.
std::optional<nlohmann::json> journal_lesen(const std::optional<std::string>& text) {
    // A missing text counts as unreadable here. planning_vorgang_eintragen passes "{}" instead,
    // since the first move has no journal yet.
    auto wert = core::json::parse(text.value_or(""));
    if (!wert || !wert->is_object()) return std::nullopt;
    // One entry that is no object makes the whole journal unreadable, so it is reported and not
    // written over.
    for (const auto& [_, eintrag] : wert->items())
        if (!eintrag.is_object()) return std::nullopt;
    return std::move(*wert);
}

std::expected<void, std::string> schreiben(store::Store& db, std::string_view key,
                                           const std::string& text) {
    if (auto r = store::store_set_meta(db, key, text); !r)
        return std::unexpected(store::store_fehler_text(r.error()));
    return {};
}

// Everything but the exact text "done" counts as open, also a missing or non-text state. Such
// entries are never dropped to make room.
bool ist_erledigt(const nlohmann::json& eintrag) {
    const auto& s = mitglied(eintrag, "state");
    return s.is_string() && s.get_ref<const std::string&>() == "done";
}

// Takes no lock itself: planning_vorgang_eintragen calls it while holding one.
std::expected<void, std::string> caches_verwerfen(store::Store& db,
                                                  const std::vector<std::string>& kalender_ids) {
    auto cache = planning_termine_cache_laden(db);
    if (!cache) return std::unexpected(std::move(cache.error()));
    planning_termine_cache_verwerfen(*cache, kalender_ids);
    return schreiben(db, kPlanungTermineSchluessel, planning_termine_cache_text(*cache));
}

// Read, change and write the journal under the lock; `aendern` says whether to write.
template <class F>
std::expected<void, std::string> journal_aendern(store::Store& db, F&& aendern) {
    // Held until the function returns, so no other holder can change the journal between the read
    // and the write.
    auto sperre = planungsspeicher_sperre().sperren();
    if (!sperre) return std::unexpected(std::string(kPlanungsspeicherWeg));
    auto text = store::store_get_meta(db, kPlanungVorgaengeSchluessel);
    if (!text) return std::unexpected(store::store_fehler_text(text.error()));
    auto journal = journal_lesen(*text);
    if (!journal) return std::unexpected(std::string("Verschiebestand ist unlesbar."));
    auto schreiben_noetig = aendern(*journal);
    if (!schreiben_noetig) return std::unexpected(std::move(schreiben_noetig.error()));
    // False is a success that leaves the stored text untouched.
    if (!*schreiben_noetig) return {};
    return schreiben(db, kPlanungVorgaengeSchluessel, core::json::dump(*journal));
}

}  // namespace

std::expected<std::optional<nlohmann::json>, std::string> planning_vorgang_eintragen(
    store::Store& db, std::string_view vorgang, const nlohmann::json& argumente,
    const std::vector<std::string>& kalender_ids) {
    auto sperre = planungsspeicher_sperre().sperren();
    if (!sperre) return std::unexpected(std::string(kPlanungsspeicherWeg));
    auto text = store::store_get_meta(db, kPlanungVorgaengeSchluessel);
    if (!text) return std::unexpected(store::store_fehler_text(text.error()));
    // The exact text from before, kept for the way back if dropping the caches fails. It also
    // brings back an entry removed to make room.
    const std::string vorher = text->value_or("{}");
    auto journal = journal_lesen(vorher);
    if (!journal) return std::unexpected(std::string(kUnlesbarBeimEintragen));
    const std::string id(vorgang);
    if (const auto e = journal->find(id); e != journal->end()) {
        // Compared before the state, so a finished id never hands its result to a different move.
        if (!core::json::gleich(mitglied(*e, "arguments"), argumente))
            return std::unexpected(std::string(
                "Diese Vorgangskennung wurde bereits für einen anderen Termin verwendet."));
        // A done entry without a result gives a value holding JSON null, not an empty optional;
        // the caller would take the latter as leave to send.
        if (ist_erledigt(*e)) return std::optional<nlohmann::json>(mitglied(*e, "result"));
        return std::unexpected(std::string(
            "Dieser Verschiebevorgang ist bereits eingetragen oder noch unbestätigt. Bitte beide "
            "Kalender aktualisieren; nicht erneut ausführen."));
    }
    // Checked after the lookup, so a repeat still gets its answer when the journal is full. Only
    // the oldest done entry makes room. With done entries at 50, 7 and 7, the first of the two
    // sevens in key order goes, because a later one must be strictly older to replace it.
    if (journal->size() >= kVorgaengeHoechstens) {
        std::optional<std::string> aeltester;
        std::int64_t zeit = 0;
        for (const auto& [k, eintrag] : journal->items())
            if (ist_erledigt(eintrag) && (!aeltester || planung_zeit_lesen(eintrag, "at") < zeit)) {
                aeltester = k;
                zeit = planung_zeit_lesen(eintrag, "at");
            }
        // Open entries are not sacrificed: without its entry, a move that may have reached
        // Exchange could be sent again.
        if (!aeltester)
            return std::unexpected(std::string(
                "Zu viele ungeklärte Verschiebevorgänge. Bitte vor weiteren Änderungen die "
                "Kalender prüfen."));
        journal->erase(*aeltester);
    }
    (*journal)[id] = {{"arguments", argumente},
                      {"at", std::max<std::int64_t>(core::jetzt_ms(), 0)},
                      {"state", "pending"}};
    // The removal and the new entry go out in one write, so if it fails the stored journal is as
    // before.
    if (auto r = schreiben(db, kPlanungVorgaengeSchluessel, core::json::dump(*journal)); !r)
        return std::unexpected(std::move(r.error()));
    if (auto r = caches_verwerfen(db, kalender_ids); !r) {
        // Nothing was sent yet: the entry goes again, in this same hold of the lock, so that
        // the id is not blocked for good. If that write fails too, it stays pending.
        (void)schreiben(db, kPlanungVorgaengeSchluessel, vorher);
        return std::unexpected(std::move(r.error()));
    }
    return std::optional<nlohmann::json>{};
}

std::expected<void, std::string> planning_vorgang_bestaetigen(store::Store& db,
                                                              std::string_view vorgang,
                                                              const nlohmann::json& ergebnis) {
    return journal_aendern(db, [&](nlohmann::json& journal) -> std::expected<bool, std::string> {
        const auto e = journal.find(std::string(vorgang));
        // A missing entry is an error and is not created, since its arguments are not known here.
        if (e == journal.end()) return std::unexpected(std::string("Verschiebevorgang fehlt."));
        (*e)["state"] = "done";
        (*e)["result"] = ergebnis;
        return true;
    });
}

std::expected<void, std::string> planning_vorgang_zuruecknehmen(store::Store& db,
                                                                std::string_view vorgang,
                                                                const nlohmann::json& argumente) {
    return journal_aendern(db, [&](nlohmann::json& journal) -> std::expected<bool, std::string> {
        const auto e = journal.find(std::string(vorgang));
        // A repeated or late call finds nothing to take back and still succeeds. A done entry
        // stays, so its result remains available for repeats.
        if (e == journal.end() || mitglied(*e, "state") != "pending" ||
            !core::json::gleich(mitglied(*e, "arguments"), argumente))
            return false;
        journal.erase(e);
        return true;
    });
}

}  // namespace kelvo::app
