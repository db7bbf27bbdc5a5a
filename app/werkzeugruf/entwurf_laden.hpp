#pragma once

// The stored draft a tool call names by `konto` and `id`, checked to lie in a drafts folder of
// that account.

#include <nlohmann/json.hpp>

#include "app/mail/sichten_mail.hpp"
#include "app/werkzeugruf/werkzeugfehler.hpp"
#include "store/store.hpp"

namespace kelvo::app::werkzeugruf {

// `konto`, then `id`, must be strings that are not blank ("Das Feld {} fehlt."), used
// untrimmed; a mail that is gone: "Der Entwurf ist nicht mehr vorhanden."; one outside the
// account's drafts folders: "Die gewählte Nachricht ist kein Entwurf dieses Postfachs.".
[[nodiscard]] Werkzeugergebnis<MailDto> entwurf_aus_argumenten_laden(
    store::Store& store, const nlohmann::json& argumente);

}  // namespace kelvo::app::werkzeugruf
