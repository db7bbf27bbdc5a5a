#include "graph/modell.hpp"

#include <array>

#include "core/text.hpp"
#include "core/utf8.hpp"
#include "core/zeit.hpp"
#include "platform/text.hpp"

namespace kelvo::graph {

namespace {

using nlohmann::json;

const json* glied(const json& o, std::string_view name) { return json_glied(o, name); }
std::optional<std::string> text_von(const json& o, std::string_view name) { return json_text(o, name); }

std::optional<bool> bool_von(const json& o, std::string_view name) {
    const json* w = glied(o, name);
    if (w == nullptr || !w->is_boolean()) return std::nullopt;
    return w->get<bool>();
}

std::uint32_t zahl_u32(const json& o, std::string_view name) {
    const json* w = glied(o, name);
    if (w == nullptr) return 0;
    if (w->is_number_unsigned()) {
        const auto n = w->get<std::uint64_t>();
        return n > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(n);
    }
    if (w->is_number_integer() && w->get<std::int64_t>() >= 0) {
        const auto n = w->get<std::int64_t>();
        return n > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(n);
    }
    return 0;
}

std::vector<core::Address> empfaenger(const json& m, std::string_view name) {
    std::vector<core::Address> aus;
    const json* liste = glied(m, name);
    if (liste == nullptr || !liste->is_array()) return aus;
    for (const auto& r : *liste)
        if (auto a = graph_recipient_model(r)) aus.push_back(std::move(*a));
    return aus;
}

core::Antwortstatus antwortstatus(const json& m) {
    const json* liste = glied(m, "singleValueExtendedProperties");
    if (liste == nullptr || !liste->is_array()) return core::Antwortstatus::keine;
    for (const auto& e : *liste) {
        const auto id = text_von(e, "id");
        if (!id || !platform::gleich_ohne_ascii_gross(*id, "Integer 0x1081")) continue;
        const auto wert = text_von(e, "value");
        if (wert == "102") return core::Antwortstatus::geantwortet;
        if (wert == "103") return core::Antwortstatus::allen_geantwortet;
        if (wert == "104") return core::Antwortstatus::weitergeleitet;
        return core::Antwortstatus::keine;
    }
    return core::Antwortstatus::keine;
}

std::optional<core::Anlass> terminanlass(const json& m) {
    if (!graph_ist_terminnachricht(m)) return std::nullopt;
    const json* ereignis = glied(m, "event");
    if (ereignis == nullptr) return std::nullopt;
    const json* start = glied(*ereignis, "start");
    if (start == nullptr) return std::nullopt;
    auto beginn = graph_datetime_read(*start);
    if (!beginn) return std::nullopt;
    core::anlass::Termin t;
    t.start = *beginn;
    if (const json* ende = glied(*ereignis, "end"))
        if (auto e = graph_datetime_read(*ende)) t.ende = *e;
    core::Einladung einladung;
    const auto art = text_von(m, "meetingMessageType");
    einladung.art = art == "meetingRequest"     ? core::Einladungsart::anfrage
                    : art == "meetingCancelled" ? core::Einladungsart::absage
                                                : core::Einladungsart::antwort;
    std::optional<std::string> antwort;
    if (const json* rs = glied(*ereignis, "responseStatus")) antwort = text_von(*rs, "response");
    if (antwort == "accepted") einladung.zusage = core::Zusage::zugesagt;
    else if (antwort == "tentativelyAccepted") einladung.zusage = core::Zusage::mit_vorbehalt;
    else if (antwort == "declined") einladung.zusage = core::Zusage::abgesagt;
    else if (bool_von(*ereignis, "isOrganizer") == true) einladung.zusage = core::Zusage::organisator;
    else einladung.zusage = core::Zusage::offen;
    t.einladung = einladung;
    if (const json* ort = glied(*ereignis, "location")) t.ort = text_von(*ort, "displayName");
    return core::Anlass{std::move(t)};
}

}  // namespace

const json* json_glied(const json& o, std::string_view name) {
    if (!o.is_object()) return nullptr;
    const auto it = o.find(name);
    return it == o.end() ? nullptr : &*it;
}

std::optional<std::string> json_text(const json& o, std::string_view name) {
    const json* w = json_glied(o, name);
    if (w == nullptr || !w->is_string()) return std::nullopt;
    return w->get<std::string>();
}

std::string graph_escape_segment(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string aus;
    aus.reserve(text.size());
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
            b == '.' || b == '_' || b == '~') {
            aus.push_back(c);
        } else {
            aus.push_back('%');
            aus.push_back(hex[b >> 4]);
            aus.push_back(hex[b & 15]);
        }
    }
    return aus;
}

