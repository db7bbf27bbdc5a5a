/*
 * Reads the permission set of a calendar and turns each entry into a record with fields for
 * display and XML for sending back. The folder read fetches the set and passes the entries one by
 * one to the entry check, which rebuilds the XML from known fields instead of copying the input. A
 * single entry that fails this check fails the whole read. Folder id and change key are returned
 * with the entries, so that a later write can name the state it started from.
 */
#include "ews/backend/calendar_permissions.hpp"

#include <algorithm>

#include "core/utf8.hpp"
#include "ews/backend/event_drag.hpp"

namespace kelvo::ews {

namespace {

using core::BackendResult;

// Levels are compared exactly, including case: "Editor" is accepted, "editor" is not.
constexpr std::string_view kStufen[] = {"None",
                                        "Owner",
                                        "PublishingEditor",
                                        "Editor",
                                        "PublishingAuthor",
                                        "Author",
                                        "NoneditingAuthor",
                                        "Reviewer",
                                        "Contributor",
                                        "FreeBusyTimeOnly",
                                        "FreeBusyTimeAndSubjectAndLocation",
                                        "Custom"};
// These forms identify a user and are sent back in this order, which is that of the EWS schema.
// DisplayName is left out because it is only a label; an entry that has nothing else is refused.
constexpr std::string_view kKennungsformen[] = {"SID", "PrimarySmtpAddress", "DistinguishedUser",
                                                "ExternalUserIdentity"};
// The order is the one the schema demands in the rebuilt entry, so sorting this list would change
// the XML that is sent.
constexpr std::string_view kRechte[] = {
    "CanCreateItems",  "CanCreateSubFolders", "IsFolderOwner", "IsFolderVisible",
    "IsFolderContact", "EditItems",           "DeleteItems",   "ReadItems"};

std::unexpected<core::BackendError> fehler(std::string_view text) {
    return std::unexpected(backendfehler_protokoll(text));
}

}  // namespace

BackendResult<Freigabeeintrag> ews_calendar_permissions(const XmlElement& b) {
    const auto* benutzer = ews_xml_kind(b, "UserId");
    if (!benutzer) return fehler("Freigabe ohne Benutzerkennung.");
    const auto stufe = ews_xml_kindtext(b, "CalendarPermissionLevel");
    if (!stufe) return fehler("Freigabestufe fehlt.");
    if (std::find(std::begin(kStufen), std::end(kStufen), *stufe) == std::end(kStufen))
        return fehler("Unbekannte Freigabestufe; bestehende Rechte bleiben unverändert.");
    std::string kennung;
    // Takes over each form that is present, not just the first, so a user with both SID and mail
    // address keeps both.
    for (const auto form : kKennungsformen)
        if (auto t = ews_xml_kindtext(*benutzer, form)) kennung += ews_t_element(form, *t);
    if (kennung.empty()) return fehler("Freigabe kann nicht verlustfrei übernommen werden.");
    Freigabeeintrag e;
    e.xml = "<t:CalendarPermission><t:UserId>" + kennung + "</t:UserId>";
    // The other levels stand for a fixed set of rights and go back by name alone. "Custom" says
    // nothing by itself, so all eight rights must be there; one missing right refuses the entry.
    if (*stufe == "Custom") {
        for (const auto recht : kRechte) {
            auto t = ews_xml_kindtext(b, recht);
            if (!t) return fehler("Benutzerdefinierte Freigabe ist unvollständig.");
            e.xml += ews_t_element(recht, *t);
        }
    }
    // The level comes last, after the rights, as the schema requires.
    e.xml += ews_t_element("CalendarPermissionLevel", *stufe) + "</t:CalendarPermission>";
    e.smtp = ews_xml_kindtext(*benutzer, "PrimarySmtpAddress").value_or("");
    const auto besonders = ews_xml_kindtext(*benutzer, "DistinguishedUser");
    e.anzeigename = ews_xml_kindtext(*benutzer, "DisplayName").value_or(besonders.value_or(""));
    e.stufe = *stufe;
    // One reason is enough for protection. A "Reviewer" whose IsFolderOwner is "true" is
    // protected, and so is a user known only by SID, because smtp is then empty.
    e.geschuetzt = !besonders.value_or("").empty() || e.smtp.empty() || *stufe == "Owner" ||
                   ews_xml_kindtext(b, "IsFolderOwner") == "true";
    return e;
}

BackendResult<Kalenderfreigaben> planung_kalenderfreigaben_lesen(const EwsAdapter& a) {
    auto antwort = planung_ews_aufruf(
        a, "GetFolder",
        "<m:GetFolder><m:FolderShape><t:BaseShape>IdOnly</t:BaseShape><t:AdditionalProperties>"
        "<t:FieldURI FieldURI=\"folder:PermissionSet\"/><t:FieldURI "
        "FieldURI=\"folder:EffectiveRights\"/></t:AdditionalProperties></m:FolderShape>"
        "<m:FolderIds><t:DistinguishedFolderId Id=\"calendar\">" +
            ews_postfach_element(a.postfach()) +
            "</t:DistinguishedFolderId></m:FolderIds></m:GetFolder>");
    if (!antwort) return std::unexpected(std::move(antwort.error()));
    const auto* kalender = ews_xml_element_suchen(*antwort, "CalendarFolder");
    if (!kalender) return fehler("Exchange hat keinen Kalender zurückgegeben.");
    const auto* fid = ews_xml_kind(*kalender, "FolderId");
    const auto id = fid ? ews_xml_attribut(*fid, "Id") : std::nullopt;
    if (!id || id->empty()) return fehler("Kalenderkennung fehlt.");
    const auto key = ews_xml_attribut(*fid, "ChangeKey");
    if (!key || key->empty()) return fehler("Änderungsstand des Kalenders fehlt.");
    // A missing set is an error and not an empty list; otherwise a calendar with unreadable
    // permissions would look like one that is shared with nobody.
    const auto* satz = ews_xml_kind(*kalender, "PermissionSet");
    if (!satz) return fehler("Freigaben sind nicht lesbar. Kalender-Owner-Rechte prüfen.");
    const auto* liste = ews_xml_kind(*satz, "CalendarPermissions");
    if (!liste) return fehler("Freigabeliste fehlt.");
    Kalenderfreigaben aus;
    // Copied into owned strings, because the parsed answer ends with this function.
    aus.ordner_id = std::string(*id);
    aus.change_key = std::string(*key);
    for (const auto& k : liste->kinder) {
        if (k.name != "CalendarPermission") continue;
        auto e = ews_calendar_permissions(k);
        if (!e) return std::unexpected(std::move(e.error()));
        aus.eintraege.push_back(std::move(*e));
    }
    // Whitespace alone does not count as an unknown entry; a child element or other text does.
    if (const auto* u = ews_xml_kind(*satz, "UnknownEntries"))
        aus.unbekannte_eintraege = !u->kinder.empty() || !core::utf8::trimmen(u->text).empty();
    const auto* rechte = ews_xml_kind(*kalender, "EffectiveRights");
    // Unknown entries are only flagged, their content is not kept. A rewrite would drop them, so
    // they block editing even when Exchange grants Modify. Without EffectiveRights the set is
    // read-only too.
    aus.bearbeitbar =
        rechte && ews_xml_kindtext(*rechte, "Modify") == "true" && !aus.unbekannte_eintraege;
    return aus;
}

}  // namespace kelvo::ews
