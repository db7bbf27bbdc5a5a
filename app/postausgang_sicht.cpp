/*
 * Reads and prunes the local outbox through the store and wraps store failures as AppError. The
 * listing settles on an account, fetches its pending rows and hands them to the sync layer to be
 * shaped; the other two calls go by client token alone.
 */
#include "app/postausgang_sicht.hpp"

#include "app/ordner_sicht.hpp"
#include "core/utf8.hpp"

namespace kelvo::app {

AppResult<std::vector<PostausgangDto>> outbox_offene_auflisten(
    store::Store& store, std::string_view konto, const sync::Auftragsbeschreiber& beschreiben) {
    std::string account(core::utf8::trimmen(konto));
    // A `konto` of blanks only is empty after trimming and falls back to the main account; if that
    // cannot be read, its error is returned instead of an empty list.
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

}  // namespace kelvo::app
