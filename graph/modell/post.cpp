// The mail side of the Graph model: messages with their meeting data,
// folders, attachments and inbox rules.

#include <array>

#include "core/json_felder.hpp"
#include "core/text.hpp"
#include "core/zeit/zeit.hpp"
#include "graph/modell/felder.hpp"
#include "platform/text.hpp"

namespace kelvo::graph {

using namespace felder;

namespace {

// Reads a count, giving 0 for a missing field, a null, a string, a fraction or a negative number.
// A value above UINT32_MAX is capped instead of wrapping: 4294967296 comes out as 4294967295.
std::uint32_t zahl_u32(const json& o, std::string_view name) {
    const json* w = core::json::feld(o, name);
    if (w == nullptr) return 0;
    if (w->is_number_unsigned()) {
        const auto n = w->get<std::uint64_t>();
        return n > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(n);
    }
    // The JSON parser stores non-negative integers as unsigned, so this branch serves values built
    // in code from a signed integer. is_number_integer is also true for unsigned values, which is
    // why the unsigned case has to be asked first.
    if (w->is_number_integer() && w->get<std::int64_t>() >= 0) {
        const auto n = w->get<std::int64_t>();
        return n > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(n);
    }
    return 0;
}

// The first entry with the wanted id decides, even if its value is unknown or not a string: "105"
// followed by a second entry with "102" gives keine. The id is compared without regard to case.
core::Antwortstatus antwortstatus(const json& m) {
    const json* liste = core::json::feld(m, "singleValueExtendedProperties");
    if (liste == nullptr || !liste->is_array()) return core::Antwortstatus::keine;
    for (const auto& e : *liste) {
        const auto id = core::json::textkopie(e, "id");
        if (!id || !platform::gleich_ohne_ascii_gross(*id, "Integer 0x1081")) continue;
        const auto wert = core::json::textkopie(e, "value");
        if (wert == "102") return core::Antwortstatus::geantwortet;
        if (wert == "103") return core::Antwortstatus::allen_geantwortet;
        if (wert == "104") return core::Antwortstatus::weitergeleitet;
        return core::Antwortstatus::keine;
    }
    return core::Antwortstatus::keine;
}

// Yields meeting data only for an event message whose embedded event has a readable start.
// Everything after the start is optional: an end that is missing or unreadable merely leaves
// t.ende untouched.
std::optional<core::Anlass> terminanlass(const json& m) {
    if (!graph_ist_terminnachricht(m)) return std::nullopt;
    const json* ereignis = core::json::feld(m, "event");
    if (ereignis == nullptr) return std::nullopt;
    const json* start = core::json::feld(*ereignis, "start");
    if (start == nullptr) return std::nullopt;
    auto beginn = graph_datetime_read(*start);
    if (!beginn) return std::nullopt;
    core::anlass::Termin t;
    t.start = *beginn;
    if (const json* ende = core::json::feld(*ereignis, "end"))
        if (auto e = graph_datetime_read(*ende)) t.ende = *e;
    core::Einladung einladung;
    const auto art = core::json::textkopie(m, "meetingMessageType");
    // Every type other than a request or a cancellation counts as a reply, so "meetingAccepted"
    // lands on antwort, and so does a missing type.
    einladung.art = art == "meetingRequest"     ? core::Einladungsart::anfrage
                    : art == "meetingCancelled" ? core::Einladungsart::absage
                                                : core::Einladungsart::antwort;
    std::optional<std::string> antwort;
    if (const json* rs = core::json::feld(*ereignis, "responseStatus"))
        antwort = core::json::textkopie(*rs, "response");
    // A definite response wins over the organizer flag. "accepted" gives zugesagt even with
    // isOrganizer true, while "none" with isOrganizer true falls through to organisator. With
    // neither a known response nor the flag, the state is offen.
    if (antwort == "accepted")
        einladung.zusage = core::Zusage::zugesagt;
    else if (antwort == "tentativelyAccepted")
        einladung.zusage = core::Zusage::mit_vorbehalt;
    else if (antwort == "declined")
        einladung.zusage = core::Zusage::abgesagt;
    else if (bool_von(*ereignis, "isOrganizer") == true)
        einladung.zusage = core::Zusage::organisator;
    else
        einladung.zusage = core::Zusage::offen;
    t.einladung = einladung;
    if (const json* ort = core::json::feld(*ereignis, "location"))
        t.ort = core::json::textkopie(*ort, "displayName");
    return core::Anlass{std::move(t)};
}

}  // namespace

bool graph_ist_terminnachricht(const json& m) {
    const auto typ = core::json::textkopie(m, "@odata.type");
    // A prefix match, so that derived types such as "#microsoft.graph.eventMessageResponse" count
    // too. The prefix itself is 29 characters long.
    return typ && typ->size() >= 29 && typ->starts_with("#microsoft.graph.eventMessage");
}

// Only a textual id is required; a message without one gives nullopt. Other fields fall back to an
// empty or default value, so a result does not prove that the JSON was complete.
// graph_message_complete answers that question.
std::optional<core::Message> graph_message_model(const json& m, std::string_view konto) {
    auto id = core::json::textkopie(m, "id");
    if (!id) return std::nullopt;
    core::Message n;
    n.id = std::move(*id);
    n.account = std::string(konto);
    n.folder = core::json::textkopie(m, "parentFolderId").value_or("");
    // A message without a conversation becomes its own thread. This reads n.id, so the id must
    // already have been moved into place.
    n.thread = core::json::textkopie(m, "conversationId").value_or(n.id);
    if (const json* von = core::json::feld(m, "from"))
        if (auto a = graph_recipient_model(*von)) n.from = std::move(*a);
    n.to = empfaenger(m, "toRecipients");
    n.cc = empfaenger(m, "ccRecipients");
    n.subject = core::json::textkopie(m, "subject").value_or("");
    // 0 stands for a time that is missing or cannot be parsed.
    if (auto t = core::json::textkopie(m, "receivedDateTime"))
        n.received_at = core::iso_zeit_zu_ms(*t).value_or(0);
    std::optional<std::string> typ, inhalt;
    if (const json* body = core::json::feld(m, "body")) {
        typ = core::json::textkopie(*body, "contentType");
        inhalt = core::json::textkopie(*body, "content");
    }
    const auto vorschau = core::json::textkopie(m, "bodyPreview");
    // HTML content goes to body_html, with the preview as its plain text. Other content, including
    // content without a type, is taken as plain text, and the preview steps in only if there is no
    // content. The inhalt string is moved in either branch and must not be read afterwards.
    if (typ && platform::gleich_ohne_ascii_gross(*typ, "html")) {
        n.body_html = std::move(inhalt);
        n.body_text = vorschau;
    } else if (inhalt) {
        n.body_text = std::move(inhalt);
    } else {
        n.body_text = vorschau;
    }
    n.is_read = bool_von(m, "isRead").value_or(false);
    // Only "flagged" sets the mark; a finished flag with "complete" reads as not flagged.
    if (const json* flag = core::json::feld(m, "flag"))
        n.is_flagged = core::json::textkopie(*flag, "flagStatus") == "flagged";
    n.has_attachments = bool_von(m, "hasAttachments").value_or(false);
    n.antwort = antwortstatus(m);
    n.anlass = terminanlass(m);
    if (const json* k = core::json::feld(m, "categories"); k != nullptr && k->is_array())
        for (const auto& e : *k)
            if (e.is_string()) n.kategorien.push_back(e.get<std::string>());
    if (auto mid = core::json::textkopie(m, "internetMessageId"))
        n.extensions["mail.message_id"] = std::move(*mid);
    // The sent time is kept as decimal text in milliseconds. If it is missing or unreadable the
    // key is not created, so absence stays distinguishable from time 0.
    if (auto t = core::json::textkopie(m, "sentDateTime"))
        if (auto ms = core::iso_zeit_zu_ms(*t))
            n.extensions[std::string(core::kKopfdatumErweiterung)] = std::to_string(*ms);
    if (const json* kopf = core::json::feld(m, "internetMessageHeaders");
        kopf != nullptr && kopf->is_array()) {
        for (const auto& h : *kopf) {
            const auto name = core::json::textkopie(h, "name");
            if (!name || !platform::gleich_ohne_ascii_gross(*name, "Return-Path")) continue;
            if (auto wert = core::json::textkopie(h, "value"))
                n.extensions["mail.return_path"] = std::move(*wert);
            // Stands outside the check of the value, so the first Return-Path header ends the
            // search even if it carries no text. A later one is not consulted.
            break;
        }
    }
    return n;
}

// The receive time must parse and isRead must be a boolean, but for subject and body presence is
// enough: "subject":null and "body":{} both pass. The strict half covers the values that
// graph_message_model would otherwise replace with 0 and false.
bool graph_message_complete(const json& m) {
    const auto zeit = core::json::textkopie(m, "receivedDateTime");
    return zeit && core::iso_zeit_zu_ms(*zeit) && core::json::feld(m, "subject") != nullptr &&
           core::json::feld(m, "body") != nullptr && bool_von(m, "isRead").has_value();
}

// Lists the names in the fixed order of the loop, separated by commas, as in "subject, body". Here
// a null counts as missing, and neither the type nor the readability of a value is looked at.
std::string graph_missing_fields(const json& m) {
    std::string aus;
    for (const std::string_view name : {"receivedDateTime", "subject", "body", "isRead"}) {
        const json* w = core::json::feld(m, name);
        if (w != nullptr && !w->is_null()) continue;
        if (!aus.empty()) aus += ", ";
        aus += name;
    }
    return aus;
}

// A well-known name settles the role alone, and the display name is then ignored. "outbox" with
// the display name "Inbox" therefore gives other, not inbox. The display name is consulted only
// when no well-known name was sent.
core::FolderRole graph_folder_role(std::optional<std::string_view> well_known,
                                   std::string_view anzeigename) {
    using R = core::FolderRole;
    if (well_known) {
        static constexpr std::array<std::pair<std::string_view, R>, 6> namen{
            {{"inbox", R::inbox},
             {"drafts", R::drafts},
             {"sentitems", R::sent},
             {"deleteditems", R::trash},
             {"junkemail", R::junk},
             {"archive", R::archive}}};
        for (const auto& [n, r] : namen)
            if (*well_known == n) return r;
        return R::other;
    }
    // The name is lower-cased before the comparison, umlauts included, so "ENTWÜRFE" finds its
    // entry. New entries in the table must be written in lower case or they cannot match. The
    // whole name has to agree: "Archiv 2024" is not an archive.
    const std::string name = core::klein(anzeigename);
    static constexpr std::array<std::pair<std::string_view, R>, 17> anzeigen{
        {{"inbox", R::inbox},
         {"posteingang", R::inbox},
         {"drafts", R::drafts},
         {"entw\u00FCrfe", R::drafts},
         {"entwuerfe", R::drafts},
         {"sent items", R::sent},
         {"gesendet", R::sent},
         {"gesendete elemente", R::sent},
         {"deleted items", R::trash},
         {"gel\u00F6schte elemente", R::trash},
         {"geloeschte elemente", R::trash},
         {"junk email", R::junk},
         {"junk-e-mail", R::junk},
         {"archive", R::archive},
         {"archiv", R::archive}}};
    for (const auto& [n, r] : anzeigen)
        if (name == n) return r;
    return R::other;
}

std::optional<core::Folder> graph_folder_model(const json& o, std::string_view konto) {
    auto id = core::json::textkopie(o, "id");
    if (!id) return std::nullopt;
    core::Folder f;
    f.id = std::move(*id);
    f.account = std::string(konto);
    f.name = core::json::textkopie(o, "displayName").value_or("");
    f.parent = core::json::textkopie(o, "parentFolderId");
    const auto bekannt = core::json::textkopie(o, "wellKnownName");
    // The role needs f.name, so the name is filled in earlier. The view passed here points into
    // bekannt, which lives until the function returns.
    f.role = graph_folder_role(bekannt ? std::optional<std::string_view>(*bekannt) : std::nullopt,
                               f.name);
    f.total = zahl_u32(o, "totalItemCount");
    f.unread = zahl_u32(o, "unreadItemCount");
    return f;
}

// An item attachment can also be something other than a mail. It counts as a mail if its name ends
// in .eml in any ASCII case, or failing that, if its content type says so.
bool graph_is_mail_attachment(const json& a) {
    if (core::json::textkopie(a, "@odata.type") != "#microsoft.graph.itemAttachment") return false;
    if (auto name = core::json::textkopie(a, "name");
        name && platform::klein_ascii(*name).ends_with(".eml"))
        return true;
    const auto typ = core::json::textkopie(a, "contentType");
    if (!typ) return false;
    std::string_view vorn(*typ);
    // Parameters are cut off before the comparison: " Message/RFC822; charset=utf-8" becomes "
    // Message/RFC822", is trimmed and then matches without regard to case. Without a semicolon,
    // find returns npos and substr keeps the whole text.
    vorn = vorn.substr(0, vorn.find(';'));
    return platform::gleich_ohne_ascii_gross(core::utf8::trimmen(vorn), "message/rfc822");
}

// Returns nullopt for whatever is not to be listed as an attachment: inline parts, reference
// attachments, items that are not mails, and entries without an id. Callers cannot tell these
// cases apart.
std::optional<core::Attachment> graph_attachment_model(const json& a) {
    if (bool_von(a, "isInline") == true) return std::nullopt;
    if (core::json::textkopie(a, "@odata.type") != "#microsoft.graph.fileAttachment" &&
        !graph_is_mail_attachment(a))
        return std::nullopt;
    auto id = core::json::textkopie(a, "id");
    if (!id) return std::nullopt;
    core::Attachment aus;
    aus.id = std::move(*id);
    aus.filename = core::json::textkopie(a, "name").value_or("Anhang");
    aus.mime_type = core::json::textkopie(a, "contentType").value_or("application/octet-stream");
    // A size that is missing, negative or not an integer leaves the field at its default.
    const json* groesse = core::json::feld(a, "size");
    if (groesse != nullptr && groesse->is_number_unsigned())
        aus.size = groesse->get<std::uint64_t>();
    else if (groesse != nullptr && groesse->is_number_integer() &&
             groesse->get<std::int64_t>() >= 0)
        aus.size = static_cast<std::uint64_t>(groesse->get<std::int64_t>());
    return aus;
}

// Reads the sender and subject conditions and the target folder of a rule; other conditions and
// actions are not carried into the model. A rule without isEnabled counts as switched off. List
// entries of the wrong shape are skipped one by one, without rejecting the rule.
std::optional<core::Posteingangsregel> graph_message_rule_model(const json& r) {
    auto id = core::json::textkopie(r, "id");
    if (!id) return std::nullopt;
    core::Posteingangsregel aus;
    aus.id = std::move(*id);
    aus.name = core::json::textkopie(r, "displayName").value_or("(ohne Namen)");
    aus.aktiv = bool_von(r, "isEnabled").value_or(false);
    if (const json* bedingungen = core::json::feld(r, "conditions")) {
        if (const json* von = core::json::feld(*bedingungen, "fromAddresses");
            von != nullptr && von->is_array()) {
            for (const auto& e : *von) {
                const json* adresse = core::json::feld(e, "emailAddress");
                if (adresse == nullptr) continue;
                if (auto a = core::json::textkopie(*adresse, "address"))
                    aus.von.push_back(std::move(*a));
            }
        }
        if (const json* worte = core::json::feld(*bedingungen, "subjectContains");
            worte != nullptr && worte->is_array())
            for (const auto& w : *worte)
                if (w.is_string()) aus.subjectContains.push_back(w.get<std::string>());
    }
    if (const json* aktionen = core::json::feld(r, "actions"))
        aus.ziel = core::json::textkopie(*aktionen, "moveToFolder");
    return aus;
}

}  // namespace kelvo::graph
