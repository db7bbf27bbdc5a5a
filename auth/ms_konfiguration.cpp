/*
 * Builds the Microsoft sign-in settings and the text forms that addresses and requests take from
 * them: the tenant's path segment, the joined scope list and the check of the application id. The
 * functions share no state and work only on their arguments.
 */
#include "auth/ms_konfiguration.hpp"

#include <array>

#include "core/utf8.hpp"

namespace kelvo::auth {

std::string mandant_segment(const Mandant& mandant) {
    if (std::holds_alternative<MandantOrganisationen>(mandant)) return "organizations";
    if (std::holds_alternative<MandantAllgemein>(mandant)) return "common";
    // The name goes into the path as it is stored; nothing here checks or escapes it.
    return std::get<MandantBenannt>(mandant).name;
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

std::string ms_scopes_text(const MsEinstellungen& e) {
    std::string s;
    for (const auto& scope : e.scopes) {
        // The space goes before each scope but the first, so an empty list gives an empty text.
        if (!s.empty()) s.push_back(' ');
        s += scope;
    }
    return s;
}

MsEinstellungen ms_konfiguration_neu(std::string client_id, Mandant mandant) {
    MsEinstellungen e;
    e.client_id = std::move(client_id);
    e.scopes = ms_scopes();
    e.mandant = std::move(mandant);
    return e;
}

bool guid_pruefen(std::string_view text) {
    text = core::utf8::trimmen(text);
    constexpr std::array<std::size_t, 5> laengen{8, 4, 4, 4, 12};
    std::size_t teil = 0;
    std::size_t laenge = 0;
    for (const char c : text) {
        if (c == '-') {
            // The first test rejects a fifth hyphen and keeps teil within the array.
            if (teil >= 4 || laenge != laengen[teil]) return false;
            ++teil;
            laenge = 0;
            continue;
        }
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) return false;
        ++laenge;
    }
    // No hyphen closes the last group, so its length is checked here; an empty text fails because
    // teil is still 0.
    return teil == 4 && laenge == laengen[4];
}

}  // namespace kelvo::auth
