/*
 * Keeps earlier live answers as one JSON object under a single settings key. A lookup parses the
 * whole text, and a write loads it, inserts, evicts and stores it again under the planning lock.
 * Loading takes no lock of its own, so code that loads in order to write back has to hold the lock
 * across both steps.
 */
#include "app/planung/termincache.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "app/planung/speicher.hpp"
#include "core/json.hpp"

namespace kelvo::app {

std::string planning_cache_kennung(std::string_view kalender_id, std::int64_t start_ms,
                                   std::int64_t ende_ms) {
    // Quoting the id keeps the identity unambiguous when the id itself holds quotes, commas or
    // brackets, and lets planning_termine_cache_verwerfen parse it back.
    return fmt::format("[{},{},{}]", core::json::quote(kalender_id), start_ms, ende_ms);
}

std::expected<Termincache, std::string> planning_termine_cache_laden(store::Store& db) {
    auto text = store::store_get_meta(db, kPlanungTermineSchluessel);
    if (!text) return std::unexpected(store::store_fehler_text(text.error()));
    Termincache cache;
    if (!*text) return cache;
    auto wert = core::json::parse(**text);
    // Broken text is no error here, so the next write simply replaces it.
    if (!wert || !wert->is_object()) return cache;
    for (auto& [k, v] : wert->items()) cache.emplace(k, std::move(v));
    return cache;
}

std::string planning_termine_cache_text(const Termincache& cache) {
    nlohmann::json objekt = nlohmann::json::object();
    for (const auto& [k, v] : cache) objekt[k] = v;
    return core::json::dump(objekt);
}

std::expected<std::optional<nlohmann::json>, std::string> planning_termine_cache_lesen(
    store::Store& db, std::string_view kalender_id, std::int64_t start_ms, std::int64_t ende_ms) {
    auto cache = planning_termine_cache_laden(db);
    if (!cache) return std::unexpected(std::move(cache.error()));
    const auto e = cache->find(planning_cache_kennung(kalender_id, start_ms, ende_ms));
    if (e == cache->end()) return std::nullopt;
    return std::move(e->second);
}

std::expected<void, std::string> planning_termine_cache_schreiben(store::Store& db,
                                                                  std::string_view kalender_id,
                                                                  std::int64_t start_ms,
                                                                  std::int64_t ende_ms,
                                                                  const nlohmann::json& antwort) {
    // Taken before the load: two writers starting from the same state would otherwise lose the
    // entry of whichever stored first.
    auto sperre = planungsspeicher_sperre().sperren();
    if (!sperre) return std::unexpected(std::string(kPlanungsspeicherWeg));
    auto cache = planning_termine_cache_laden(db);
    if (!cache) return std::unexpected(std::move(cache.error()));
    (*cache)[planning_cache_kennung(kalender_id, start_ms, ende_ms)] = antwort;
    // The byte limit applies to the serialised text, so it is built anew after an eviction. The
    // loop ends at the latest with the empty cache, whose text "{}" meets both limits. The new
    // entry gets no protection: an answer that is too large on its own is evicted as well, and the
    // call still succeeds.
    for (;;) {
        auto text = planning_termine_cache_text(*cache);
        if (cache->size() <= kTermincacheEintraege && text.size() <= kTermincacheBytes) {
            if (auto r = store::store_set_meta(db, kPlanungTermineSchluessel, text); !r)
                return std::unexpected(store::store_fehler_text(r.error()));
            return {};
        }
        // The oldest goes; on equal times the identity that sorts first.
        auto aeltester = cache->begin();
        for (auto e = cache->begin(); e != cache->end(); ++e)
            if (planung_zeit_lesen(e->second, "fetchedAtMs") <
                planung_zeit_lesen(aeltester->second, "fetchedAtMs"))
                aeltester = e;
        cache->erase(aeltester);
    }
}

void planning_termine_cache_verwerfen(Termincache& cache,
                                      const std::vector<std::string>& kalender_ids) {
    std::erase_if(cache, [&](const auto& eintrag) {
        auto kennung = core::json::parse(eintrag.first);
        if (!kennung || !kennung->is_array() || kennung->size() != 3 ||
            !(*kennung)[0].is_string() || !(*kennung)[1].is_number_integer() ||
            !(*kennung)[2].is_number_integer())
            return false;
        return std::ranges::find(kalender_ids, (*kennung)[0].template get<std::string>()) !=
               kalender_ids.end();
    });
}

}  // namespace kelvo::app
