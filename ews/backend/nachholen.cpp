// Whole messages: GetItem in batches of 20 with every property, the
// message model, signed envelopes opened in place of their attachment and
// the inline images a HTML body references embedded as data URLs, so a
// fetched message can be shown without asking the server again.

#include <fmt/format.h>

#include "core/docs.hpp"
#include "core/utf8.hpp"
#include "core/zeit/zeit.hpp"
#include "ews/backend.hpp"
#include "platform/text.hpp"

namespace kelvo::ews {

namespace {

using core::BackendError;
using core::BackendResult;

constexpr std::string_view kLabel = "Nachholen (GetItem)";

// The two property tags are looked up again by markiert and antwortstatus, so their spelling has
// to match there.
constexpr std::string_view kForm =
    "<t:BaseShape>AllProperties</t:BaseShape><t:BodyType>Best</t:BodyType>"
    "<t:AdditionalProperties><t:FieldURI FieldURI=\"item:InternetMessageHeaders\"/>"
    "<t:FieldURI FieldURI=\"message:InternetMessageId\"/>"
    "<t:ExtendedFieldURI PropertyTag=\"0x1090\" PropertyType=\"Integer\"/>"
    "<t:ExtendedFieldURI PropertyTag=\"0x1081\" PropertyType=\"Integer\"/>"
    "</t:AdditionalProperties>";

// The first direct "ExtendedProperty" whose "ExtendedFieldURI" names the tag.
const XmlElement* eigenschaft(const XmlElement& item, std::string_view tag) {
    for (const auto& k : item.kinder) {
        if (k.name != "ExtendedProperty") continue;
        const auto* uri = ews_xml_kind(k, "ExtendedFieldURI");
        // Tags are compared as text, so another spelling of the same number would not be found.
        if (uri && ews_xml_attribut(*uri, "PropertyTag") == tag) return &k;
    }
    return nullptr;
}

// The property outranks the Flag element: if it holds a value other than 2, the result is false
// even when Flag says Flagged. Flag decides only when the property or its value is missing.
bool markiert(const XmlElement& item) {
    if (const auto* p = eigenschaft(item, "0x1090"))
        if (auto v = ews_xml_kindtext(*p, "Value")) return *v == "2";
    const auto* flag = ews_xml_kind(item, "Flag");
    return flag && ews_xml_kindtext(*flag, "FlagStatus") == "Flagged";
}

core::Antwortstatus antwortstatus(const XmlElement& item) {
    const auto* p = eigenschaft(item, "0x1081");
    // A missing property gives an empty optional, which equals none of the values below and so
    // ends as keine.
    const auto v = p ? ews_xml_kindtext(*p, "Value") : std::nullopt;
    if (v == "102") return core::Antwortstatus::geantwortet;
    if (v == "103") return core::Antwortstatus::allen_geantwortet;
    if (v == "104") return core::Antwortstatus::weitergeleitet;
    return core::Antwortstatus::keine;
}

// Tells whether a mail is a meeting message or a task request. Without a readable start a meeting
// message gets no occasion at all and is shown as ordinary mail.
std::optional<core::Anlass> anlass(const XmlElement& item) {
    if (item.name.size() > 6 && item.name.starts_with("Meeting")) {
        const auto start = ews_xml_kindtext(item, "Start");
        const auto start_ms = start ? core::iso_zeit_zu_ms(*start) : std::nullopt;
        if (!start_ms) return std::nullopt;
        core::anlass::Termin t;
        t.start = *start_ms;
        // An unreadable end leaves the field empty; unlike the start, it is not required.
        if (auto ende = ews_xml_kindtext(item, "End")) t.ende = core::iso_zeit_zu_ms(*ende);
        if (auto ort = ews_xml_kindtext(item, "Location"); ort && !ort->empty())
            t.ort = std::move(*ort);
        core::Einladung e;
        // A request whose type lacks the word Update keeps the default kind. FullUpdate, for
        // example, becomes aktualisierung, while NewMeetingRequest does not.
        if (item.name == "MeetingResponse")
            e.art = core::Einladungsart::antwort;
        else if (item.name == "MeetingCancellation")
            e.art = core::Einladungsart::absage;
        else if (ews_xml_kindtext(item, "MeetingRequestType").value_or("").find("Update") !=
                 std::string::npos)
            e.art = core::Einladungsart::aktualisierung;
        // Other answers, such as NoResponseReceived, leave the reply at its default.
        const auto antwort = ews_xml_kindtext(item, "ResponseType").value_or("");
        if (antwort == "Accept")
            e.zusage = core::Zusage::zugesagt;
        else if (antwort == "Tentative")
            e.zusage = core::Zusage::mit_vorbehalt;
        else if (antwort == "Decline")
            e.zusage = core::Zusage::abgesagt;
        else if (antwort == "Organizer")
            e.zusage = core::Zusage::organisator;
        t.einladung = e;
        return t;
    }
    // The prefix also covers longer classes such as IPM.TaskRequest.Accept.
    if (ews_xml_kindtext(item, "ItemClass").value_or("").starts_with("IPM.TaskRequest"))
        return core::anlass::Aufgabe{};
    return std::nullopt;
}

// Sender is consulted only if From is absent, not if From is there but holds no mailbox. Missing
// data gives an empty address, so the message itself is never lost over it.
core::Address absender(const XmlElement& item) {
    const auto* von = ews_xml_kind(item, "From");
    if (!von) von = ews_xml_kind(item, "Sender");
    core::Address aus;
    if (!von) return aus;
    const XmlElement* mb = nullptr;
    for (const auto& k : von->kinder)
        if ((mb = ews_xml_element_suchen(k, "Mailbox"))) break;
    if (!mb) return aus;
    if (auto n = ews_xml_kindtext(*mb, "Name"); n && !n->empty()) aus.name = std::move(*n);
    aus.email = ews_xml_kindtext(*mb, "EmailAddress").value_or("");
    return aus;
}

std::vector<core::Address> empfaenger(const XmlElement& item, std::string_view name) {
    std::vector<core::Address> aus;
    const auto* liste = ews_xml_kind(item, name);
    if (!liste) return aus;
    // Entries without a mail address are left out, so the list can be shorter than the one on the
    // server.
    for (const auto& k : liste->kinder)
        if (k.name == "Mailbox")
            if (auto adr = ews_mailbox_lesen(k)) aus.push_back(std::move(*adr));
    return aus;
}

// Line breaks inside base64 would end up in the data URL, so they are removed: "QU\nJD" becomes
// "QUJD". The text is walked by whole characters, and naechstes moves i past the one it read.
std::string ohne_leerraum(std::string_view text) {
    std::string aus;
    aus.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t a = i;
        const char32_t c = core::utf8::naechstes(text, i);
        if (!platform::ist_leerraum(c)) aus.append(text.substr(a, i - a));
    }
    return aus;
}

// The search resumes behind the inserted text, so a replacement that contains the pattern is not
// replaced again: "a" to "aa" turns "aba" into "aabaa". The pattern must not be empty, or the loop
// would not end.
void ersetzen_alle(std::string& text, std::string_view was, std::string_view womit) {
    for (auto p = text.find(was); p != std::string::npos; p = text.find(was, p + womit.size()))
        text.replace(p, was.size(), womit);
}

// Signed envelopes give way to the parts inside them; failures leave the envelope listed.
void huellen_oeffnen(const EwsAdapter& a, core::Message& m) {
    // A new list keeps the order: the parts of an envelope stand where the envelope stood.
    std::vector<core::Attachment> neu;
    neu.reserve(m.attachments.size());
    for (auto& anhang : m.attachments) {
        // The listed size is checked first, so an envelope above the limit is not downloaded.
        if (ews_ist_signiert(anhang.mime_type, anhang.filename) && anhang.size <= kHuellenGrenze) {
            if (auto inhalt = ews_anhang_holen(a, anhang.id)) {
                const std::string_view bytes(reinterpret_cast<const char*>(inhalt->bytes.data()),
                                             inhalt->bytes.size());
                // Worked on as a copy and taken over only on success, so a failed attempt leaves
                // the body untouched.
                auto html = m.body_html;
                auto teile = ews_signierte_anhaenge_auflisten(anhang.id, bytes, html);
                // An envelope that yields no parts counts as not opened and stays in the list.
                if (teile && !teile->empty()) {
                    m.body_html = std::move(html);
                    for (auto& t : *teile) neu.push_back(std::move(t));
                    continue;
                }
            }
        }
        neu.push_back(std::move(anhang));
    }
    m.attachments = std::move(neu);
}

struct Bild {
    std::string id;
    std::string cid;
    std::string typ;
};

// Reads the raw item rather than m.attachments, because ews_anhang_lesen leaves inline parts out
// of that list.
void bilder_einbetten(const EwsAdapter& a, const XmlElement& item, core::Message& m) {
    if (!m.body_html) return;
    std::vector<Bild> kandidaten;
    if (const auto* anhaenge = ews_xml_kind(item, "Attachments")) {
        for (const auto& k : anhaenge->kinder) {
            auto id = ews_kind_id(k, "AttachmentId");
            if (!id) continue;
            auto cid = ews_xml_kindtext(k, "ContentId");
            if (!cid || cid->empty()) continue;
            // An image the body does not mention would be fetched for nothing.
            if (m.body_html->find("cid:" + *cid) == std::string::npos) continue;
            if (ews_groesse_lesen(k) > kBildGrenze) continue;
            kandidaten.push_back({std::move(*id), std::move(*cid),
                                  ews_xml_kindtext(k, "ContentType").value_or("image/png")});
        }
    }
    if (kandidaten.empty()) return;
    std::vector<std::string> ids;
    for (const auto& b : kandidaten) ids.push_back(b.id);
    // One request covers all candidates, however many images the mail has.
    auto antwort = ews_aufruf(a, "Bilder (GetAttachment)",
                              "<m:GetAttachment><m:AttachmentIds>" + ews_anhang_ids_schreiben(ids) +
                                  "</m:AttachmentIds></m:GetAttachment>");
    if (!antwort) return;  // the references stay; the message is still shown
    const auto nachrichten = ews_xml_elemente_sammeln(*antwort, "GetAttachmentResponseMessage");
    // Answers carry no content id here and are matched by position, so ids and kandidaten must
    // keep the same order. If the second of three fails, the first and third are still embedded;
    // the double bound copes with an answer of another length.
    for (std::size_t i = 0; i < nachrichten.size() && i < kandidaten.size(); ++i) {
        if (ews_xml_attribut(*nachrichten[i], "ResponseClass") == "Error") continue;
        const auto* inhalt = ews_xml_element_suchen(*nachrichten[i], "Content");
        if (!inhalt) continue;
        const auto daten = ohne_leerraum(inhalt->text);
        if (daten.empty()) continue;
        // With cid logo, type image/png and data QUJD, "cid:logo" becomes
        // "data:image/png;base64,QUJD".
        ersetzen_alle(*m.body_html, "cid:" + kandidaten[i].cid,
                      fmt::format("data:{};base64,{}", kandidaten[i].typ, daten));
    }
}

}  // namespace

