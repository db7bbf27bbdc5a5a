/*
 * Takes one message from the provider's form to a stored row and, if wanted, a queued embedding
 * text. nachricht_schreiben drives the other steps in order: prepare, write the row, build the
 * text, queue it. The text is built from the message after the pending values went over it, and a
 * failing step ends the chain before the next.
 */
#include "sync/intern.hpp"

#include "core/backend.hpp"
#include "core/zitat.hpp"
#include "store/mail/einbettung.hpp"
#include "store/mail/nachrichten.hpp"
#include "sync/ordner_abgleich.hpp"

namespace kelvo::sync::intern {

bool nachricht_vorbereiten(std::string_view account, core::Message& m,
                           const Vorbehalte& vorbehalte) {
    m.account = std::string(account);
    // On false, m already carries the account, but no pending value was applied.
    if (vorbehalte.entfernt(m.id)) return false;
    vorbehalte.anwenden(m);
    return true;
}

std::optional<std::string> einbettungstext(const core::Message& m) {
    if (core::ist_automatische_nachricht(m.subject)) return std::nullopt;
    const std::optional<std::string_view> text =
        m.body_text ? std::optional<std::string_view>(*m.body_text) : std::nullopt;
    return core::einbettungstext_bauen(m.subject, text, EINBETTUNG_ZEICHEN);
}

std::optional<std::string> einbettungstext(const core::Item& item) {
    const auto* m = std::get_if<core::Message>(&item);
    if (m == nullptr) return std::nullopt;
    return einbettungstext(*m);
}

SyncResult<void> einbettung_einreihen(store::Store& store, std::string_view account,
                                      std::string_view schluessel_id,
                                      const std::optional<std::string>& text, std::int64_t now_ms) {
    // A missing text counts as success, so callers pass the result of einbettungstext on
    // unchecked.
    if (!text) return {};
    return speicher(store::store_enqueue_embedding(
        store, core::join_with_slash(account, schluessel_id), account, *text, now_ms));
}

SyncResult<void> nachricht_schreiben(store::Store& store, std::string_view account,
                                     core::Message& m, const Vorbehalte& vorbehalte,
                                     std::string_view schluessel_id, bool einbetten,
                                     std::int64_t now_ms, bool im_ganzen) {
    // Success does not prove a written row: a message whose move or delete waits ends here too.
    if (!nachricht_vorbereiten(account, m, vorbehalte)) return {};
    KELVO_SCHRITT(speicher(im_ganzen ? store::store_upsert_message_im_ganzen(store, m)
                                     : store::store_upsert_message(store, m)));
    if (!einbetten) return {};
    return einbettung_einreihen(store, account, schluessel_id, einbettungstext(m), now_ms);
}

}  // namespace kelvo::sync::intern
