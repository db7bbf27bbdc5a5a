/*
 * Keeps the reply draft taken over for a mail as JSON in the mail's cached assistant results,
 * under the kind "entwurf". Both functions resolve the account first and use it for each store
 * call. Writing needs the stored mail, while reading looks only at kind and content and does not
 * compare the hash stamp.
 */
#include "app/mail/entwurf_vermerk.hpp"

#include <string>

#include "app/laufzeit/kontowahl.hpp"
#include "store/mail/assistenz.hpp"
#include "store/mail/nachrichten.hpp"

namespace kelvo::app {

AppResult<std::optional<EntwurfVermerkDto>> entwurf_vermerk_lesen(
    store::Store& store, std::optional<std::string_view> konto, std::string_view id) {
    auto k = konto_oder_hauptkonto(store, konto);
    if (!k) return std::unexpected(std::move(k.error()));
    auto ergebnisse = store::store_list_assist_ergebnisse(store, *k, id);
    if (!ergebnisse) return std::unexpected(AppError::store(std::move(ergebnisse.error())));
    for (const auto& e : *ergebnisse) {
        // The first "entwurf" result decides: if its content does not read, the answer is no note,
        // and later entries are not tried.
        if (e.art != "entwurf") continue;
        auto vermerk = core::json::from_json<EntwurfVermerkDto>(e.inhalt);
        if (!vermerk) return std::optional<EntwurfVermerkDto>{};
        return std::optional<EntwurfVermerkDto>{std::move(*vermerk)};
    }
    return std::optional<EntwurfVermerkDto>{};
}

AppResult<void> entwurf_vermerk_speichern(store::Store& store,
                                          std::optional<std::string_view> konto,
                                          std::string_view id, std::string betreff,
                                          std::string text, std::int64_t jetzt_ms) {
    auto k = konto_oder_hauptkonto(store, konto);
    if (!k) return std::unexpected(std::move(k.error()));
    // Loaded for two reasons: to refuse a note for an unknown mail, and to get the plain text for
    // the hash, where a missing text counts as empty.
    auto mail = store::store_get_message(store, *k, id);
    if (!mail) return std::unexpected(AppError::store(std::move(mail.error())));
    if (!*mail) return std::unexpected(AppError::not_found(std::string(id)));
    // The key the mail's other cached results are stamped with.
    const std::string stand =
        store::inhalt_stand_hash((*mail)->body_text ? *(*mail)->body_text : std::string());
    const std::string inhalt =
        core::json::to_json(EntwurfVermerkDto{std::move(betreff), std::move(text), jetzt_ms});
    if (auto r = store::store_save_assist_ergebnis(store, *k, id, "entwurf", stand, inhalt,
                                                   "uebernommen", jetzt_ms);
        !r)
        return std::unexpected(AppError::store(std::move(r.error())));
    return {};
}

}  // namespace kelvo::app
