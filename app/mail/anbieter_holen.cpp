/*
 * Fetches mail data straight from an account's provider and reports each failed provider or store
 * call as an AppError value. The attachment and single-message fetches hand their data back
 * without storing it. nachricht_nachschlagen instead resolves the account, asks its provider and
 * passes the raw answer to nachgeschlagene_nachricht_speichern, which picks the message by id,
 * lays the waiting local changes over it and writes it to the store.
 */
#include "app/mail/anbieter_holen.hpp"

#include "store/mail/nachrichten.hpp"
#include "sync/vorbehalt.hpp"

#include <string>
#include <vector>

#include "platform/text.hpp"

namespace kelvo::app {

AppResult<core::AttachmentContent> anhang_vom_anbieter_holen(Kern& kern,
                                                             std::optional<std::string_view> konto,
                                                             std::string_view nachricht,
                                                             std::string_view anhang) {
    auto anbieter = backend_fuer_konto(kern, konto);
    if (!anbieter) return std::unexpected(std::move(anbieter.error()));
    const std::string id(nachricht);
    auto inhalt = (*anbieter)->fetch_attachment(id, anhang);
    // Wrapped as sync_adapter, while nachricht_vom_anbieter_holen uses AppError::anbieter, so the
    // same network failure reads differently to the user depending on the call.
    if (!inhalt) return std::unexpected(AppError::sync_adapter(std::move(inhalt.error())));
    return std::move(*inhalt);
}

AppResult<core::Message> nachricht_vom_anbieter_holen(Kern& kern, std::string_view konto,
                                                      std::string_view id) {
    // Must come before the comparison below: an empty konto would otherwise match the empty main
    // account.
    if (kern.hauptkonto.empty())
        return std::unexpected(AppError::ungueltig("Bitte zuerst das Postfach verbinden."));
    core::Backend* anbieter = nullptr;
    if (platform::gleich_ohne_ascii_gross(konto, kern.hauptkonto)) {
        anbieter = kern.haupt.anbieter.get();
    } else {
        for (auto& [geteilt, zugang] : kern.geteilte_postfaecher) {
            if (platform::gleich_ohne_ascii_gross(konto, geteilt)) {
                anbieter = zugang.anbieter.get();
                break;
            }
        }
    }
    // Covers both an account that matched nothing and a matched one whose provider pointer is
    // null.
    if (!anbieter)
        return std::unexpected(AppError::ungueltig("Dieses Postfach ist nicht verbunden."));
    auto items = anbieter->fetch_message({std::string(id)});
    if (!items) return std::unexpected(AppError::anbieter(std::move(items.error())));
    for (auto& item : *items) {
        if (auto* m = std::get_if<core::Message>(&item); m && m->id == id) return std::move(*m);
    }
    return std::unexpected(AppError::not_found(std::string(id)));
}

AppResult<bool> nachgeschlagene_nachricht_speichern(
    store::Store& speicher, std::string_view konto, std::string_view id,
    core::BackendResult<std::vector<core::Item>> antwort) {
    if (!antwort) return std::unexpected(AppError::sync_adapter(std::move(antwort.error())));
    for (auto& item : *antwort) {
        auto* m = std::get_if<core::Message>(&item);
        if (!m || m->id != id) continue;
        // Set before the waiting changes are loaded, because they are looked up by m->account and
        // the row is stored under it.
        m->account = std::string(konto);
        // A change still waiting in the outbox wins over the provider's old value.
        sync::Vorbehalte vorbehalte;
        // A failure here ends the call before the upsert, so a message is not stored without its
        // waiting changes being known.
        if (auto r = vorbehalte.neu_laden(speicher, m->account); !r)
            return std::unexpected(AppError::store(std::move(r.error())));
        // Removed here while its move or delete waits: not brought back.
        if (vorbehalte.entfernt(m->id)) return false;
        vorbehalte.anwenden(*m);
        if (auto r = store::store_upsert_message(speicher, *m); !r)
            return std::unexpected(AppError::store(std::move(r.error())));
        return true;
    }
    return false;
}

AppResult<bool> nachricht_nachschlagen(Kern& kern, std::optional<std::string_view> konto,
                                       std::string_view id) {
    if (kern.hauptkonto.empty()) return false;
    // The resolved name, not the caller's text, goes on to the store: with main account "a", a
    // konto of " " stores under "a".
    const std::string k = konto_oder_standard(konto, kern.hauptkonto);
    Kontozugang* zugang = zugang_genau(kern, k);
    if (!zugang) return false;
    return nachgeschlagene_nachricht_speichern(zugang->speicher, k, id,
                                               zugang->anbieter->fetch_message({std::string(id)}));
}

}  // namespace kelvo::app