std::optional<core::Address> graph_recipient_model(const json& r) {
    const json* e = glied(r, "emailAddress");
    if (e == nullptr) return std::nullopt;
    auto adresse = text_von(*e, "address");
    if (!adresse) return std::nullopt;
    core::Address a;
    a.email = std::move(*adresse);
    if (auto name = text_von(*e, "name"); name && !name->empty()) a.name = std::move(name);
    return a;
}

std::expected<std::pair<std::int64_t, std::optional<std::int64_t>>, std::string> graph_datetime_text(
    const json& zeit) {
    const auto text = text_von(zeit, "dateTime");
    if (!text) return std::unexpected(std::string("Zeitangabe ohne dateTime"));
    const auto unlesbar = "unlesbare Zeitangabe \u201E" + *text + "\u201C";
    if (text->size() < 19) return std::unexpected(unlesbar);
    const auto ms = core::iso_datum_zeit_zu_ms(std::string_view(*text).substr(0, 19));
    if (!ms) return std::unexpected(unlesbar);
    std::string_view rest = std::string_view(*text).substr(19);
    if (rest.starts_with('.')) {
        std::size_t i = 1;
        while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') ++i;
        rest.remove_prefix(i);
    }
    if (rest.empty()) return std::pair{*ms, std::optional<std::int64_t>{}};
    if (rest == "Z" || rest == "z") return std::pair{*ms, std::optional<std::int64_t>{0}};
    const auto versatzfehler = "unlesbarer Zeitversatz \u201E" + std::string(rest) + "\u201C";
    if (rest[0] != '+' && rest[0] != '-') return std::unexpected(versatzfehler);
    std::string ziffern;
    for (const char c : rest.substr(1)) {
        if (c == ':') continue;
        if (c < '0' || c > '9') return std::unexpected(versatzfehler);
        ziffern.push_back(c);
    }
    if (ziffern.size() != 4) return std::unexpected(versatzfehler);
    const std::int64_t minuten = ((ziffern[0] - '0') * 10 + (ziffern[1] - '0')) * 60 +
                                 (ziffern[2] - '0') * 10 + (ziffern[3] - '0');
    return std::pair{*ms, std::optional<std::int64_t>{rest[0] == '-' ? -minuten : minuten}};
}

std::expected<std::int64_t, std::string> graph_datetime_read(const json& zeit) {
    auto t = graph_datetime_text(zeit);
    if (!t) return std::unexpected(std::move(t.error()));
    if (t->second) return t->first - *t->second * 60'000;
    const json* zone = glied(zeit, "timeZone");
    if (zone == nullptr || !zone->is_string() || zone->get<std::string>() == "UTC") return t->first;
    return std::unexpected("Zeitzone \u201E" + zone->get<std::string>() +
                           "\u201C l\u00E4sst sich nicht umrechnen \u2014 angefordert war UTC");
}

bool graph_ist_terminnachricht(const json& m) {
    const auto typ = text_von(m, "@odata.type");
    return typ && typ->size() >= 29 && typ->starts_with("#microsoft.graph.eventMessage");
}

std::optional<core::Message> graph_message_model(const json& m, std::string_view konto) {
    auto id = text_von(m, "id");
    if (!id) return std::nullopt;
    core::Message n;
    n.id = std::move(*id);
    n.account = std::string(konto);
    n.folder = text_von(m, "parentFolderId").value_or("");
    n.thread = text_von(m, "conversationId").value_or(n.id);
    if (const json* von = glied(m, "from"))
        if (auto a = graph_recipient_model(*von)) n.from = std::move(*a);
    n.to = empfaenger(m, "toRecipients");
    n.cc = empfaenger(m, "ccRecipients");
    n.subject = text_von(m, "subject").value_or("");
    if (auto t = text_von(m, "receivedDateTime"))
        n.received_at = core::iso_zeit_zu_ms(*t).value_or(0);
    std::optional<std::string> typ, inhalt;
    if (const json* body = glied(m, "body")) {
        typ = text_von(*body, "contentType");
        inhalt = text_von(*body, "content");
    }
    const auto vorschau = text_von(m, "bodyPreview");
    if (typ && platform::gleich_ohne_ascii_gross(*typ, "html")) {
        n.body_html = std::move(inhalt);
        n.body_text = vorschau;
    } else if (inhalt) {
        n.body_text = std::move(inhalt);
    } else {
        n.body_text = vorschau;
    }
    n.is_read = bool_von(m, "isRead").value_or(false);
    if (const json* flag = glied(m, "flag")) n.is_flagged = text_von(*flag, "flagStatus") == "flagged";
    n.has_attachments = bool_von(m, "hasAttachments").value_or(false);
    n.antwort = antwortstatus(m);
    n.anlass = terminanlass(m);
    if (const json* k = glied(m, "categories"); k != nullptr && k->is_array())
        for (const auto& e : *k)
            if (e.is_string()) n.kategorien.push_back(e.get<std::string>());
    if (auto mid = text_von(m, "internetMessageId")) n.extensions["mail.message_id"] = std::move(*mid);
    if (const json* kopf = glied(m, "internetMessageHeaders"); kopf != nullptr && kopf->is_array()) {
        for (const auto& h : *kopf) {
            const auto name = text_von(h, "name");
            if (!name || !platform::gleich_ohne_ascii_gross(*name, "Return-Path")) continue;
            if (auto wert = text_von(h, "value")) n.extensions["mail.return_path"] = std::move(*wert);
            break;
        }
    }
    return n;
}

