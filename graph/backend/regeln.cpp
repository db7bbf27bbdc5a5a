// Inbox rules and the automatic replies of the Graph adapter.

#include "core/json_felder.hpp"
#include "graph/backend/anfragen.hpp"

namespace kelvo::graph {

using namespace anfragen;

// Collects the rules from all pages. An entry that cannot be turned into a rule is left out
// without an error, so the list may be shorter than the one on the server.
BackendResult<std::vector<core::Posteingangsregel>> GraphAdapter::list_rules() {
    auto eintraege =
        graph_get_all_pages(graph_mailbox_root() + "/mailFolders/inbox/messageRules?$top=100", {});
    if (!eintraege) return fehler(std::move(eintraege.error()));
    std::vector<core::Posteingangsregel> aus;
    for (const auto& e : *eintraege)
        if (auto r = graph_message_rule_model(e)) aus.push_back(std::move(*r));
    return aus;
}

// Creates a new rule with each call, enabled and with sequence 1. The body keeps its keys in the
// order in which they are set here, and the test compares it as text, so moving a line changes the
// expected string.
BackendResult<std::string> GraphAdapter::save_rule(core::Posteingangsregel rule) {
    ojson von = ojson::array();
    for (const auto& a : rule.von) von.push_back(ojson{{"emailAddress", ojson{{"address", a}}}});
    ojson bedingungen = ojson::object();
    bedingungen["fromAddresses"] = std::move(von);
    // Subject words and target folder go in only when they are set; otherwise their keys are
    // absent and not sent as empty values.
    if (!rule.subjectContains.empty()) bedingungen["subjectContains"] = rule.subjectContains;
    ojson aktionen = ojson::object();
    if (rule.ziel) aktionen["moveToFolder"] = *rule.ziel;
    ojson body = ojson::object();
    body["displayName"] = rule.name;
    body["sequence"] = 1;
    body["isEnabled"] = true;
    body["conditions"] = std::move(bedingungen);
    body["actions"] = std::move(aktionen);
    auto antwort = graph_write(GraphMethod::post,
                               graph_mailbox_root() + "/mailFolders/inbox/messageRules", body);
    if (!antwort) return fehler(std::move(antwort.error()));
    // A reply without an id still counts as success and gives an empty string.
    return core::json::textkopie(*antwort, "id").value_or("");
}

// The id is escaped as a single path segment, so a slash in it cannot change the path.
BackendResult<void> GraphAdapter::delete_rule(std::string_view rule_id) {
    return ohne_antwort(graph_write(
        GraphMethod::del,
        graph_mailbox_root() + "/mailFolders/inbox/messageRules/" + graph_escape_segment(rule_id),
        std::nullopt));
}

// Reads the automatic reply leniently, except for its dates: unknown words fall back to a default,
// but a date that is there and cannot be read fails the call.
BackendResult<core::Abwesenheit> GraphAdapter::get_auto_reply() {
    auto antwort =
        graph_get_json(graph_mailbox_root() + "/mailboxSettings/automaticRepliesSetting");
    if (!antwort) return fehler(std::move(antwort.error()));
    core::Abwesenheit a;
    const auto status = core::json::textkopie(*antwort, "status");
    // A missing or unknown status counts as switched off. The audience below falls back to known
    // contacts, which is also how "contactsOnly" gets its value.
    a.stand = status == "alwaysEnabled" ? core::Abwesenheitsstand::an
              : status == "scheduled"   ? core::Abwesenheitsstand::geplant
                                        : core::Abwesenheitsstand::aus;
    const auto kreis = core::json::textkopie(*antwort, "externalAudience");
    a.aussenkreis = kreis == "none"  ? core::Aussenkreis::niemand
                    : kreis == "all" ? core::Aussenkreis::alle
                                     : core::Aussenkreis::bekannte;
    // Each field name is paired with a pointer to the member it fills, so both dates go through
    // the same steps. An absent date leaves its member empty.
    for (const auto& [name, ziel] : {std::pair{"scheduledStartDateTime", &a.von_ms},
                                     std::pair{"scheduledEndDateTime", &a.bis_ms}}) {
        const json* zeit = core::json::feld(*antwort, name);
        if (zeit == nullptr) continue;
        auto ms = graph_datetime_read(*zeit);
        // This applies whatever the status is: even a disabled reply fails if its stored period is
        // in a zone that cannot be converted.
        if (!ms) return protokoll(std::move(ms.error()));
        *ziel = *ms;
    }
    a.innen = core::json::textkopie(*antwort, "internalReplyMessage").value_or("");
    a.aussen = core::json::textkopie(*antwort, "externalReplyMessage").value_or("");
    return a;
}

// Checks a planned absence before anything is sent, then writes state, audience, texts and period
// in one patch.
BackendResult<void> GraphAdapter::set_auto_reply(const core::Abwesenheit& a) {
    const bool zeitraum = a.von_ms && a.bis_ms;
    std::string_view status = "disabled";
    if (a.stand == core::Abwesenheitsstand::an) status = "alwaysEnabled";
    if (a.stand == core::Abwesenheitsstand::geplant) {
        // The test for both ends comes first, as the comparison reads them. Equal ends are refused
        // too: a period from 1000 to 1000 has no length.
        if (!zeitraum || *a.bis_ms <= *a.von_ms) {
            return fehler(BackendError::other(
                "Eine geplante Abwesenheit braucht Beginn und Ende in richtiger Reihenfolge."));
        }
        status = "scheduled";
    }
    ojson e = ojson::object();
    e["status"] = status;
    e["externalAudience"] = a.aussenkreis == core::Aussenkreis::niemand ? "none"
                            : a.aussenkreis == core::Aussenkreis::alle  ? "all"
                                                                        : "contactsOnly";
    e["internalReplyMessage"] = a.innen;
    e["externalReplyMessage"] = a.aussen;
    // The period is sent whenever both ends are known, not only for a planned absence. With just
    // one end neither is sent.
    if (zeitraum) {
        e["scheduledStartDateTime"] = graph_datetime_write(*a.von_ms);
        e["scheduledEndDateTime"] = graph_datetime_write(*a.bis_ms);
    }
    ojson body = ojson::object();
    // Reading uses the path of the setting itself, but the patch goes to the mailbox settings
    // above it, so the object needs this wrapper.
    body["automaticRepliesSetting"] = std::move(e);
    return ohne_antwort(
        graph_write(GraphMethod::patch, graph_mailbox_root() + "/mailboxSettings", body));
}

}  // namespace kelvo::graph
