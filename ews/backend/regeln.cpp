// Server-side inbox rules of the one shape the program handles (mail from a
// sender, optionally with a subject text, moved to a folder) and the
// automatic replies of the mailbox.

#include <fmt/format.h>

#include "core/docs.hpp"
#include "core/zeit/zeit.hpp"
#include "ews/backend.hpp"

namespace kelvo::ews {

namespace {

using core::BackendError;
using core::BackendResult;

// These labels go to ews_aufruf and ews_antwort_pruefen and open the error text, as in "Regeln
// (UpdateInboxRules): ErrorRuleNotFound — Die Regel fehlt." The tests compare such texts word for
// word.
constexpr std::string_view kRegelnLesen = "Regeln (GetInboxRules)";
constexpr std::string_view kRegelnAendern = "Regeln (UpdateInboxRules)";
constexpr std::string_view kOofLesen = "Abwesenheit lesen (GetUserOofSettings)";
constexpr std::string_view kOofSetzen = "Abwesenheit setzen (SetUserOofSettings)";

// A chain of first direct children.
const XmlElement* pfad(const XmlElement& e, std::initializer_list<std::string_view> namen) {
    // The walk stops at the first missing step, so a caller tests one pointer instead of one per
    // level. The result points into the tree of e and is valid only as long as that tree lives. An
    // empty list of names gives e itself.
    const XmlElement* k = &e;
    for (const auto n : namen)
        if (!(k = ews_xml_kind(*k, n))) return nullptr;
    return k;
}

// Reads leniently: a missing part becomes a default instead of an error, so one unusual rule
// cannot fail the whole listing. A rule without name, conditions or move comes out as "(ohne
// Namen)", empty lists and no target. Conditions and actions other than sender, subject text and
// move are not carried over.
core::Posteingangsregel regel_lesen(const XmlElement& r) {
    core::Posteingangsregel aus;
    aus.id = ews_xml_kindtext(r, "RuleId").value_or("");
    aus.name = ews_xml_kindtext(r, "DisplayName").value_or("(ohne Namen)");
    // Comparing the optional itself makes a missing IsEnabled count as switched off.
    aus.aktiv = ews_xml_kindtext(r, "IsEnabled") == "true";
    // Rules made elsewhere may name several senders; all are kept in the server's order, and an
    // Address without an EmailAddress is skipped.
    if (const auto* von = pfad(r, {"Conditions", "FromAddresses"}))
        for (const auto& k : von->kinder)
            if (k.name == "Address")
                if (auto m = ews_xml_kindtext(k, "EmailAddress")) aus.von.push_back(std::move(*m));
    if (const auto* f = pfad(r, {"Actions", "MoveToFolder", "FolderId"}))
        if (auto id = ews_xml_attribut(*f, "Id")) aus.ziel = std::string(*id);
    // The texts are taken untrimmed, so " Mahnung " keeps its blanks.
    if (const auto* b = pfad(r, {"Conditions", "ContainsSubjectStrings"}))
        for (const auto& k : b->kinder)
            if (k.name == "String") aus.subjectContains.push_back(k.text);
    return aus;
}

// Wraps one operation in the request that creating and deleting share. The mailbox is escaped
// here, but operation is inserted as finished markup, so callers must escape the values inside it
// themselves.
std::string regel_anfrage(std::string_view postfach, std::string_view operation) {
    return fmt::format(
        "<m:UpdateInboxRules><m:MailboxSmtpAddress>{}</m:MailboxSmtpAddress><m:Operations>{}"
        "</m:Operations></m:UpdateInboxRules>",
        core::xml_maskieren(postfach), operation);
}

// aus leaves the switch and shares the final return, so a value outside the enumerators would also
// be sent as "Disabled". get_auto_reply maps the same three words back.
std::string_view oof_stand(core::Abwesenheitsstand s) {
    switch (s) {
        case core::Abwesenheitsstand::an:
            return "Enabled";
        case core::Abwesenheitsstand::geplant:
            return "Scheduled";
        case core::Abwesenheitsstand::aus:
            break;
    }
    return "Disabled";
}

// The counterpart of the audience mapping in get_auto_reply; both sides fall back to the known
// contacts, "Known".
std::string_view oof_kreis(core::Aussenkreis k) {
    switch (k) {
        case core::Aussenkreis::niemand:
            return "None";
        case core::Aussenkreis::alle:
            return "All";
        case core::Aussenkreis::bekannte:
            break;
    }
    return "Known";
}

// A missing element and an unreadable time both give nullopt, so the caller cannot tell them
// apart.
std::optional<std::int64_t> zeit(const XmlElement& e, std::string_view name) {
    auto t = ews_xml_kindtext(e, name);
    return t ? core::iso_zeit_zu_ms(*t) : std::nullopt;
}

// The text sits one level down, in the Message child of InternalReply or ExternalReply. A missing
// reply and an empty one both read as "".
std::string antworttext(const XmlElement& einstellungen, std::string_view name) {
    const auto* e = ews_xml_element_suchen(einstellungen, name);
    return e ? ews_xml_kindtext(*e, "Message").value_or("") : "";
}

}  // namespace

// The error class may sit on a ResponseMessage inside the answer or on the answer itself, so both
// places are checked, the inner one first. The element that carries it is returned because
// ews_antwort_pruefen gets its details from there; nullptr means no error was reported. The
// pointer lives as long as the tree of antwort.
const XmlElement* ews_fehlerelement_finden(const XmlElement& antwort) {
    if (const auto* m = ews_xml_element_suchen(antwort, "ResponseMessage");
        m && ews_xml_attribut(*m, "ResponseClass") == "Error")
        return m;
    if (ews_xml_attribut(antwort, "ResponseClass") == "Error") return &antwort;
    return nullptr;
}

// Sends a finished UpdateInboxRules body for save_rule and delete_rule, so both report failures
// alike. The outcome is read from the response element itself, where this operation carries
// ResponseClass and ResponseCode.
BackendResult<void> ews_regeln_aktualisieren(const EwsAdapter& a, std::string_view body) {
    auto antwort = ews_aufruf(a, kRegelnAendern, body);
    if (!antwort) return std::unexpected(std::move(antwort.error()));
    const auto* r = ews_xml_element_suchen(*antwort, "UpdateInboxRulesResponse");
    if (!r)
        return std::unexpected(backendfehler_protokoll("Regeln (UpdateInboxRules): keine Antwort"));
    if (ews_xml_attribut(*r, "ResponseClass") != "Error") return {};
    // This code is picked out before the general check because the user can resolve it in Outlook,
    // and the text says how. It can meet a deletion as well as a new rule.
    if (ews_xml_kindtext(*r, "ResponseCode") == "ErrorOutlookRuleBlobExists")
        return std::unexpected(backendfehler_protokoll(
            "Outlook hält die Regeln dieses Postfachs noch im alten Nur-Outlook-Format. Öffne die "
            "Regeln einmal in Outlook (Datei → Regeln und Benachrichtigungen) und speichere sie "
            "neu — danach kann Fenra Kelvo eigene anlegen."));
    return std::unexpected(ews_antwort_pruefen(*r, kRegelnAendern, a.postfach()));
}

// Asks for all rules of the mailbox and turns each Rule element into the model, in the server's
// order. The three failures stay apart: the call itself, an answer without the expected element,
// and an error the server reports.
BackendResult<std::vector<core::Posteingangsregel>> EwsAdapter::list_rules() {
    auto antwort =
        ews_aufruf(*this, kRegelnLesen,
                   "<m:GetInboxRules><m:MailboxSmtpAddress>" + core::xml_maskieren(postfach_) +
                       "</m:MailboxSmtpAddress></m:GetInboxRules>");
    if (!antwort) return std::unexpected(std::move(antwort.error()));
    const auto antworten = ews_xml_elemente_sammeln(*antwort, "GetInboxRulesResponse");
    if (antworten.empty())
        return std::unexpected(backendfehler_protokoll("Regeln (GetInboxRules): keine Antwort"));
    const auto& r = *antworten.front();
    if (ews_xml_attribut(r, "ResponseClass") == "Error")
        return std::unexpected(ews_antwort_pruefen(r, kRegelnLesen, postfach_));
    std::vector<core::Posteingangsregel> aus;
    // A mailbox without rules may have no InboxRules element; that is a success with an empty
    // list, not an error.
    if (const auto* regeln = ews_xml_element_suchen(r, "InboxRules"))
        for (const auto& k : regeln->kinder)
            if (k.name == "Rule") aus.push_back(regel_lesen(k));
    return aus;
}

// Builds a CreateRuleOperation, so each successful call adds a rule. The request carries one
// sender and at most one subject text, the first of each list.
BackendResult<std::string> EwsAdapter::save_rule(core::Posteingangsregel regel) {
    const std::string von = regel.von.empty() ? "" : regel.von.front();
    std::string bedingungen;
    // The list decides, not the text: {""} still writes an empty String element, while {} leaves
    // the condition out. It goes before FromAddresses because the EWS schema fixes the order of
    // the conditions.
    if (!regel.subjectContains.empty())
        bedingungen = "<t:ContainsSubjectStrings><t:String>" +
                      core::xml_maskieren(regel.subjectContains.front()) +
                      "</t:String></t:ContainsSubjectStrings>";
    bedingungen += "<t:FromAddresses><t:Address><t:EmailAddress>" + core::xml_maskieren(von) +
                   "</t:EmailAddress></t:Address></t:FromAddresses>";
    auto r = ews_regeln_aktualisieren(
        *this, regel_anfrage(postfach_,
                             fmt::format("<t:CreateRuleOperation><t:Rule><t:DisplayName>{}"
                                         "</t:DisplayName><t:Priority>1</t:Priority><t:IsEnabled>"
                                         "true</t:IsEnabled><t:Conditions>{}</t:Conditions>"
                                         "<t:Exceptions/><t:Actions><t:MoveToFolder><t:FolderId "
                                         "Id=\"{}\"/></t:MoveToFolder></t:Actions></t:Rule>"
                                         "</t:CreateRuleOperation>",
                                         core::xml_maskieren(regel.name), bedingungen,
                                         core::xml_maskieren(regel.ziel.value_or("")))));
    if (!r) return std::unexpected(std::move(r.error()));
    // UpdateInboxRules names no id for a new rule; the next listing brings it.
    return std::string();
}

BackendResult<void> EwsAdapter::delete_rule(std::string_view rule_id) {
    return ews_regeln_aktualisieren(
        *this, regel_anfrage(postfach_, "<t:DeleteRuleOperation><t:RuleId>" +
                                            core::xml_maskieren(rule_id) +
                                            "</t:RuleId></t:DeleteRuleOperation>"));
}

// Reads the state, the period, both reply texts and the audience of the mailbox's automatic
// replies.
BackendResult<core::Abwesenheit> EwsAdapter::get_auto_reply() {
    auto antwort = ews_aufruf(*this, kOofLesen,
                              "<m:GetUserOofSettingsRequest><t:Mailbox><t:Address>" +
                                  core::xml_maskieren(postfach_) +
                                  "</t:Address></t:Mailbox></m:GetUserOofSettingsRequest>");
    if (!antwort) return std::unexpected(std::move(antwort.error()));
    const auto* r = ews_xml_element_suchen(*antwort, "GetUserOofSettingsResponse");
    if (!r)
        return std::unexpected(
            backendfehler_protokoll(fmt::format("{}: keine Antwort", kOofLesen)));
    // Errors are looked for before the settings, so settings sent along with an error are not
    // taken as valid.
    if (const auto* f = ews_fehlerelement_finden(*r))
        return std::unexpected(ews_antwort_pruefen(*f, kOofLesen, postfach_));
    // The settings are accepted under either element name. If neither is there the call fails,
    // since going on would report the replies as switched off without any evidence.
    const auto* e = ews_xml_element_suchen(*r, "OofSettings");
    if (!e) e = ews_xml_element_suchen(*r, "UserOofSettings");
    if (!e)
        return std::unexpected(backendfehler_protokoll(
            fmt::format("{}: keine OofSettings in der Antwort", kOofLesen)));
    core::Abwesenheit aus;
    const auto stand = ews_xml_kindtext(*e, "OofState");
    // Only the two exact words switch replies on; a missing or unknown state reads as aus.
    aus.stand = stand == "Enabled"     ? core::Abwesenheitsstand::an
                : stand == "Scheduled" ? core::Abwesenheitsstand::geplant
                                       : core::Abwesenheitsstand::aus;
    if (const auto* d = ews_xml_element_suchen(std::string_view("Duration"), *e)) {
        aus.von_ms = zeit(*d, "StartTime");
        aus.bis_ms = zeit(*d, "EndTime");
    }
    aus.innen = antworttext(*e, "InternalReply");
    aus.aussen = antworttext(*e, "ExternalReply");
    const auto kreis = ews_xml_kindtext(*e, "ExternalAudience");
    aus.aussenkreis = kreis == "None"  ? core::Aussenkreis::niemand
                      : kreis == "All" ? core::Aussenkreis::alle
                                       : core::Aussenkreis::bekannte;
    return aus;
}

// Checks the period first, so an impossible one is refused without a request. The call then sends
// state, audience and both texts together, so callers pass the full settings, not just a change.
BackendResult<void> EwsAdapter::set_auto_reply(const core::Abwesenheit& s) {
    // Only a planned absence needs a period; in the other states the two times may be missing.
    if (s.stand == core::Abwesenheitsstand::geplant) {
        if (!s.von_ms || !s.bis_ms)
            return std::unexpected(
                BackendError::other("Eine geplante Abwesenheit braucht Beginn und Ende."));
        // Equal times are refused too, because the period would be empty.
        if (*s.bis_ms <= *s.von_ms)
            return std::unexpected(
                BackendError::other("Das Ende der Abwesenheit liegt vor ihrem Beginn."));
    }
    // Duration needs both ends; with only one of them set, or none, the element is left out.
    std::string zeitraum;
    if (s.von_ms && s.bis_ms)
        zeitraum = fmt::format(
            "<t:Duration><t:StartTime>{}</t:StartTime><t:EndTime>{}</t:EndTime></t:Duration>",
            core::ms_zu_iso_utc(*s.von_ms), core::ms_zu_iso_utc(*s.bis_ms));
    auto antwort = ews_aufruf(
        *this, kOofSetzen,
        fmt::format("<m:SetUserOofSettingsRequest><t:Mailbox><t:Address>{}</t:Address></t:Mailbox>"
                    "<t:UserOofSettings><t:OofState>{}</t:OofState><t:ExternalAudience>{}"
                    "</t:ExternalAudience>{}<t:InternalReply><t:Message>{}</t:Message>"
                    "</t:InternalReply><t:ExternalReply><t:Message>{}</t:Message>"
                    "</t:ExternalReply></t:UserOofSettings></m:SetUserOofSettingsRequest>",
                    core::xml_maskieren(postfach_), oof_stand(s.stand), oof_kreis(s.aussenkreis),
                    zeitraum, core::xml_maskieren(s.innen), core::xml_maskieren(s.aussen)));
    if (!antwort) return std::unexpected(std::move(antwort.error()));
    const auto* r = ews_xml_element_suchen(*antwort, "SetUserOofSettingsResponse");
    if (!r)
        return std::unexpected(
            backendfehler_protokoll(fmt::format("{}: keine Antwort", kOofSetzen)));
    if (const auto* f = ews_fehlerelement_finden(*r))
        return std::unexpected(ews_antwort_pruefen(*f, kOofSetzen, postfach_));
    // Success must be stated: an answer with neither an error nor a ResponseMessage counts as a
    // failure, so the user is not told that replies are set when nothing confirms it.
    if (!ews_xml_element_suchen(*r, "ResponseMessage"))
        return std::unexpected(
            backendfehler_protokoll(fmt::format("{}: keine Antwortmeldung", kOofSetzen)));
    return {};
}

}  // namespace kelvo::ews