bool graph_message_complete(const json& m) {
    const auto zeit = text_von(m, "receivedDateTime");
    return zeit && core::iso_zeit_zu_ms(*zeit) && glied(m, "subject") != nullptr &&
           glied(m, "body") != nullptr && bool_von(m, "isRead").has_value();
}

std::string graph_missing_fields(const json& m) {
    std::string aus;
    for (const std::string_view name : {"receivedDateTime", "subject", "body", "isRead"}) {
        const json* w = glied(m, name);
        if (w != nullptr && !w->is_null()) continue;
        if (!aus.empty()) aus += ", ";
        aus += name;
    }
    return aus;
}

core::FolderRole graph_folder_role(std::optional<std::string_view> well_known,
                                   std::string_view anzeigename) {
    using R = core::FolderRole;
    if (well_known) {
        static constexpr std::array<std::pair<std::string_view, R>, 6> namen{{
            {"inbox", R::inbox}, {"drafts", R::drafts}, {"sentitems", R::sent},
            {"deleteditems", R::trash}, {"junkemail", R::junk}, {"archive", R::archive}}};
        for (const auto& [n, r] : namen)
            if (*well_known == n) return r;
        return R::other;
    }
    const std::string name = core::klein(anzeigename);
    static constexpr std::array<std::pair<std::string_view, R>, 17> anzeigen{{
        {"inbox", R::inbox}, {"posteingang", R::inbox},
        {"drafts", R::drafts}, {"entw\u00FCrfe", R::drafts}, {"entwuerfe", R::drafts},
        {"sent items", R::sent}, {"gesendet", R::sent}, {"gesendete elemente", R::sent},
        {"deleted items", R::trash}, {"gel\u00F6schte elemente", R::trash},
        {"geloeschte elemente", R::trash},
        {"junk email", R::junk}, {"junk-e-mail", R::junk},
        {"archive", R::archive}, {"archiv", R::archive}}};
    for (const auto& [n, r] : anzeigen)
        if (name == n) return r;
    return R::other;
}

std::optional<core::Folder> graph_folder_model(const json& o, std::string_view konto) {
    auto id = text_von(o, "id");
    if (!id) return std::nullopt;
    core::Folder f;
    f.id = std::move(*id);
    f.account = std::string(konto);
    f.name = text_von(o, "displayName").value_or("");
    f.parent = text_von(o, "parentFolderId");
    const auto bekannt = text_von(o, "wellKnownName");
    f.role = graph_folder_role(bekannt ? std::optional<std::string_view>(*bekannt) : std::nullopt, f.name);
    f.total = zahl_u32(o, "totalItemCount");
    f.unread = zahl_u32(o, "unreadItemCount");
    return f;
}

bool graph_is_mail_attachment(const json& a) {
    if (text_von(a, "@odata.type") != "#microsoft.graph.itemAttachment") return false;
    if (auto name = text_von(a, "name"); name && platform::klein_ascii(*name).ends_with(".eml")) return true;
    const auto typ = text_von(a, "contentType");
    if (!typ) return false;
    std::string_view vorn(*typ);
    vorn = vorn.substr(0, vorn.find(';'));
    return platform::gleich_ohne_ascii_gross(core::utf8::trimmen(vorn), "message/rfc822");
}

std::optional<core::Attachment> graph_attachment_model(const json& a) {
    if (bool_von(a, "isInline") == true) return std::nullopt;
    if (text_von(a, "@odata.type") != "#microsoft.graph.fileAttachment" && !graph_is_mail_attachment(a))
        return std::nullopt;
    auto id = text_von(a, "id");
    if (!id) return std::nullopt;
    core::Attachment aus;
    aus.id = std::move(*id);
    aus.filename = text_von(a, "name").value_or("Anhang");
    aus.mime_type = text_von(a, "contentType").value_or("application/octet-stream");
    const json* groesse = glied(a, "size");
    if (groesse != nullptr && groesse->is_number_unsigned()) aus.size = groesse->get<std::uint64_t>();
    else if (groesse != nullptr && groesse->is_number_integer() && groesse->get<std::int64_t>() >= 0)
        aus.size = static_cast<std::uint64_t>(groesse->get<std::int64_t>());
    return aus;
}

}  // namespace kelvo::graph
