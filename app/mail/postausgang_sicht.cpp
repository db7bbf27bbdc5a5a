#include "app/mail/postausgang_sicht.hpp"

#include <algorithm>

#include "app/mail/ordner_sicht.hpp"
#include "core/utf8.hpp"
#include "store/konten.hpp"

namespace kelvo::app {

AppResult<std::vector<PostausgangDto>> outbox_offene_auflisten(
    store::Store& store, std::string_view konto, const sync::Auftragsbeschreiber& beschreiben) {
    std::string account(core::utf8::trimmen(konto));
    if (account.empty()) {
        auto haupt = ms_konto_lesen(store);
        if (!haupt) return std::unexpected(std::move(haupt.error()));
        account = std::move(*haupt);
    }
    auto rows = store::store_list_pending_outbox(store, account);
    if (!rows) return std::unexpected(AppError::store(std::move(rows.error())));
    return sync::outbox_eintraege_aufbereiten(std::move(*rows), account, postausgang_haengt_ab,
                                              beschreiben);
}

AppResult<std::optional<store::OutboxResult>> outbox_ergebnis_laden(store::Store& store,
                                                                    std::string_view client_token) {
    auto r = store::store_get_outbox_result(store, client_token);
    if (!r) return std::unexpected(AppError::store(std::move(r.error())));
    return std::move(*r);
}

AppResult<bool> outbox_auftrag_verwerfen(store::Store& store, std::string_view client_token) {
    auto r = store::store_delete_pending_outbox_entry(store, client_token);
    if (!r) return std::unexpected(AppError::store(std::move(r.error())));
    return *r;
}

AppResult<std::vector<PostausgangDto>> postausgang_auflisten(
    store::Store& store, const sync::Auftragsbeschreiber& beschreiben) {
    auto konten = store::store_list_account_ids(store);
    if (!konten) return std::unexpected(AppError::store(std::move(konten.error())));
    std::vector<PostausgangDto> alle;
    for (const auto& konto : *konten) {
        auto rows = store::store_list_pending_outbox(store, konto);
        if (!rows) return std::unexpected(AppError::store(std::move(rows.error())));
        auto eintraege = sync::outbox_eintraege_aufbereiten(std::move(*rows), konto,
                                                            postausgang_haengt_ab, beschreiben);
        std::move(eintraege.begin(), eintraege.end(), std::back_inserter(alle));
    }
    std::stable_sort(alle.begin(), alle.end(),
                     [](const auto& a, const auto& b) { return a.eingereihtMs < b.eingereihtMs; });
    return alle;
}

AppResult<void> outbox_eintrag_aendern(store::Store& store, std::string_view marke, bool erneut) {
    auto offen =
        postausgang_auflisten(store, [](std::string_view) { return sync::Auftragstexte{}; });
    if (!offen) return std::unexpected(std::move(offen.error()));
    auto it =
        std::find_if(offen->begin(), offen->end(), [&](const auto& e) { return e.marke == marke; });
    if (it == offen->end())
        return std::unexpected(AppError::ungueltig(std::string(kAuftragNichtOffen)));
    auto n = store::store_discard_or_retry_outbox_entry(store, it->account, marke, erneut);
    if (!n) return std::unexpected(AppError::store(std::move(n.error())));
    if (*n == 0) return std::unexpected(AppError::ungueltig(std::string(kAuftragUnklar)));
    return {};
}

}  // namespace kelvo::app
