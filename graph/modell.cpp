#include "graph/modell.hpp"

#include <algorithm>
#include <array>
#include <charconv>

#include "core/docs.hpp"
#include "core/json_felder.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "core/zeit.hpp"
#include "platform/text.hpp"

namespace kelvo::graph {

namespace {

using nlohmann::json;

const json* glied(const json& o, std::string_view name) { return json_glied(o, name); }
std::optional<std::string> text_von(const json& o, std::string_view name) {
    return json_text(o, name);
}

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
    const auto* text = core::json::textfeld(o, name);
    if (!text) return std::nullopt;
    return *text;
}

std::string graph_escape_segment(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string aus;
    aus.reserve(text.size());
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
            b == '-' || b == '.' || b == '_' || b == '~') {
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

std::expected<std::pair<std::int64_t, std::optional<std::int64_t>>, std::string>
graph_datetime_text(const json& zeit) {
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
    if (const json* flag = glied(m, "flag"))
        n.is_flagged = text_von(*flag, "flagStatus") == "flagged";
    n.has_attachments = bool_von(m, "hasAttachments").value_or(false);
    n.antwort = antwortstatus(m);
    n.anlass = terminanlass(m);
    if (const json* k = glied(m, "categories"); k != nullptr && k->is_array())
        for (const auto& e : *k)
            if (e.is_string()) n.kategorien.push_back(e.get<std::string>());
    if (auto mid = text_von(m, "internetMessageId"))
        n.extensions["mail.message_id"] = std::move(*mid);
    if (const json* kopf = glied(m, "internetMessageHeaders");
        kopf != nullptr && kopf->is_array()) {
        for (const auto& h : *kopf) {
            const auto name = text_von(h, "name");
            if (!name || !platform::gleich_ohne_ascii_gross(*name, "Return-Path")) continue;
            if (auto wert = text_von(h, "value"))
                n.extensions["mail.return_path"] = std::move(*wert);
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
    auto id = text_von(o, "id");
    if (!id) return std::nullopt;
    core::Folder f;
    f.id = std::move(*id);
    f.account = std::string(konto);
    f.name = text_von(o, "displayName").value_or("");
    f.parent = text_von(o, "parentFolderId");
    const auto bekannt = text_von(o, "wellKnownName");
    f.role = graph_folder_role(bekannt ? std::optional<std::string_view>(*bekannt) : std::nullopt,
                               f.name);
    f.total = zahl_u32(o, "totalItemCount");
    f.unread = zahl_u32(o, "unreadItemCount");
    return f;
}

bool graph_is_mail_attachment(const json& a) {
    if (text_von(a, "@odata.type") != "#microsoft.graph.itemAttachment") return false;
    if (auto name = text_von(a, "name"); name && platform::klein_ascii(*name).ends_with(".eml"))
        return true;
    const auto typ = text_von(a, "contentType");
    if (!typ) return false;
    std::string_view vorn(*typ);
    vorn = vorn.substr(0, vorn.find(';'));
    return platform::gleich_ohne_ascii_gross(core::utf8::trimmen(vorn), "message/rfc822");
}

std::optional<core::Attachment> graph_attachment_model(const json& a) {
    if (bool_von(a, "isInline") == true) return std::nullopt;
    if (text_von(a, "@odata.type") != "#microsoft.graph.fileAttachment" &&
        !graph_is_mail_attachment(a))
        return std::nullopt;
    auto id = text_von(a, "id");
    if (!id) return std::nullopt;
    core::Attachment aus;
    aus.id = std::move(*id);
    aus.filename = text_von(a, "name").value_or("Anhang");
    aus.mime_type = text_von(a, "contentType").value_or("application/octet-stream");
    const json* groesse = glied(a, "size");
    if (groesse != nullptr && groesse->is_number_unsigned())
        aus.size = groesse->get<std::uint64_t>();
    else if (groesse != nullptr && groesse->is_number_integer() &&
             groesse->get<std::int64_t>() >= 0)
        aus.size = static_cast<std::uint64_t>(groesse->get<std::int64_t>());
    return aus;
}

// ---------------------------------------------------------------------------------------------
// Calendar, tasks, contacts, notes, rules

namespace {

using ojson = nlohmann::ordered_json;

constexpr std::int64_t kTagMs = 86'400'000;

std::int64_t abrunden(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// 00:00 UTC of the calendar date nearest to the time the text names.
std::expected<std::int64_t, std::string> datum_lesen(const json& zeit) {
    auto t = graph_datetime_text(zeit);
    if (!t) return std::unexpected(std::move(t.error()));
    const std::int64_t ms = t->first - t->second.value_or(0) * 60'000 + 43'200'000;
    return abrunden(ms, kTagMs) * kTagMs;
}

std::string in_zeichen(std::string_view text) { return "\u201E" + std::string(text) + "\u201C"; }

std::optional<std::uint64_t> nicht_negativ(const json* w) {
    if (w == nullptr) return std::nullopt;
    if (w->is_number_unsigned()) return w->get<std::uint64_t>();
    if (w->is_number_integer() && w->get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(w->get<std::int64_t>());
    return std::nullopt;
}

constexpr std::array<std::string_view, 7> kWochentage{"sunday",   "monday", "tuesday", "wednesday",
                                                      "thursday", "friday", "saturday"};

std::expected<std::int64_t, std::string> terminzeit(const json& e, std::string_view name,
                                                    const std::string& titel, bool ganztags) {
    const json* z = glied(e, name);
    if (z == nullptr)
        return std::unexpected("Termin " + in_zeichen(titel) + " ohne " + std::string(name));
    auto t = ganztags ? datum_lesen(*z) : graph_datetime_read(*z);
    if (!t)
        return std::unexpected("Termin " + in_zeichen(titel) + ", " + std::string(name) + ": " +
                               t.error());
    return *t;
}

bool leer(std::string_view text) { return core::utf8::ist_leer(text); }

// The string elements of an array that are not blank, untrimmed.
std::vector<std::string> nicht_leere_texte(const json& o, std::string_view name) {
    std::vector<std::string> aus;
    const json* liste = glied(o, name);
    if (liste == nullptr || !liste->is_array()) return aus;
    for (const auto& e : *liste)
        if (e.is_string() && !leer(e.get_ref<const std::string&>()))
            aus.push_back(e.get<std::string>());
    return aus;
}

std::string verbinden(const std::vector<std::string>& teile) {
    std::string aus;
    for (const auto& t : teile) {
        if (!aus.empty()) aus += ';';
        aus += t;
    }
    return aus;
}

std::vector<std::string> teilen(const core::Extensions& x, std::string_view schluessel) {
    std::vector<std::string> aus;
    const auto it = x.find(std::string(schluessel));
    if (it == x.end()) return aus;
    std::string_view rest = it->second;
    for (;;) {
        const auto p = rest.find(';');
        aus.emplace_back(rest.substr(0, p));
        if (p == std::string_view::npos) break;
        rest.remove_prefix(p + 1);
    }
    return aus;
}

bool enthalten(const std::vector<std::string>& liste, const std::string& t) {
    return std::find(liste.begin(), liste.end(), t) != liste.end();
}

constexpr std::array<std::pair<std::string_view, core::Anschriftsart>, 3> kAnschriften{
    {{"businessAddress", core::Anschriftsart::geschaeftlich},
     {"homeAddress", core::Anschriftsart::privat},
     {"otherAddress", core::Anschriftsart::sonstige}}};

}  // namespace

ojson graph_datetime_write(std::int64_t ms) {
    std::string text = core::ms_zu_iso_utc(ms);
    while (text.ends_with('Z')) text.pop_back();
    ojson aus = ojson::object();
    aus["dateTime"] = std::move(text);
    aus["timeZone"] = "UTC";
    return aus;
}

std::expected<core::CalendarEvent, std::string> graph_event_read(const json& e,
                                                                 std::string_view konto,
                                                                 std::string_view kalender) {
    auto id = text_von(e, "id");
    if (!id) return std::unexpected(std::string("Termin ohne id"));
    core::CalendarEvent t;
    t.id = std::move(*id);
    t.title = text_von(e, "subject").value_or("");
    t.all_day = bool_von(e, "isAllDay").value_or(false);
    if (auto typ = text_von(e, "type")) t.extensions["graph.terminart"] = std::move(*typ);
    if (auto serie = text_von(e, "seriesMasterId"))
        t.extensions["graph.serientermin"] = std::move(*serie);
    t.account = std::string(konto);
    t.collection = std::string(kalender);
    auto start = terminzeit(e, "start", t.title, t.all_day);
    if (!start) return std::unexpected(std::move(start.error()));
    t.starts_at = *start;
    auto ende = terminzeit(e, "end", t.title, t.all_day);
    if (!ende) return std::unexpected(std::move(ende.error()));
    t.ends_at = *ende;
    if (const json* ort = glied(e, "location"))
        if (auto name = text_von(*ort, "displayName"); name && !name->empty())
            t.location = std::move(name);
    if (const json* body = glied(e, "body")) {
        if (auto inhalt = text_von(*body, "content")) {
            const auto typ = text_von(*body, "contentType");
            if (typ && platform::gleich_ohne_ascii_gross(*typ, "html")) {
                t.body = core::html_to_text(*inhalt);
                // Kept so that saving the event back does not lose its formatting.
                t.extensions[std::string(kGraphBodyHtml)] = std::move(*inhalt);
            } else {
                t.body = std::move(*inhalt);
            }
        }
    }
    if (const json* org = glied(e, "organizer")) t.organizer = graph_recipient_model(*org);
    t.attendees = empfaenger(e, "attendees");
    if (auto w = graph_recurrence_read(e)) t.recurrence = core::rrule_schreiben(*w);
    return t;
}

std::optional<core::Wiederholung> graph_recurrence_read(const json& e) {
    const json* r = glied(e, "recurrence");
    if (r == nullptr) return std::nullopt;
    const json* muster = glied(*r, "pattern");
    const json* bereich = glied(*r, "range");
    if (muster == nullptr || bereich == nullptr) return std::nullopt;
    core::Wiederholung w;
    const auto intervall = nicht_negativ(glied(*muster, "interval"));
    w.intervall = !intervall || *intervall == 0 ? 1u
                  : *intervall > UINT32_MAX     ? UINT32_MAX
                                                : static_cast<std::uint32_t>(*intervall);
    if (const json* tage = glied(*muster, "daysOfWeek"); tage != nullptr && tage->is_array()) {
        for (const auto& tag : *tage) {
            if (!tag.is_string()) continue;
            for (std::size_t i = 0; i < kWochentage.size(); ++i)
                if (tag.get_ref<const std::string&>() == kWochentage[i])
                    w.wochentage.push_back(static_cast<core::Wochentag>(i));
        }
    }
    const auto typ = text_von(*muster, "type");
    if (typ == "daily")
        w.frequenz = core::Frequenz::Taeglich;
    else if (typ == "weekly")
        w.frequenz = core::Frequenz::Woechentlich;
    else if (typ == "absoluteMonthly")
        w.frequenz = core::Frequenz::Monatlich;
    else if (typ == "absoluteYearly")
        w.frequenz = core::Frequenz::Jaehrlich;
    else
        return std::nullopt;
    const auto ende = text_von(*bereich, "type");
    if (ende == "numbered") {
        const auto n = nicht_negativ(glied(*bereich, "numberOfOccurrences"));
        if (!n || *n > UINT32_MAX) return std::nullopt;
        w.ende.wert = core::Wiederholungsende::Anzahl{static_cast<std::uint32_t>(*n)};
    } else if (ende == "noEnd") {
        w.ende.wert = core::Wiederholungsende::Offen{};
    } else if (ende == "endDate") {
        const auto datum = text_von(*bereich, "endDate");
        const auto bis = datum ? core::iso_zeit_zu_ms(*datum + "T23:59:59Z") : std::nullopt;
        if (!bis) return std::nullopt;
        w.ende.wert = core::Wiederholungsende::Bis{*bis};
    } else {
        return std::nullopt;
    }
    return w;
}

ojson graph_event_write(const core::CalendarEvent& e) {
    ojson aus = ojson::object();
    aus["subject"] = e.title;
    aus["isAllDay"] = e.all_day;
    aus["start"] = graph_datetime_write(e.starts_at);
    aus["end"] = graph_datetime_write(e.ends_at);
    aus["location"] = ojson{{"displayName", e.location.value_or("")}};
    if (e.body) {
        const auto html = e.extensions.find(std::string(kGraphBodyHtml));
        ojson body = ojson::object();
        // An unchanged text goes back as the HTML it was read from.
        if (html != e.extensions.end() && *e.body == core::html_to_text(html->second)) {
            body["contentType"] = "html";
            body["content"] = html->second;
        } else {
            body["contentType"] = "text";
            body["content"] = *e.body;
        }
        aus["body"] = std::move(body);
    }
    return aus;
}

ojson graph_attendees_write(const std::vector<core::Address>& liste) {
    ojson aus = ojson::array();
    for (const auto& a : liste) {
        const auto adresse = core::utf8::trimmen(a.email);
        if (adresse.empty()) continue;
        ojson email = ojson::object();
        email["address"] = std::string(adresse);
        if (a.name && !leer(*a.name)) email["name"] = std::string(core::utf8::trimmen(*a.name));
        ojson teilnehmer = ojson::object();
        teilnehmer["emailAddress"] = std::move(email);
        teilnehmer["type"] = "required";
        aus.push_back(std::move(teilnehmer));
    }
    return aus;
}

ojson graph_recurrence_write(const core::Wiederholung& w, std::int64_t start_ms) {
    const std::string datum = core::ms_zu_iso_utc(start_ms).substr(0, 10);
    // YYYY-MM-DD for every time the calendar holds; no throw for the others.
    const auto zahl = [&](std::size_t pos) {
        int n = 0;
        if (datum.size() >= pos + 2)
            (void)std::from_chars(datum.data() + pos, datum.data() + pos + 2, n);
        return n;
    };
    const int tag = zahl(8);
    const int monat = zahl(5);
    ojson muster = ojson::object();
    switch (w.frequenz) {
        case core::Frequenz::Taeglich:
            muster["type"] = "daily";
            muster["interval"] = w.intervall;
            break;
        case core::Frequenz::Woechentlich: {
            muster["type"] = "weekly";
            muster["interval"] = w.intervall;
            std::vector<int> tage;
            for (const auto t : w.wochentage) tage.push_back(static_cast<int>(t));
            std::sort(tage.begin(), tage.end());
            tage.erase(std::unique(tage.begin(), tage.end()), tage.end());
            if (tage.empty())
                tage.push_back(static_cast<int>((abrunden(start_ms, kTagMs) % 7 + 7 + 4) % 7));
            ojson namen = ojson::array();
            for (const int t : tage)
                namen.push_back(std::string(kWochentage[static_cast<std::size_t>(t)]));
            muster["daysOfWeek"] = std::move(namen);
            break;
        }
        case core::Frequenz::Monatlich:
            muster["type"] = "absoluteMonthly";
            muster["interval"] = w.intervall;
            muster["dayOfMonth"] = tag;
            break;
        case core::Frequenz::Jaehrlich:
            muster["type"] = "absoluteYearly";
            muster["interval"] = w.intervall;
            muster["dayOfMonth"] = tag;
            muster["month"] = monat;
            break;
    }
    ojson bereich = ojson::object();
    if (const auto* n = std::get_if<core::Wiederholungsende::Anzahl>(&w.ende.wert)) {
        bereich["type"] = "numbered";
        bereich["startDate"] = datum;
        bereich["numberOfOccurrences"] = n->anzahl;
    } else if (const auto* bis = std::get_if<core::Wiederholungsende::Bis>(&w.ende.wert)) {
        bereich["type"] = "endDate";
        bereich["startDate"] = datum;
        bereich["endDate"] = core::ms_zu_iso_utc(bis->ms).substr(0, 10);
    } else {
        bereich["type"] = "noEnd";
        bereich["startDate"] = datum;
    }
    bereich["recurrenceTimeZone"] = "UTC";
    ojson aus = ojson::object();
    aus["pattern"] = std::move(muster);
    aus["range"] = std::move(bereich);
    return aus;
}

std::expected<core::Task, std::string> graph_task_read(const json& t, std::string_view konto,
                                                       std::string_view liste) {
    auto id = text_von(t, "id");
    if (!id) return std::unexpected(std::string("Aufgabe ohne id"));
    core::Task a;
    a.id = std::move(*id);
    a.title = text_von(t, "title").value_or("");
    if (const json* faellig = glied(t, "dueDateTime"); faellig != nullptr && !faellig->is_null()) {
        auto d = datum_lesen(*faellig);
        if (!d) return std::unexpected("Aufgabe " + in_zeichen(a.title) + ": " + d.error());
        a.due_at = *d;
    }
    a.collection = std::string(liste);
    a.extensions["graph.aufgabenliste"] = std::string(liste);
    a.account = std::string(konto);
    a.completed = text_von(t, "status") == "completed";
    return a;
}

ojson graph_task_write(const core::Task& t) {
    ojson aus = ojson::object();
    aus["title"] = t.title;
    aus["status"] = t.completed ? "completed" : "notStarted";
    if (t.due_at) {
        const std::string text = core::ms_zu_iso_utc(*t.due_at);
        ojson faellig = ojson::object();
        faellig["dateTime"] = text.substr(0, text.find('T')) + "T00:00:00.0000000";
        faellig["timeZone"] = "UTC";
        aus["dueDateTime"] = std::move(faellig);
    } else {
        aus["dueDateTime"] = nullptr;
    }
    return aus;
}

std::optional<core::Contact> graph_contact_model(const json& c, std::string_view konto,
                                                 std::string_view buch) {
    auto id = text_von(c, "id");
    if (!id) return std::nullopt;
    core::Contact k;
    k.id = std::move(*id);
    if (const json* mails = glied(c, "emailAddresses"); mails != nullptr && mails->is_array())
        for (const auto& m : *mails)
            if (auto a = text_von(m, "address"); a && !leer(*a)) k.emails.push_back(std::move(*a));
    const auto geschaeftlich = nicht_leere_texte(c, "businessPhones");
    if (!geschaeftlich.empty())
        k.extensions["graph.rufnummern.geschaeftlich"] = verbinden(geschaeftlich);
    const auto mobil = text_von(c, "mobilePhone");
    if (mobil && !leer(*mobil)) k.extensions["graph.rufnummer.mobil"] = *mobil;
    const auto privat = nicht_leere_texte(c, "homePhones");
    if (!privat.empty()) k.extensions["graph.rufnummern.privat"] = verbinden(privat);

    if (auto name = text_von(c, "displayName"); name && !leer(*name)) {
        k.display_name = std::move(*name);
    } else {
        std::string behelf;
        for (const std::string_view teil : {"givenName", "surname"}) {
            auto t = text_von(c, teil);
            if (!t || leer(*t)) continue;
            if (!behelf.empty()) behelf += ' ';
            behelf += *t;
        }
        if (behelf.empty() && !k.emails.empty()) behelf = k.emails.front();
        if (!behelf.empty()) {
            k.display_name = behelf;
            k.extensions["graph.anzeigename.behelf"] = std::move(behelf);
        }
    }
    for (const auto& [glied_name, art] : kAnschriften) {
        const json* a = glied(c, glied_name);
        if (a == nullptr || !a->is_object()) continue;
        const auto feld = [&](std::string_view n) {
            return std::string(core::utf8::trimmen(text_von(*a, n).value_or("")));
        };
        core::Anschrift anschrift{art,          feld("street"), feld("postalCode"),
                                  feld("city"), feld("state"),  feld("countryOrRegion")};
        if (anschrift.ist_leer()) continue;
        k.address = std::move(anschrift);
        k.extensions["graph.anschrift.fach"] = std::string(glied_name);
        break;
    }
    std::vector<std::string> alle = geschaeftlich;
    if (mobil) alle.push_back(*mobil);
    alle.insert(alle.end(), privat.begin(), privat.end());
    for (auto& nummer : alle)
        if (!leer(nummer) && !enthalten(k.phones, nummer)) k.phones.push_back(std::move(nummer));
    if (auto firma = text_von(c, "companyName"); firma && !leer(*firma))
        k.organization = std::move(firma);
    k.account = std::string(konto);
    k.collection = std::string(buch);
    return k;
}

ojson graph_contact_write(const core::Contact& c) {
    std::optional<std::string> mobil;
    if (const auto it = c.extensions.find("graph.rufnummer.mobil");
        it != c.extensions.end() && enthalten(c.phones, it->second))
        mobil = it->second;
    const auto privat_liste = teilen(c.extensions, "graph.rufnummern.privat");
    const auto geschaeftlich_liste = teilen(c.extensions, "graph.rufnummern.geschaeftlich");
    std::vector<std::string> privat, geschaeftlich;
    for (const auto& n : c.phones)
        if (enthalten(privat_liste, n)) privat.push_back(n);
    for (const auto& n : c.phones)
        if (enthalten(geschaeftlich_liste, n) || (n != mobil && !enthalten(privat, n)))
            geschaeftlich.push_back(n);

    std::optional<std::string> name{std::string(core::utf8::trimmen(c.display_name))};
    if (name->empty()) name.reset();
    if (const auto it = c.extensions.find("graph.anzeigename.behelf");
        name && it != c.extensions.end() && core::utf8::trimmen(it->second) == *name)
        name.reset();

    ojson aus = ojson::object();
    ojson mails = ojson::array();
    for (const auto& m : c.emails) {
        ojson e = ojson::object();
        e["address"] = m;
        if (name) e["name"] = *name;
        mails.push_back(std::move(e));
    }
    aus["emailAddresses"] = std::move(mails);
    aus["businessPhones"] = geschaeftlich;
    aus["mobilePhone"] = mobil ? ojson(*mobil) : ojson(nullptr);
    aus["homePhones"] = privat;
    aus["companyName"] = c.organization.value_or("");
    if (c.address && !c.address->ist_leer()) {
        std::string_view ziel = "businessAddress";
        for (const auto& [glied_name, art] : kAnschriften)
            if (art == c.address->art) ziel = glied_name;
        const auto t = [](const std::string& s) { return std::string(core::utf8::trimmen(s)); };
        ojson a = ojson::object();
        a["street"] = t(c.address->strasse);
        a["postalCode"] = t(c.address->plz);
        a["city"] = t(c.address->ort);
        a["state"] = t(c.address->region);
        a["countryOrRegion"] = t(c.address->land);
        aus[std::string(ziel)] = std::move(a);
    } else {
        const auto it = c.extensions.find("graph.anschrift.fach");
        const std::string fach = it == c.extensions.end() ? std::string() : it->second;
        aus[fach == "otherAddress" || fach == "homeAddress" ? fach
                                                            : std::string("businessAddress")] =
            nullptr;
    }
    if (name) aus["displayName"] = *name;
    return aus;
}

std::optional<core::Note> graph_note_read(const json& n, std::string_view konto) {
    auto id = text_von(n, "id");
    if (!id) return std::nullopt;
    core::Note aus;
    aus.id = std::move(*id);
    std::string inhalt;
    std::optional<std::string> typ;
    if (const json* body = glied(n, "body")) {
        inhalt = text_von(*body, "content").value_or("");
        typ = text_von(*body, "contentType");
    }
    if (typ && platform::gleich_ohne_ascii_gross(*typ, "html")) {
        aus.text = core::html_to_text(inhalt);
        aus.html = std::move(inhalt);
    } else {
        aus.text = std::move(inhalt);
    }
    aus.titel = text_von(n, "subject").value_or("");
    const auto zeit = [&](std::string_view name) -> std::int64_t {
        auto t = text_von(n, name);
        return t ? core::iso_zeit_zu_ms(*t).value_or(0) : 0;
    };
    aus.erstellt_ms = zeit("createdDateTime");
    aus.geaendert_ms = zeit("lastModifiedDateTime");
    aus.account = std::string(konto);
    return aus;
}

std::optional<core::Posteingangsregel> graph_message_rule_model(const json& r) {
    auto id = text_von(r, "id");
    if (!id) return std::nullopt;
    core::Posteingangsregel aus;
    aus.id = std::move(*id);
    aus.name = text_von(r, "displayName").value_or("(ohne Namen)");
    aus.aktiv = bool_von(r, "isEnabled").value_or(false);
    if (const json* bedingungen = glied(r, "conditions")) {
        if (const json* von = glied(*bedingungen, "fromAddresses");
            von != nullptr && von->is_array()) {
            for (const auto& e : *von) {
                const json* adresse = glied(e, "emailAddress");
                if (adresse == nullptr) continue;
                if (auto a = text_von(*adresse, "address")) aus.von.push_back(std::move(*a));
            }
        }
        if (const json* worte = glied(*bedingungen, "subjectContains");
            worte != nullptr && worte->is_array())
            for (const auto& w : *worte)
                if (w.is_string()) aus.subjectContains.push_back(w.get<std::string>());
    }
    if (const json* aktionen = glied(r, "actions")) aus.ziel = text_von(*aktionen, "moveToFolder");
    return aus;
}

bool graph_copyable_key(std::string_view name) {
    if (name.starts_with('@')) return false;
    for (const std::string_view n :
         {"id", "changeKey", "parentFolderId", "createdDateTime", "lastModifiedDateTime"})
        if (name == n) return false;
    return true;
}

}  // namespace kelvo::graph