// A missing or unreadable size reads as 0.
std::uint64_t ews_groesse_lesen(const XmlElement& e) {
    auto t = ews_xml_kindtext(e, "Size");
    return t ? ews_zahl_lesen(*t).value_or(0) : 0;
}

// A mailbox without an address is no usable recipient and gives nullopt, while an empty name
// simply leaves the name unset.
std::optional<core::Address> ews_mailbox_lesen(const XmlElement& mailbox) {
    auto email = ews_xml_kindtext(mailbox, "EmailAddress");
    if (!email) return std::nullopt;
    core::Address aus;
    if (auto n = ews_xml_kindtext(mailbox, "Name"); n && !n->empty()) aus.name = std::move(*n);
    aus.email = std::move(*email);
    return aus;
}

// Inline parts are not listed for the user; those the HTML refers to are embedded by
// bilder_einbetten. Without an id the content could not be fetched later, so such an entry is
// dropped.
std::optional<core::Attachment> ews_anhang_lesen(const XmlElement& anhang) {
    if (ews_xml_kindtext(anhang, "IsInline") == "true") return std::nullopt;
    auto id = ews_kind_id(anhang, "AttachmentId");
    if (!id) return std::nullopt;
    core::Attachment aus;
    aus.id = std::move(*id);
    aus.filename = ews_xml_kindtext(anhang, "Name").value_or("Anhang");
    aus.mime_type = ews_xml_kindtext(anhang, "ContentType").value_or("application/octet-stream");
    aus.size = ews_groesse_lesen(anhang);
    return aus;
}

