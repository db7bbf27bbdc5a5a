/*
 * Maps mail categories to colours: a chosen colour comes from a JSON object in the store's meta
 * values, and other known categories get a palette colour computed from their name. Both changing
 * functions go through karte_aendern, which reads the map, applies a lambda and writes the whole
 * map back in one transaction. Loading merges the map with the known categories and marks which
 * colours were chosen.
 */
#include "app/mail/kategorie_farben.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "core/utf8.hpp"
#include "store/mail/adressen.hpp"
#include "store/sqlite.hpp"

namespace kelvo::app {

namespace {

constexpr std::string_view kSchluessel = "kategorie_farben";
// Order and length are part of the result: palettenfarbe indexes by remainder, so moving or adding
// an entry recolours categories that have no chosen colour.
constexpr std::array<std::string_view, 9> kPalette{"#d96a6a", "#d9975f", "#c9b458",
                                                   "#6fbf73", "#5fa9d9", "#8f7fd9",
                                                   "#d97fb8", "#5fc2b8", "#9aa3ad"};

using Farbkarte = std::map<std::string, std::string>;

// An unreadable value counts as an empty map; the next write replaces it.
AppResult<Farbkarte> karte_lesen(store::Store& store) {
    auto wert = store::store_get_meta(store, kSchluessel);
    if (!wert) return std::unexpected(AppError::store(std::move(wert.error())));
    Farbkarte karte;
    if (!*wert) return karte;
    // With exceptions turned off, broken JSON comes back as a discarded value, which the next line
    // turns into an empty map.
    auto j = nlohmann::json::parse(**wert, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return karte;
    for (const auto& [name, farbe] : j.items()) {
        // One value that is not a string voids the whole map, including entries already read:
        // {"A":"#fff","B":3} gives no colours at all.
        if (!farbe.is_string()) return Farbkarte{};
        karte[name] = farbe.get<std::string>();
    }
    return karte;
}

AppResult<void> karte_schreiben(store::Store& store, const Farbkarte& karte) {
    nlohmann::json j = nlohmann::json::object();
    for (const auto& [name, farbe] : karte) j[name] = farbe;
    std::string text;
    // dump() throws on strings that are not valid UTF-8; caught here, this becomes an error value
    // like the other failures.
    try {
        text = j.dump();
    } catch (const nlohmann::json::exception& e) {
        return std::unexpected(
            AppError::ablage(std::string("Palette nicht ablegbar: ") + e.what()));
    }
    if (auto r = store::store_set_meta(store, kSchluessel, text); !r)
        return std::unexpected(AppError::store(std::move(r.error())));
    return {};
}

// The settings page writes through the reader's connection, the co-worker through the core's:
// the read and the write of one change are one IMMEDIATE transaction, so neither side's
// change is lost to the other's.
template <class Aenderung>
AppResult<void> karte_aendern(store::Store& store, Aenderung aendern) {
    auto t = store::Transaktion::beginnen(store.db(), store::Transaktion::Art::Immediate);
    if (!t) return std::unexpected(AppError::store(std::move(t.error())));
    auto karte = karte_lesen(store);
    if (!karte) return std::unexpected(std::move(karte.error()));
    aendern(*karte);
    if (auto r = karte_schreiben(store, *karte); !r) return r;
    // The returns above skip this commit, so a failed read or write does not commit a change.
    if (auto r = t->commit(); !r) return std::unexpected(AppError::store(std::move(r.error())));
    return {};
}

}  // namespace

// "A" is byte 65 and 65 % 9 = 2, so it gets "#c9b458". "AB" and "BA" both sum to 131, leave 5 and
// share "#8f7fd9". Bytes are summed as unsigned, since signed ones would subtract for non-ASCII
// names and change the colour.
std::string_view palettenfarbe(std::string_view name) {
    std::uint64_t summe = 0;
    for (unsigned char c : name) summe += c;
    return kPalette[summe % kPalette.size()];
}

AppResult<std::vector<KategorieFarbeDto>> kategorie_farben_laden(store::Store& store) {
    // Runs before the known categories are listed, so that names from the stored mail are already
    // among them.
    if (auto r = store::store_backfill_kategorien_bekannt(store); !r)
        return std::unexpected(AppError::store(std::move(r.error())));
    auto karte = karte_lesen(store);
    if (!karte) return std::unexpected(std::move(karte.error()));
    auto bekannt = store::store_list_kategorien_bekannt(store);
    if (!bekannt) return std::unexpected(AppError::store(std::move(bekannt.error())));
    // The set removes duplicates and gives the byte order; a name that occurs only in the colour
    // map is listed too.
    std::set<std::string> namen(bekannt->begin(), bekannt->end());
    for (const auto& [name, farbe] : *karte) namen.insert(name);
    std::vector<KategorieFarbeDto> liste;
    for (const auto& name : namen) {
        auto it = karte->find(name);
        if (it != karte->end())
            liste.push_back({name, it->second, true});
        else
            liste.push_back({name, std::string(palettenfarbe(name)), false});
    }
    return liste;
}

AppResult<void> kategorie_farbe_schreiben(store::Store& store, std::string_view name,
                                          std::string_view farbe) {
    auto getrimmt = core::utf8::trimmen(name);
    // A blank name is refused before a transaction is opened.
    if (getrimmt.empty())
        return std::unexpected(AppError::ablage("Eine Kategorie braucht einen Namen."));
    return karte_aendern(
        store, [&](Farbkarte& karte) { karte[std::string(getrimmt)] = std::string(farbe); });
}

AppResult<void> kategorie_farbe_entfernen(store::Store& store, std::string_view name) {
    // Erasing a name without an entry changes nothing and still succeeds. The name is not trimmed
    // here, so " A" does not remove "A".
    return karte_aendern(store, [&](Farbkarte& karte) { karte.erase(std::string(name)); });
}

}  // namespace kelvo::app
