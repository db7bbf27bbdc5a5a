#pragma once

// The settings of a standard account (stored as the account setting
// "imap_einstellungen") and the check that decides whether they are usable.

#include <optional>
#include <string>

#include "core/backend.hpp"
#include "core/json.hpp"
#include "standards/dav/dav_server.hpp"
#include "standards/mail/mailserver.hpp"

namespace kelvo::mail {

struct Einstellungen {
    Mailserver imap;
    Mailserver smtp;
    std::optional<dav::DavServer> carddav;
    std::optional<dav::DavServer> caldav;
    std::string gesendet;
    std::string entwuerfe;
    std::string papierkorb;
    bool gesendete_kopie = true;
    // Whether the user gave SMTP credentials of its own; the edit form shows
    // it as stored rather than guessing from equal user names.
    bool smtp_eigene_zugangsdaten = false;
    // The sender's display name in From; empty: the address alone.
    std::string name{};

    friend bool operator==(const Einstellungen&, const Einstellungen&) = default;
    static constexpr auto json_fields() {
        using E = Einstellungen;
        namespace j = core::json;
        return j::record(
            "Einstellungen", j::field("imap", &E::imap), j::field("smtp", &E::smtp),
            j::field("carddav", &E::carddav), j::field("caldav", &E::caldav),
            j::field("gesendet", &E::gesendet, j::defaulted),
            j::field("entwuerfe", &E::entwuerfe, j::defaulted),
            j::field("papierkorb", &E::papierkorb, j::defaulted),
            j::field("gesendete_kopie", &E::gesendete_kopie, j::defaulted),
            j::field("smtp_eigene_zugangsdaten", &E::smtp_eigene_zugangsdaten, j::defaulted),
            j::field("name", &E::name, j::defaulted));
    }
};

// The completeness rule; every failure is `Other` with a German sentence.
[[nodiscard]] core::BackendResult<void> einstellungen_pruefen(const Einstellungen& e);

}  // namespace kelvo::mail
