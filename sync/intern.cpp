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
    if (vorbehalte.entfernt(m.id)) return false;
    vorbehalte.anwenden(m);
    return true;
}

SyncResult<void> einbettung_einreihen(store::Store& store, std::string_view account,
                                      const core::Message& m, std::string_view schluessel_id,
                                      bool einbetten, std::int64_t now_ms) {
    // An automatic mail (absence notice, delivery report) gets no vector.
    if (!einbetten || core::ist_automatische_nachricht(m.subject)) return {};
    const std::optional<std::string_view> text =
        m.body_text ? std::optional<std::string_view>(*m.body_text) : std::nullopt;
    return speicher(store::store_enqueue_embedding(
        store, core::join_with_slash(account, schluessel_id), account,
        core::einbettungstext_bauen(m.subject, text, EINBETTUNG_ZEICHEN), now_ms));
}

SyncResult<void> nachricht_schreiben(store::Store& store, std::string_view account,
                                     core::Message& m, const Vorbehalte& vorbehalte,
                                     std::string_view schluessel_id, bool einbetten,
                                     std::int64_t now_ms, bool im_ganzen) {
    if (!nachricht_vorbereiten(account, m, vorbehalte)) return {};
    KELVO_SCHRITT(speicher(im_ganzen ? store::store_upsert_message_im_ganzen(store, m)
                                     : store::store_upsert_message(store, m)));
    return einbettung_einreihen(store, account, m, schluessel_id, einbetten, now_ms);
}

}  // namespace kelvo::sync::intern
