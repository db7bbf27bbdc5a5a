/*
 * Reads and changes the sharing list of one planning calendar over EWS. Both entry points start in
 * beginnen, which turns calendarId into a stored calendar and a connection, and end in stand_json,
 * so a successful change returns the same shape as a read. A change runs through setzen: local
 * refusals, a fresh read, a comparison of revisions, UpdateFolder with the whole list, then a
 * second read that has to show the requested state. The change key goes out to the caller as
 * revision and has to come back with the next change.
 */
#include "app/planung/kalenderfreigaben.hpp"

#include <fmt/format.h>

#include "core/docs.hpp"
#include "core/json.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "ews/backend/event_drag.hpp"
#include "ews/xml.hpp"
#include "platform/text.hpp"

namespace kelvo::app {

namespace {

namespace json = core::json;

// One row of the list as the caller sees it. The JSON key is "protected"; the trailing underscore
// is there because the plain word is a C++ keyword.
struct Freigabe {
    std::string address;
    std::string name;
    bool protected_ = false;
    std::string role;
    static constexpr auto json_fields() {
        using T = Freigabe;
        return json::record("Freigabe", json::field("address", &T::address),
                            json::field("name", &T::name), json::field("protected", &T::protected_),
                            json::field("role", &T::role));
    }
};

struct Freigabestand {
    bool canManage = false;
    std::vector<Freigabe> permissions;
    std::string revision;
    static constexpr auto json_fields() {
        using T = Freigabestand;
        return json::record("Freigabestand", json::field("canManage", &T::canManage),
                            json::field("permissions", &T::permissions),
                            json::field("revision", &T::revision));
    }
};

// Keeps the order of eintraege. A row is protected when the backend flags it, or when it belongs
// to the account that signs in (parent) or to the calendar's own mailbox (address). setzen refuses
// the same three cases, so a caller can lock these rows beforehand.
std::vector<Freigabe> freigaben_liste(const std::vector<ews::Freigabeeintrag>& eintraege,
                                      const Planungskalender& kalender) {
    std::vector<Freigabe> aus;
    for (const auto& e : eintraege)
        aus.push_back({e.smtp, e.anzeigename,
                       e.geschuetzt || platform::gleich_ohne_ascii_gross(e.smtp, kalender.parent) ||
                           platform::gleich_ohne_ascii_gross(e.smtp, kalender.address),
                       e.stufe});
    return aus;
}

nlohmann::json stand_json(const ews::Kalenderfreigaben& f, const Planungskalender& kalender) {
    return json::to_value(
        Freigabestand{f.bearbeitbar, freigaben_liste(f.eintraege, kalender), f.change_key});
}

// The common start of both tools: the calendar and its EWS connection.
struct Freigabebeginn {
    Planungskalender kalender;
    std::unique_ptr<ews::EwsAdapter> adapter;
};

std::expected<Freigabebeginn, std::string> beginnen(const nlohmann::json& argumente,
                                                    const Planungsumgebung& umgebung) {
    auto id = pflichtfeld_text(argumente, "calendarId");
    if (!id) return std::unexpected(std::move(id.error()));
    auto liste = planning_kalender_laden(umgebung.datenordner);
    if (!liste) return std::unexpected(std::move(liste.error()));
    const auto* kalender = planning_kalender_nach_id(*liste, *id);
    if (!kalender)
        return std::unexpected(std::string("Dieser Kalender ist nicht mehr eingerichtet."));
    auto adapter = planning_kalender_finden(umgebung, kalender->parent, kalender->address);
    if (!adapter) return std::unexpected(std::move(adapter.error()));
    // The entry is copied because liste ends with this function, while both callers still need
    // parent and address afterwards.
    return Freigabebeginn{*kalender, std::move(*adapter)};
}

// Gives local refusals the same error type as failed EWS calls, so setzen has one error path.
// core::backend_error_text later puts a general prefix in front of the text.
core::BackendError abgelehnt(std::string_view text) { return ews::backendfehler_protokoll(text); }

// Expects empfaenger as planungsadresse_pruefen returns it. Errors before the UpdateFolder call
// mean that nothing was written; after it the server may already hold the change, which is why
// those texts ask for a reload rather than a plain retry.
core::BackendResult<ews::Kalenderfreigaben> setzen(const ews::EwsAdapter& a,
                                                   const Planungskalender& kalender,
                                                   const std::string& empfaenger,
                                                   const std::string& rolle,
                                                   const std::string& revision) {
    using R = core::BackendResult<ews::Kalenderfreigaben>;
    // The comparison is exact, so "reviewer" is refused: Editor and Reviewer go unchanged into
    // CalendarPermissionLevel. "Remove" is a word of this interface and is not sent as a level.
    if (rolle != "Editor" && rolle != "Reviewer" && rolle != "Remove")
        return R(std::unexpected(abgelehnt("Diese Freigabestufe ist nicht erlaubt.")));
    // The connection signs in as parent and acts on postfach(). Changing either entry here could
    // take away the rights that this call itself depends on.
    if (platform::gleich_ohne_ascii_gross(empfaenger, kalender.parent) ||
        platform::gleich_ohne_ascii_gross(empfaenger, a.postfach()))
        return R(std::unexpected(
            abgelehnt("Die eigene Verwaltungsberechtigung und der Kalenderbesitzer können hier "
                      "nicht geändert werden.")));
    auto stand = ews::planung_kalenderfreigaben_lesen(a);
    if (!stand) return stand;
    // The write replaces the whole permission set. Entries that could not be resolved are not in
    // eintraege and would be lost, so their presence blocks the change just as missing rights do.
    if (!stand->bearbeitbar || stand->unbekannte_eintraege)
        return R(std::unexpected(
            abgelehnt("Für das Verwalten der Freigaben fehlen Kalender-Owner-Rechte oder die "
                      "Freigabeliste ist unvollständig.")));
    // The caller decided on the basis of an older list. If the key differs from the one just read,
    // someone else's change could be overwritten. The same key is sent again as ChangeKey in the
    // request below.
    if (revision != stand->change_key)
        return R(std::unexpected(
            abgelehnt("Die Freigaben wurden inzwischen geändert. Bitte neu laden.")));
    // No hit means a new entry, one hit a replacement or removal. With several hits it is unclear
    // which entry is meant, so the change is refused, as it is for a protected one. The pointers
    // lead into stand->eintraege.
    const auto treffer = freigabe_treffer(stand->eintraege, empfaenger);
    if (treffer.size() > 1 || (treffer.size() == 1 && treffer.front()->geschuetzt))
        return R(std::unexpected(
            abgelehnt("Diese Verwaltungsfreigabe kann hier nicht verändert werden.")));
    // Removing an absent entry is an error, not a silent success. This branch does not ask the
    // address book, so a recipient who no longer resolves there can still be withdrawn.
    if (rolle == "Remove") {
        if (treffer.empty())
            return R(
                std::unexpected(abgelehnt("Für diesen Empfänger besteht keine direkte Freigabe.")));
    } else {
        auto name = ews::ews_namen_aufloesen(a, empfaenger);
        if (!name) return R(std::unexpected(std::move(name.error())));
        // Two levels: the outer one is a failed call, the inner one a call that found no usable
        // match. The name itself is not used; what counts is that there is one.
        if (!*name)
            return R(std::unexpected(
                abgelehnt("Der Empfänger wurde im Exchange-Adressbuch nicht eindeutig gefunden.")));
    }
    // Entries of other people go back as the XML they were read with. Leaving the recipient out is
    // already the whole removal; for a grant the new entry follows at the end, so turning an
    // Editor into a Reviewer moves that person to the last place.
    std::string liste = freigaben_xml_ohne(stand->eintraege, empfaenger);
    if (rolle != "Remove")
        liste += "<t:CalendarPermission><t:UserId>" +
                 ews::ews_t_element("PrimarySmtpAddress", empfaenger) + "</t:UserId>" +
                 ews::ews_t_element("CalendarPermissionLevel", rolle) + "</t:CalendarPermission>";
    // The folder id and change key are escaped because they stand in attributes. liste is finished
    // markup and must not be escaped again.
    auto antwort = ews::planung_ews_aufruf(
        a, "UpdateFolder",
        fmt::format("<m:UpdateFolder><m:FolderChanges><t:FolderChange><t:FolderId Id=\"{}\" "
                    "ChangeKey=\"{}\"/><t:Updates><t:SetFolderField><t:FieldURI "
                    "FieldURI=\"folder:PermissionSet\"/><t:CalendarFolder><t:PermissionSet>"
                    "<t:CalendarPermissions>{}</t:CalendarPermissions></t:PermissionSet>"
                    "</t:CalendarFolder></t:SetFolderField></t:Updates></t:FolderChange>"
                    "</m:FolderChanges></m:UpdateFolder>",
                    core::xml_maskieren(stand->ordner_id), core::xml_maskieren(stand->change_key),
                    liste));
    if (!antwort)
        return R(std::unexpected(abgelehnt(fmt::format(
            "Die Freigabeänderung wurde nicht bestätigt. Vor einem weiteren Versuch die "
            "Freigaben neu laden: {}",
            core::backend_error_text(antwort.error())))));
    const auto* meldung = ews::ews_xml_element_suchen(*antwort, "UpdateFolderResponseMessage");
    if (!meldung)
        return R(std::unexpected(abgelehnt(
            "Exchange hat die Freigabeänderung nicht bestätigt. Bitte Freigaben neu laden.")));
    // A call that arrived can still carry a refusal in its message. Both values have to match, so
    // another response class or a missing ResponseCode counts as refused.
    if (ews::ews_xml_attribut(*meldung, "ResponseClass") != "Success" ||
        ews::ews_xml_kindtext(*meldung, "ResponseCode") != "NoError") {
        auto grund = ews::ews_xml_kindtext(*meldung, "MessageText");
        // The code stands in when the server sends no message text; without either, the text says
        // "Unbekannter Fehler".
        if (!grund) grund = ews::ews_xml_kindtext(*meldung, "ResponseCode");
        return R(std::unexpected(abgelehnt(
            fmt::format("Die Freigabeänderung wurde abgelehnt: {}. Bitte Freigaben neu laden.",
                        grund.value_or("Unbekannter Fehler")))));
    }
    auto neu = ews::planung_kalenderfreigaben_lesen(a);
    if (!neu)
        return R(std::unexpected(abgelehnt(fmt::format(
            "Die Änderung wurde gesendet, konnte aber nicht nachgelesen werden. Vor einem "
            "weiteren Versuch die Freigaben neu laden: {}",
            core::backend_error_text(neu.error())))));
    const auto bestaetigt = freigabe_treffer(neu->eintraege, empfaenger);
    // A removal needs zero hits, a grant exactly one with the requested level. After a request for
    // Reviewer, one hit that still says Editor fails, and so do two hits.
    const bool ok = rolle == "Remove"
                        ? bestaetigt.empty()
                        : bestaetigt.size() == 1 && bestaetigt.front()->stufe == rolle;
    if (!ok)
        return R(std::unexpected(abgelehnt(
            "Exchange hat die gewünschte Freigabe noch nicht bestätigt. Bitte neu laden; nicht "
            "erneut speichern.")));
    // This is the state from the second read, with the change key that the caller needs for its
    // next change.
    return neu;
}

}  // namespace

// Returns the normalised address, not the input. The limit of 254 counts UTF-8 bytes, so a letter
// such as "ä" takes two of them.
std::expected<std::string, std::string> planungsadresse_pruefen(std::string_view text) {
    const std::string adresse = core::klein(core::utf8::trimmen(text));
    const auto at = adresse.find('@');
    // For "a@" the sign is at 1 and the size is 2, so at + 1 < size fails; for "@b" at > 0 fails.
    // The explicit length 3 keeps the leading NUL in the search set, since a plain literal would
    // end there and search for nothing.
    bool gut = adresse.size() <= 254 && at != std::string::npos && at > 0 &&
               at + 1 < adresse.size() && adresse.find('@', at + 1) == std::string::npos &&
               adresse.find_first_of(std::string_view("\0<>", 3)) == std::string::npos;
    // The loop has no step of its own: naechstes moves i on by one code point. That way blanks of
    // several bytes, such as U+00A0, are found too.
    for (std::size_t i = 0; gut && i < adresse.size();)
        if (platform::ist_leerraum(core::utf8::naechstes(adresse, i))) gut = false;
    if (!gut)
        return std::unexpected(
            std::string("Bitte eine gültige E-Mail-Adresse des freigegebenen Kalenders angeben."));
    return adresse;
}

// The pointers lead into eintraege and hold only while that vector lives and is not changed. Case
// is ignored for ASCII letters alone.
std::vector<const ews::Freigabeeintrag*> freigabe_treffer(
    const std::vector<ews::Freigabeeintrag>& eintraege, std::string_view adresse) {
    std::vector<const ews::Freigabeeintrag*> aus;
    for (const auto& e : eintraege)
        if (platform::gleich_ohne_ascii_gross(e.smtp, adresse)) aus.push_back(&e);
    return aus;
}

// Uses the same comparison as freigabe_treffer, so exactly the entries counted there are left out
// here. The order of the rest stays.
std::string freigaben_xml_ohne(const std::vector<ews::Freigabeeintrag>& eintraege,
                               std::string_view adresse) {
    std::string aus;
    for (const auto& e : eintraege)
        if (!platform::gleich_ohne_ascii_gross(e.smtp, adresse)) aus += e.xml;
    return aus;
}

nlohmann::json freigaben_json(const std::vector<ews::Freigabeeintrag>& eintraege,
                              const Planungskalender& kalender) {
    return json::to_value(freigaben_liste(eintraege, kalender));
}

// Missing owner rights are no error when reading; the list comes back with canManage false.
std::expected<nlohmann::json, std::string> planning_freigaben_lesen(
    const nlohmann::json& argumente, const Planungsumgebung& umgebung) {
    auto b = beginnen(argumente, umgebung);
    if (!b) return std::unexpected(std::move(b.error()));
    auto stand = ews::planung_kalenderfreigaben_lesen(*b->adapter);
    if (!stand) return std::unexpected(core::backend_error_text(stand.error()));
    return stand_json(*stand, b->kalender);
}

std::expected<nlohmann::json, std::string> planning_freigabe_setzen(
    const nlohmann::json& argumente, const Planungsumgebung& umgebung) {
    auto b = beginnen(argumente, umgebung);
    if (!b) return std::unexpected(std::move(b.error()));
    auto empfaenger = pflichtfeld_text(argumente, "recipient");
    if (!empfaenger) return std::unexpected(std::move(empfaenger.error()));
    auto adresse = planungsadresse_pruefen(*empfaenger);
    if (!adresse) return std::unexpected(std::move(adresse.error()));
    auto rolle = pflichtfeld_text(argumente, "role");
    if (!rolle) return std::unexpected(std::move(rolle.error()));
    auto revision = pflichtfeld_text(argumente, "revision");
    if (!revision) return std::unexpected(std::move(revision.error()));
    auto neu = setzen(*b->adapter, b->kalender, *adresse, *rolle, *revision);
    if (!neu) return std::unexpected(core::backend_error_text(neu.error()));
    return stand_json(*neu, b->kalender);
}

}  // namespace kelvo::app
