/*
 * Connects the interface's signature, disclosure and signature-contact commands with the functions
 * in `app` that do the work. Each command passes a lambda to `app::im_leser`, which supplies the
 * store, and returns its result unchanged. `kompositionsbefehle_eintragen` puts the commands into
 * the table under the names by which the interface calls them.
 */
#include "shell/komposition/kompositionsbefehle.hpp"

#include <utility>

#include "app/komposition/kel_avatar.hpp"
#include "app/laufzeit/im_betrieb.hpp"
#include "app/laufzeit/sperren.hpp"
#include "app/pim/signaturkontakt.hpp"

namespace kelvo::shell {

app::AppResult<std::vector<app::SignaturDto>> signaturen(Zustand<AppState> state) {
    return app::im_leser(*state, [](store::Store& s) { return app::signaturen_laden(s); });
}

app::AppResult<void> signaturen_setzen(Zustand<AppState> state,
                                       std::vector<app::SignaturDto> liste) {
    return app::im_leser(*state,
                         [&](store::Store& s) { return app::signaturen_speichern(s, liste); });
}

app::AppResult<app::SignaturAngabenDto> signatur_angaben(Zustand<AppState> state) {
    return app::im_leser(*state, [](store::Store& s) { return app::signatur_angaben_laden(s); });
}

app::AppResult<void> signatur_angaben_setzen(Zustand<AppState> state,
                                             app::SignaturAngabenDto angaben) {
    return app::im_leser(
        *state, [&](store::Store& s) { return app::signatur_angaben_speichern(s, angaben); });
}

app::AppResult<void> set_kel_mail_disclosure_enabled(Zustand<AppState> state, bool enabled) {
    return app::im_leser(
        *state, [&](store::Store& s) { return app::kel_mail_disclosure_schreiben(s, enabled); });
}

app::AppResult<app::SignaturkontaktAbgleichDto> signaturkontakt_abgleich(
    Zustand<AppState> state, app::Signaturkontakt kontakt, std::optional<std::string> id,
    std::optional<std::string> konto) {
    return app::im_leser(*state, [&](store::Store& s) {
        // The service takes account before id, the reverse of this command's own order. Both are
        // strings, so swapping them would still compile. A missing value arrives as an empty
        // string.
        return app::signaturkontakt_abgleichen(s, konto.value_or(std::string()),
                                               id.value_or(std::string()), kontakt);
    });
}

// The names in braces follow the order of the parameters after `state`, so a change to a signature
// needs the same change here; commands that take only the state have no list.
void kompositionsbefehle_eintragen(Befehlstabelle& t) {
    t.ui("signaturen", &signaturen);
    t.ui("signaturen_setzen", &signaturen_setzen, {"liste"});
    t.ui("signatur_angaben", &signatur_angaben);
    t.ui("signatur_angaben_setzen", &signatur_angaben_setzen, {"angaben"});
    t.ui("set_kel_mail_disclosure_enabled", &set_kel_mail_disclosure_enabled, {"enabled"});
    t.ui("signaturkontakt_abgleich", &signaturkontakt_abgleich, {"kontakt", "id", "konto"});
}

}  // namespace kelvo::shell
