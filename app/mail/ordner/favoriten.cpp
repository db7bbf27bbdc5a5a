/*
 * Keeps the user's folder favourites and folder order in the store and lists the messages that
 * have an assisted draft. Calls without an account fall back to the main account, and store errors
 * are turned into `AppError` on the way out. The order of favourites is one JSON array under a
 * single meta key, shared by all accounts, while ranks are set per account and folder.
 */
#include "app/mail/ordner/favoriten.hpp"

#include <nlohmann/json.hpp>

#include "app/laufzeit/kontowahl.hpp"
#include "core/utf8.hpp"
#include "store/mail/assistenz.hpp"
#include "store/mail/ordner.hpp"

namespace kelvo::app {

namespace {

constexpr std::string_view kReihe = "favoriten_reihe";

// An expected void has no value to move out, hence the separate branch.
template <class T>
AppResult<T> speicher(std::expected<T, store::StoreError> r) {
    if (!r) return std::unexpected(AppError::store(std::move(r.error())));
    if constexpr (std::is_void_v<T>)
        return {};
    else
        return std::move(*r);
}

}  // namespace

AppResult<void> ordner_favorit_setzen(store::Store& store, std::optional<std::string_view> konto,
                                      std::string_view ordner, bool favorit) {
    auto k = konto_oder_hauptkonto(store, konto);
    if (!k) return std::unexpected(std::move(k.error()));
    return speicher(store::store_set_folder_favorit(store, *k, ordner, favorit));
}

AppResult<void> ordner_reihenfolge_setzen(store::Store& store,
                                          const std::vector<std::string>& kennungen) {
    return ordner_reihenfolge_fuer_konto_setzen(store, "", kennungen);
}

AppResult<void> ordner_reihenfolge_fuer_konto_setzen(store::Store& store, std::string_view konto,
                                                     const std::vector<std::string>& kennungen) {
    // An account of nothing but white space counts as missing and selects the main account.
    std::string k(core::utf8::trimmen(konto));
    if (k.empty()) {
        auto haupt = hauptkonto_oder_leer(store);
        if (!haupt) return std::unexpected(std::move(haupt.error()));
        k = std::move(*haupt);
    }
    // Ranks follow the position, starting at 0. An id listed twice is set twice: {a, b, a} gives a
    // first 0, then 2. The first failing write ends the loop.
    std::int64_t rang = 0;
    for (const auto& id : kennungen)
        if (auto r = speicher(store::store_set_folder_rang(store, k, id, rang++)); !r) return r;
    return {};
}

// Only a failing store is an error. A missing key, broken JSON or a value that is no array reads
// as an empty list.
AppResult<std::vector<std::string>> favoriten_reihe_lesen(store::Store& store) {
    auto wert = speicher(store::store_get_meta(store, kReihe));
    if (!wert) return std::unexpected(std::move(wert.error()));
    std::vector<std::string> reihe;
    if (!*wert) return reihe;
    // With exceptions off, a parse failure comes back as a discarded value.
    auto j = nlohmann::json::parse(**wert, nullptr, false);
    if (j.is_discarded() || !j.is_array()) return reihe;
    for (const auto& e : j) {
        // One entry that is not a string empties the whole list, so no partial order is returned.
        if (!e.is_string()) return std::vector<std::string>{};
        reihe.push_back(e.get<std::string>());
    }
    return reihe;
}

// Both limits are checked before anything is written, so a refused list leaves the stored one as
// it was. Ids are measured in bytes, and a value exactly at a limit passes. The `replace` handler
// writes a substitute character for ill-formed UTF-8, where the default would throw.
AppResult<void> favoriten_reihe_schreiben(store::Store& store,
                                          const std::vector<std::string>& reihe) {
    if (reihe.size() > favoriten_max)
        return std::unexpected(
            AppError::ablage("Mehr als 200 Favoriten sind keine Favoriten mehr."));
    for (const auto& e : reihe)
        if (e.size() > favoritenkennung_max_bytes)
            return std::unexpected(AppError::ablage("Eine Ordnerkennung ist zu lang."));
    // Keys come from the interface as JSON text, so they are UTF-8 already.
    const std::string text =
        nlohmann::json(reihe).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return speicher(store::store_set_meta(store, kReihe, text));
}

AppResult<std::vector<std::string>> entwuerfe_vorhanden_ermitteln(
    store::Store& store, std::optional<std::string_view> konto, std::string_view ordner) {
    auto k = konto_oder_hauptkonto(store, konto);
    if (!k) return std::unexpected(std::move(k.error()));
    return speicher(store::store_list_assisted_message_ids(store, *k, "entwurf", ordner));
}

}  // namespace kelvo::app
