/*
 * Reads and changes the calendar colour map, which lives as one JSON text under a single meta key.
 * A change loads the whole map, edits one entry and writes the whole map back, so the read and the
 * write must share one transaction. Addresses are trimmed before use, and colours are trimmed,
 * checked and lower-cased.
 */
#include "app/pim/kalenderfarben.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <utility>

#include "core/utf8.hpp"
#include "platform/text.hpp"
#include "store/sqlite.hpp"

namespace kelvo::app {

namespace {

constexpr std::string_view kSchluessel = "kalender_farben";

// Parsing runs with exceptions off, so bad JSON comes back as a discarded value. One value that is
// not a string discards the whole map, not just its entry.
Kalenderfarben farben_aus_json(std::string_view text) {
    auto wert = nlohmann::json::parse(text, nullptr, false);
    if (wert.is_discarded() || !wert.is_object()) return {};
    Kalenderfarben farben;
    for (const auto& [adresse, farbe] : wert.items()) {
        if (!farbe.is_string()) return {};
        farben.emplace(adresse, farbe.get<std::string>());
    }
    return farben;
}

// The length is tested first, which makes t[0] and begin() + 1 valid for empty input. The lambda
// takes unsigned char because isxdigit is undefined for negative values.
bool ist_farbe(std::string_view t) {
    return t.size() == 7 && t[0] == '#' && std::all_of(t.begin() + 1, t.end(), [](unsigned char c) {
               return std::isxdigit(c) != 0;
           });
}

}  // namespace

AppResult<Kalenderfarben> kalender_farben_lesen(store::Store& store) {
    auto wert = store::store_get_meta(store, kSchluessel);
    if (!wert) return std::unexpected(AppError::store(std::move(wert.error())));
    if (!*wert) return Kalenderfarben{};
    return farben_aus_json(**wert);
}

AppResult<void> kalender_farbe_schreiben(store::Store& store, std::string_view adresse,
                                         std::optional<std::string_view> farbe) {
    const auto kalender = std::string(core::utf8::trimmen(adresse));
    if (kalender.empty()) return std::unexpected(AppError::ungueltig("Kein Kalender genannt."));
    // The settings page and the co-worker write through different connections: reading and
    // writing the map in one IMMEDIATE transaction keeps the other side's change.
    auto t = store::Transaktion::beginnen(store.db(), store::Transaktion::Art::Immediate);
    if (!t) return std::unexpected(AppError::store(std::move(t.error())));
    // An unreadable stored value arrives here as an empty map, so this write replaces it.
    auto farben = kalender_farben_lesen(store);
    if (!farben) return std::unexpected(std::move(farben.error()));
    const auto neu = farbe ? core::utf8::trimmen(*farbe) : std::string_view();
    // An absent colour and a blank one take the same path; erasing an address that has no entry
    // changes nothing.
    if (neu.empty()) {
        farben->erase(kalender);
    } else {
        if (!ist_farbe(neu))
            return std::unexpected(AppError::ungueltig("„" + std::string(neu) +
                                                       "“ ist keine Farbe der Form #rrggbb."));
        (*farben)[kalender] = platform::klein_ascii(neu);
    }
    std::string text;
    // dump() throws when a string is not valid UTF-8, which an address from the caller could be.
    try {
        text = nlohmann::json(*farben).dump();
    } catch (const nlohmann::json::exception& e) {
        return std::unexpected(
            AppError::ablage(std::string("Palette nicht ablegbar: ") + e.what()));
    }
    if (auto r = store::store_set_meta(store, kSchluessel, text); !r)
        return std::unexpected(AppError::store(std::move(r.error())));
    if (auto r = t->commit(); !r) return std::unexpected(AppError::store(std::move(r.error())));
    return {};
}

}  // namespace kelvo::app
