/*
 * Passes requests about addresses, names and usage on to the store and turns its errors into
 * AppError, so that callers handle one error type. These functions work on a Store the caller
 * already holds; only bekannte_namen_auftrag takes the lock itself and reports plain text instead.
 */
#include "app/mail/adressen.hpp"

#include <algorithm>

#include "app/laufzeit/kontowahl.hpp"
#include "app/laufzeit/sperren.hpp"
#include "store/verbrauch.hpp"

namespace kelvo::app {

namespace {

// The store's counts are signed, those of the DTO unsigned: without the clamp, -1 would become
// 18,446,744,073,709,551,615.
std::uint64_t nicht_negativ(std::int64_t n) {
    return static_cast<std::uint64_t>(std::max<std::int64_t>(n, 0));
}

}  // namespace

AppResult<void> eigene_adressen_aendern(store::Store& store,
                                        const std::vector<std::string>& adressen, bool an,
                                        std::int64_t zeit_ms) {
    for (const auto& adresse : adressen) {
        if (an) {
            // zeit_ms matters only when adding; removal ignores it. An empty list succeeds without
            // touching the store.
            if (auto r = store::store_add_eigene_adresse(store, adresse, zeit_ms); !r)
                return std::unexpected(AppError::store(std::move(r.error())));
        } else {
            if (auto r = store::store_delete_eigene_adresse(store, adresse); !r)
                return std::unexpected(AppError::store(std::move(r.error())));
        }
    }
    return {};
}

AppResult<std::vector<store::BekannterName>> bekannte_namen_laden(store::Store& store) {
    // Has to come before the query, which reads what this step fills in. A failure here ends the
    // call without any names.
    if (auto r = store::store_backfill_adressen_bekannt(store); !r)
        return std::unexpected(AppError::store(std::move(r.error())));
    auto namen = store::store_namen_nach_adresse(store, bekannte_namen_max);
    if (!namen) return std::unexpected(AppError::store(std::move(namen.error())));
    return std::move(*namen);
}

AppResult<std::vector<core::Address>> bekannte_adressen_laden(store::Store& store) {
    auto namen = bekannte_namen_laden(store);
    if (!namen) return std::unexpected(std::move(namen.error()));
    std::vector<core::Address> liste;
    liste.reserve(namen->size());
    // Moving leaves name and address in *namen spent, which is fine as the list is not read again.
    // Order and upper limit carry over from bekannte_namen_laden.
    for (auto& n : *namen) liste.push_back(core::Address{std::move(n.name), std::move(n.adresse)});
    return liste;
}

AppResult<bool> anrede_speichern(store::Store& store, std::optional<std::string_view> konto,
                                 std::string_view adresse, store::Anrede anrede,
                                 std::int64_t zeit_ms) {
    auto konto_text = konto_oder_hauptkonto(store, konto);
    if (!konto_text) return std::unexpected(std::move(konto_text.error()));
    const std::string account = std::move(*konto_text);
    auto r = store::store_set_anrede(store, account, adresse, anrede, zeit_ms);
    if (!r) return std::unexpected(AppError::store(std::move(r.error())));
    // A refused address arrives here as the value false, not as an error, so callers have to look
    // at both.
    return *r;
}

AppResult<VerbrauchDto> verbrauch_laden(store::Store& store, std::int64_t seit_ms) {
    // Totals and rows come from two separate queries and are clamped one by one; the totals are
    // not added up from the rows here.
    auto summe = store::store_sum_llm_verbrauch(store, seit_ms);
    if (!summe) return std::unexpected(AppError::store(std::move(summe.error())));
    auto zeilen = store::store_llm_verbrauch_nach_konto_anlass(store, seit_ms);
    if (!zeilen) return std::unexpected(AppError::store(std::move(zeilen.error())));
    VerbrauchDto aus;
    aus.eingabeToken = nicht_negativ(summe->eingabe_token);
    aus.ausgabeToken = nicht_negativ(summe->ausgabe_token);
    aus.aufrufe = nicht_negativ(summe->aufrufe);
    aus.zeilen.reserve(zeilen->size());
    for (auto& z : *zeilen) {
        aus.zeilen.push_back(VerbrauchZeileDto{
            std::move(z.konto), std::move(z.anlass), nicht_negativ(z.eingabe_token),
            nicht_negativ(z.ausgabe_token), nicht_negativ(z.aufrufe)});
    }
    return aus;
}

std::expected<std::vector<store::BekannterName>, std::string> bekannte_namen_auftrag(
    core::Gesperrt<store::Store>& speicher) {
    // The guard lives until the return, so the whole read, backfill included, runs under the lock.
    // A poisoned lock ends in kKernUnklar. In **db, the first star gives the guard and the second
    // the store.
    auto db = speicher.sperren();
    if (!db) return std::unexpected(std::string(kKernUnklar));
    auto namen = bekannte_namen_laden(**db);
    if (!namen) return std::unexpected(namen.error().text());
    return std::move(*namen);
}

}  // namespace kelvo::app
