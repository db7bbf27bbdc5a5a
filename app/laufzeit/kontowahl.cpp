/*
 * Resolves which account a call works on and lists the stored accounts with the main one marked.
 * Each lookup of the main account goes through hauptkonto_oder_leer, which folds a missing and a
 * blank value into the empty text, so the callers test only for empty. A store failure travels up
 * as an error, while having no main account is a normal result.
 */
#include "app/laufzeit/kontowahl.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>

#include "core/json.hpp"
#include "core/utf8.hpp"
#include "store/konten.hpp"

namespace kelvo::app {

AppResult<std::string> hauptkonto_oder_leer(store::Store& store) {
    auto wert = store::store_get_meta(store, "ms_konto");
    // `wert` has two layers: the outer one carries a store failure, the inner one says whether the
    // key exists.
    if (!wert) return std::unexpected(AppError::store(std::move(wert.error())));
    if (!*wert || core::utf8::ist_leer(**wert)) return std::string();
    return std::move(**wert);
}

AppResult<std::string> konto_getrimmt_oder_hauptkonto(store::Store& store,
                                                      const std::optional<std::string>& konto) {
    // A blank account such as "  " counts as not given here, whereas konto_oder_hauptkonto takes
    // it as it is.
    if (konto && !core::utf8::ist_leer(*konto)) return std::string(core::utf8::trimmen(*konto));
    return hauptkonto_oder_leer(store);
}

AppResult<std::string> konto_oder_hauptkonto(store::Store& store,
                                             std::optional<std::string_view> konto) {
    if (konto) return std::string(*konto);
    return hauptkonto_oder_leer(store);
}

AppResult<std::optional<std::string>> absendername_lesen(store::Store& store,
                                                         std::string_view konto) {
    // The first record that exists decides. If the IMAP record is there but is no JSON object or
    // has no usable name, the answer is none and the JMAP record is not asked.
    for (std::string_view schluessel : {"imap_einstellungen", "jmap_einstellungen"}) {
        auto text = store::store_get_account_setting(store, konto, schluessel);
        if (!text) return std::unexpected(AppError::store(std::move(text.error())));
        if (!*text) continue;
        const auto wert = core::json::parse(**text);
        if (!wert || !wert->is_object()) return std::nullopt;
        const auto it = wert->find("name");
        if (it == wert->end() || !it->is_string()) return std::nullopt;
        const auto name = core::utf8::trimmen(it->get_ref<const std::string&>());
        if (name.empty()) return std::nullopt;
        return std::string(name);
    }
    return std::nullopt;
}

AppResult<std::optional<std::string>> hauptkonto_text(store::Store& store) {
    auto konto = hauptkonto_oder_leer(store);
    if (!konto) return std::unexpected(std::move(konto.error()));
    if (konto->empty()) return std::optional<std::string>();
    return std::optional<std::string>(std::move(*konto));
}

AppResult<std::vector<KontoDto>> konten_mit_hauptkonto_auflisten(store::Store& store) {
    auto haupt = hauptkonto_oder_leer(store);
    if (!haupt) return std::unexpected(std::move(haupt.error()));
    auto konten = store::store_list_accounts_overview(store);
    if (!konten) return std::unexpected(AppError::store(std::move(konten.error())));
    // The main account first, the others in the order they were added.
    std::ranges::stable_sort(*konten, {}, [&](const store::AccountOverviewRow& k) {
        // False sorts before true, so the main account leads. With main account "a", the rows b
        // (reihe 1) and a (reihe 2) get the keys (true, 1) and (false, 2), giving a, b. Without a
        // main account the flag is true throughout and reihe alone decides.
        return std::pair(haupt->empty() || k.id != *haupt, k.reihe);
    });
    std::vector<KontoDto> aus;
    aus.reserve(konten->size());
    for (auto& k : *konten) {
        KontoDto d;
        // This comparison must come before the next line moves `k.id` away.
        d.verbunden = !haupt->empty() && k.id == *haupt;
        d.adresse = std::move(k.id);
        d.name = std::move(k.display_name);
        d.ordner = k.ordner;
        d.nachrichten = k.nachrichten;
        d.protokoll = std::move(k.protokoll);
        d.kalender = std::move(k.kalender);
        d.hauptkonto = std::move(k.hauptkonto);
        aus.push_back(std::move(d));
    }
    return aus;
}

AppResult<std::vector<KontoDto>> konten_mit_hauptkonto_laden(store::Store& store) {
    if (auto haupt = hauptkonto_oder_leer(store); !haupt)
        return std::unexpected(std::move(haupt.error()));
    return konten_mit_hauptkonto_auflisten(store);
}

}  // namespace kelvo::app
