#include "app/werkzeugruf/entwurf_laden.hpp"

#include <string>

#include "app/mail/mail_laden.hpp"
#include "app/mail/ordner/ordner_sicht.hpp"
#include "core/utf8.hpp"
#include "core/versuch.hpp"

namespace kelvo::app::werkzeugruf {

namespace {

Werkzeugergebnis<std::string> pflichtfeld(const nlohmann::json& a, const char* feld) {
    if (a.is_object()) {
        auto it = a.find(feld);
        if (it != a.end() && it->is_string() &&
            !core::utf8::trimmen(it->get_ref<const std::string&>()).empty())
            return it->get<std::string>();
    }
    return meldung("Das Feld " + std::string(feld) + " fehlt.");
}

}  // namespace

Werkzeugergebnis<MailDto> entwurf_aus_argumenten_laden(store::Store& store,
                                                       const nlohmann::json& argumente) {
    KELVO_VERSUCH(auto konto, pflichtfeld(argumente, "konto"));
    KELVO_VERSUCH(auto id, pflichtfeld(argumente, "id"));
    KELVO_VERSUCH(auto mail, mail_laden(store, konto, id));
    if (!mail) return meldung("Der Entwurf ist nicht mehr vorhanden.");
    KELVO_VERSUCH(auto ordner, konto_ordner_laden(konto, store));
    for (const auto& o : ordner) {
        if (o.role == "drafts" && o.id == mail->zeile.folder) return std::move(*mail);
    }
    return meldung("Die gewählte Nachricht ist kein Entwurf dieses Postfachs.");
}

}  // namespace kelvo::app::werkzeugruf
