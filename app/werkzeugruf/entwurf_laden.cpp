/*
 * Turns the account and id in a call into a stored mail and hands it out only if it lies in a
 * drafts folder of that account.
 */
#include "app/werkzeugruf/entwurf_laden.hpp"

#include <string>

#include "app/mail/mail_laden.hpp"
#include "app/mail/ordner/ordner_sicht.hpp"
#include "app/werkzeugruf/argumente.hpp"
#include "core/versuch.hpp"

namespace kelvo::app::werkzeugruf {

namespace {

// `konto` is declared first, so a call lacking both fields is told about the account.
struct Entwurfwahl {
    std::string konto;
    std::string id;
    static constexpr auto json_fields() {
        return core::json::record("Entwurfwahl",
                                  core::json::field("konto", &Entwurfwahl::konto, pflichtfeld),
                                  core::json::field("id", &Entwurfwahl::id, pflichtfeld))
            .lenient();
    }
};

}  // namespace

Werkzeugergebnis<MailDto> entwurf_aus_argumenten_laden(store::Store& store,
                                                       const nlohmann::json& argumente) {
    KELVO_VERSUCH(auto wahl, argumente_lesen<Entwurfwahl>(argumente));
    const std::string& konto = wahl.konto;
    KELVO_VERSUCH(auto mail, mail_laden(store, konto, wahl.id));
    // A mail that is absent is a message to the user; a failing store query has already been
    // returned as its own error.
    if (!mail) return meldung("Der Entwurf ist nicht mehr vorhanden.");
    KELVO_VERSUCH(auto ordner, konto_ordner_laden(konto, store));
    for (const auto& o : ordner) {
        // The account may have several folders with this role, and a match with one is enough.
        if (o.role == "drafts" && o.id == mail->zeile.folder) return std::move(*mail);
    }
    return meldung("Die gewählte Nachricht ist kein Entwurf dieses Postfachs.");
}

}  // namespace kelvo::app::werkzeugruf