// Only a missing ItemId makes this fail; other gaps are filled with empty or default values.
std::optional<core::Message> ews_nachricht_lesen(const EwsAdapter& a, const XmlElement& item) {
    auto id = ews_kind_id(item, "ItemId");
    if (!id) return std::nullopt;
    core::Message m;
    m.id = std::move(*id);
    m.account = a.postfach();
    m.folder = ews_kind_id(item, "ParentFolderId").value_or("");
    // A message outside a conversation forms its own thread. m.id has to be set before this line.
    m.thread = ews_kind_id(item, "ConversationId").value_or(m.id);
    m.from = absender(item);
    m.to = empfaenger(item, "ToRecipients");
    m.cc = empfaenger(item, "CcRecipients");
    m.subject = ews_xml_kindtext(item, "Subject").value_or("");
    if (auto t = ews_xml_kindtext(item, "DateTimeReceived"))
        m.received_at = core::iso_zeit_zu_ms(*t).value_or(0);
    if (const auto* body = ews_xml_kind(item, "Body")) {
        // An HTML body also supplies the plain text. A text body leaves body_html unset, and
        // bilder_einbetten then has nothing to do.
        if (ews_xml_attribut(*body, "BodyType") == "HTML") {
            m.body_html = body->text;
            m.body_text = core::html_to_text(body->text);
        } else {
            m.body_text = body->text;
        }
    }
    m.is_read = ews_xml_kindtext(item, "IsRead") == "true";
    m.is_flagged = markiert(item);
    m.has_attachments = ews_xml_kindtext(item, "HasAttachments") == "true";
    m.antwort = antwortstatus(item);
    m.anlass = anlass(item);
    if (const auto* k = ews_xml_kind(item, "Categories"))
        for (const auto& s : k->kinder)
            if (s.name == "String") m.kategorien.push_back(s.text);
    if (const auto* liste = ews_xml_kind(item, "Attachments"))
        for (const auto& k : liste->kinder)
            if (auto an = ews_anhang_lesen(k)) m.attachments.push_back(std::move(*an));
    if (auto mid = ews_xml_kindtext(item, "InternetMessageId"))
        m.extensions["mail.message_id"] = std::move(*mid);
    // The sent time is kept as milliseconds in decimal text, and only if it could be parsed.
    if (auto t = ews_xml_kindtext(item, "DateTimeSent"))
        if (auto ms = core::iso_zeit_zu_ms(*t))
            m.extensions[std::string(core::kKopfdatumErweiterung)] = std::to_string(*ms);
    if (const auto* kopf = ews_xml_kind(item, "InternetMessageHeaders")) {
        for (const auto& h : kopf->kinder) {
            if (h.name != "InternetMessageHeader") continue;
            auto name = ews_xml_attribut(h, "HeaderName");
            // Header names ignore case, so Return-Path matches as well. The first match wins.
            if (name && platform::gleich_ohne_ascii_gross(*name, "return-path")) {
                m.extensions["mail.return_path"] = h.text;
                break;
            }
        }
    }
    return m;
}

