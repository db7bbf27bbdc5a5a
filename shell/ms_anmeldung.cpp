#include "shell/ms_anmeldung.hpp"

#include <cstdlib>

#include "core/utf8.hpp"

namespace kelvo::shell {

std::optional<std::string> umgebung_oder_vorgabe(const char* name,
                                                 std::optional<std::string_view> vorgabe) {
    const char* wert = std::getenv(name);
    if (wert && core::utf8::gueltig(wert) && !core::utf8::ist_leer(wert)) return std::string(wert);
    if (vorgabe) return std::string(*vorgabe);
    return std::nullopt;
}

std::vector<std::string> ms_scopes() {
    std::vector<std::string> s{"offline_access", "openid", "profile"};
    for (const char* recht :
         {"Mail.ReadWrite", "Mail.ReadWrite.Shared", "Mail.Send", "Mail.Send.Shared", "User.Read",
          "Calendars.ReadWrite", "Calendars.ReadWrite.Shared", "Contacts.ReadWrite",
          "Contacts.ReadWrite.Shared", "Tasks.ReadWrite", "MailboxSettings.ReadWrite",
          "ShortNotes.ReadWrite"})
        s.push_back(std::string("https://graph.microsoft.com/") + recht);
    return s;
}

MsEinstellungen ms_freigabe_ziel_setzen(MsEinstellungen e, std::string_view ziel) {
    e.freigabe_ziel = std::string(ziel);
    return e;
}

MsEinstellungen ms_login_config() {
    MsEinstellungen e;
    e.client_id = *umgebung_oder_vorgabe("TARVEX_MS_CLIENT_ID", kMsClientIdVorgabe);
    e.scopes = ms_scopes();
    const auto mandant = *umgebung_oder_vorgabe("TARVEX_MS_MANDANT", "organizations");
    if (mandant == "organizations")
        e.mandant = MandantOrganisationen{};
    else if (mandant == "common")
        e.mandant = MandantAllgemein{};
    else
        e.mandant = MandantBenannt{mandant};
    if (const auto ziel = umgebung_oder_vorgabe("TARVEX_MS_FREIGABE_ZIEL", std::nullopt))
        e = ms_freigabe_ziel_setzen(std::move(e), core::utf8::trimmen(*ziel));
    return e;
}

platform::HttpKlient ms_anmeldung_http() {
    platform::HttpOptionen o;
    o.gesamt_zeitlimit = std::chrono::seconds(30);
    o.verbindungs_zeitlimit = std::chrono::seconds(10);
    auto k = platform::HttpKlient::neu(o);
    return k ? std::move(*k) : platform::HttpKlient();
}

std::shared_ptr<const MsAnmeldung> ms_anmeldung_bauen(
    std::shared_ptr<platform::Schluesselbund> anmeldespeicher) {
    return std::make_shared<const MsAnmeldung>(
        MsAnmeldung{ms_login_config(), ms_anmeldung_http(), std::move(anmeldespeicher)});
}

}  // namespace kelvo::shell
