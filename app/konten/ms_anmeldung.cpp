/*
 * Assembles the Microsoft sign-in from environment variables, built-in defaults and a credential
 * store. The settings are read from the environment each time they are built; the result is a
 * shared, constant object holding settings, HTTP client and credential store together.
 */
#include "app/konten/ms_anmeldung.hpp"

#include <cstdlib>

#include "core/utf8.hpp"
#include "platform/utf8.hpp"

namespace kelvo::app {

// A variable that is unset, blank or not valid UTF-8 counts as absent and yields the default, or
// nothing without one. The value comes back untrimmed, so callers trim where it matters.
std::optional<std::string> umgebung_oder_vorgabe(const char* name,
                                                 std::optional<std::string_view> vorgabe) {
    const char* wert = std::getenv(name);
    if (wert && platform::utf8_gueltig(wert) && !core::utf8::ist_leer(wert))
        return std::string(wert);
    if (vorgabe) return std::string(*vorgabe);
    return std::nullopt;
}

auth::MsEinstellungen ms_freigabe_ziel_setzen(auth::MsEinstellungen e, std::string_view ziel) {
    e.freigabe_ziel = std::string(ziel);
    return e;
}

auth::MsEinstellungen ms_login_config() {
    // The id is checked trimmed, so it is sent trimmed as well: spaces around
    // a pasted id would otherwise make every sign-in fail.
    const auto client_id = *umgebung_oder_vorgabe("TARVEX_MS_CLIENT_ID", kMsClientIdVorgabe);
    // Dereferencing is allowed because a default is given, so the optional is always filled.
    const auto name = *umgebung_oder_vorgabe("TARVEX_MS_MANDANT", "organizations");
    auth::Mandant mandant = auth::MandantBenannt{name};
    if (name == "organizations")
        mandant = auth::MandantOrganisationen{};
    else if (name == "common")
        mandant = auth::MandantAllgemein{};
    auto e = auth::ms_konfiguration_neu(std::string(core::utf8::trimmen(client_id)), mandant);
    // Without this variable the target stays as the configuration set it.
    if (const auto ziel = umgebung_oder_vorgabe("TARVEX_MS_FREIGABE_ZIEL", std::nullopt))
        e = ms_freigabe_ziel_setzen(std::move(e), core::utf8::trimmen(*ziel));
    return e;
}

platform::HttpKlient ms_anmeldung_http() {
    platform::HttpOptionen o;
    o.gesamt_zeitlimit = std::chrono::seconds(30);
    o.verbindungs_zeitlimit = std::chrono::seconds(10);
    auto k = platform::HttpKlient::neu(o);
    // If the client cannot be created with these limits, a default-constructed one takes its
    // place, so the function has no error to report.
    return k ? std::move(*k) : platform::HttpKlient();
}

std::shared_ptr<const auth::MsAnmeldung> ms_anmeldung_bauen(
    std::shared_ptr<platform::Schluesselbund> anmeldespeicher) {
    return ms_anmeldung_bauen(std::move(anmeldespeicher), ms_login_config());
}

std::shared_ptr<const auth::MsAnmeldung> ms_anmeldung_bauen(
    std::shared_ptr<platform::Schluesselbund> anmeldespeicher,
    auth::MsEinstellungen einstellungen) {
    return std::make_shared<const auth::MsAnmeldung>(auth::MsAnmeldung{
        std::move(einstellungen), ms_anmeldung_http(), std::move(anmeldespeicher)});
}

}  // namespace kelvo::app