// Items that cannot be read are skipped, as are distribution lists, so the result can be shorter
// than ids and must be matched by id, not by position. If the fetch fails, what was collected up
// to then is discarded.
BackendResult<std::vector<core::Item>> EwsAdapter::fetch_message(
    const std::vector<std::string>& ids) {
    std::vector<core::Item> aus;
    aus.reserve(ids.size());
    auto r = ews_getitem_stapelweise(*this, ids, kLabel, kForm, [&](const XmlElement& item) {
        if (item.name == "CalendarItem") {
            if (auto t = ews_termin_lesen(item, *this)) aus.emplace_back(std::move(*t));
        } else if (item.name == "Contact") {
            if (auto k = ews_kontakt_lesen(*this, item, "")) aus.emplace_back(std::move(*k));
        } else if (item.name != "DistributionList") {
            auto m = ews_nachricht_lesen(*this, item);
            if (!m) return;
            // Envelopes come first because opening one can replace the HTML body; images embedded
            // earlier would be lost with the old body.
            huellen_oeffnen(*this, *m);
            // The server flag is only ever raised here, so a mail whose parts could not be listed
            // keeps the value it was given.
            if (!m->attachments.empty()) m->has_attachments = true;
            bilder_einbetten(*this, item, *m);
            aus.emplace_back(std::move(*m));
        }
    });
    if (!r) return std::unexpected(std::move(r.error()));
    return aus;
}

}  // namespace kelvo::ews
