/*
 * Fetches a single attachment or message from the provider of an account and hands it to the
 * caller. Both functions first pick the provider, then make one call and turn its failure into an
 * AppError. They differ in how they pick: the attachment goes through backend_fuer_konto, while
 * the message compares the account with the main one and the shared mailboxes itself.
 */
#include "app/anbieter_holen.hpp"

#include <string>
#include <vector>

#include "app/textvergleich.hpp"

namespace kelvo::app {

AppResult<core::AttachmentContent> anhang_vom_anbieter_holen(Kern& kern,
                                                             std::optional<std::string_view> konto,
                                                             std::string_view nachricht,
                                                             std::string_view anhang) {
    auto anbieter = backend_fuer_konto(kern, konto);
    if (!anbieter) return std::unexpected(std::move(anbieter.error()));
    const std::string id(nachricht);
    auto inhalt = (*anbieter)->fetch_attachment(id, anhang);
    // A failure of the call is wrapped as a sync adapter error, whereas the message fetch below
    // wraps it as a provider error; callers that look at the kind see the difference.
    if (!inhalt) return std::unexpected(AppError::sync_adapter(std::move(inhalt.error())));
    return std::move(*inhalt);
}

AppResult<core::Message> nachricht_vom_anbieter_holen(Kern& kern, std::string_view konto,
                                                      std::string_view id) {
    if (kern.hauptkonto.empty())
        return std::unexpected(AppError::ungueltig("Bitte zuerst das Postfach verbinden."));
    // Borrowed from the Kern, which keeps ownership. It stays null when no mailbox matches or the
    // matching one holds no provider, and both end in the same message below.
    core::Backend* anbieter = nullptr;
    if (gleich_ohne_ascii_gross(konto, kern.hauptkonto)) {
        anbieter = kern.haupt.anbieter.get();
    } else {
        for (auto& [geteilt, zugang] : kern.geteilte_postfaecher) {
            if (gleich_ohne_ascii_gross(konto, geteilt)) {
                anbieter = zugang.anbieter.get();
                break;
            }
        }
    }
    if (!anbieter)
        return std::unexpected(AppError::ungueltig("Dieses Postfach ist nicht verbunden."));
    auto items = anbieter->fetch_message({std::string(id)});
    if (!items) return std::unexpected(AppError::anbieter(std::move(items.error())));
    // The answer may hold items of other kinds or other messages, so a call that succeeds can
    // still end in not_found.
    for (auto& item : *items) {
        if (auto* m = std::get_if<core::Message>(&item); m && m->id == id) return std::move(*m);
    }
    return std::unexpected(AppError::not_found(std::string(id)));
}

}  // namespace kelvo::app
