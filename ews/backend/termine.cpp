// The calendar of one mailbox: the events overlapping a window (CalendarView
// pages of ids, then GetItem in batches of 20), one event by id, and the
// event model with its series.

#include <set>

#include <fmt/format.h>

#include "core/docs.hpp"
#include "core/utf8.hpp"
#include "core/wiederholung.hpp"
#include "core/zeit.hpp"
#include "ews/backend.hpp"
#include "platform/text.hpp"

namespace kelvo::ews {

namespace {

using core::BackendError;
using core::BackendResult;

constexpr int kSeiten = 1000;

std::string getrimmt(std::string_view t) { return std::string(core::utf8::trimmen(t)); }

std::optional<std::uint32_t> zahl32(const XmlElement& e, std::string_view kind) {
    auto t = ews_xml_kindtext(e, kind);
    if (!t) return std::nullopt;
    auto z = ews_zahl_lesen(core::utf8::trimmen(*t), UINT32_MAX);
    if (!z) return std::nullopt;
    return static_cast<std::uint32_t>(*z);
}

std::optional<std::string> wiederholung_lesen(const XmlElement& item) {
    const auto* r = ews_xml_kind(item, "Recurrence");
    if (!r) return std::nullopt;
    static constexpr std::pair<std::string_view, core::Frequenz> muster[] = {
        {"DailyRecurrence", core::Frequenz::Taeglich},
        {"WeeklyRecurrence", core::Frequenz::Woechentlich},
        {"AbsoluteMonthlyRecurrence", core::Frequenz::Monatlich},
        {"AbsoluteYearlyRecurrence", core::Frequenz::Jaehrlich}};
    const XmlElement* p = nullptr;
    core::Wiederholung w;
    for (const auto& [name, freq] : muster) {
        if ((p = ews_xml_kind(*r, name))) {
            w.frequenz = freq;
            break;
        }
    }
    if (!p) return std::nullopt;
    if (auto i = zahl32(*p, "Interval"); i && *i >= 2) w.intervall = *i;
    if (auto tage = ews_xml_kindtext(*p, "DaysOfWeek")) {
        const auto nummern = ews_wochentage_lesen(*tage);
        if (!core::utf8::trimmen(*tage).empty() && nummern.empty()) return std::nullopt;
        for (const int n : nummern) w.wochentage.push_back(static_cast<core::Wochentag>(n));
    }
    if (ews_xml_kind(*r, "NoEndRecurrence")) {
        w.ende.wert = core::Wiederholungsende::Offen{};
    } else if (const auto* n = ews_xml_kind(*r, "NumberedRecurrence")) {
        auto anzahl = zahl32(*n, "NumberOfOccurrences");
        if (!anzahl) return std::nullopt;
        w.ende.wert = core::Wiederholungsende::Anzahl{*anzahl};
    } else if (const auto* d = ews_xml_kind(*r, "EndDateRecurrence")) {
        auto datum = ews_xml_kindtext(*d, "EndDate");
        if (!datum) return std::nullopt;
        auto bis = core::iso_zeit_zu_ms(getrimmt(*datum) + "T23:59:59Z");
        if (!bis) return std::nullopt;
        w.ende.wert = core::Wiederholungsende::Bis{*bis};
    } else {
        return std::nullopt;
    }
    return core::rrule_schreiben(w);
}

std::string calendarview_body(std::int64_t von, std::int64_t bis, std::string_view postfach) {
    return fmt::format(
        "<m:FindItem Traversal=\"Shallow\"><m:ItemShape><t:BaseShape>IdOnly</t:BaseShape>"
        "<t:AdditionalProperties><t:FieldURI FieldURI=\"calendar:Start\"/>"
        "</t:AdditionalProperties></m:ItemShape><m:CalendarView MaxEntriesReturned=\"512\" "
        "StartDate=\"{}\" EndDate=\"{}\"/><m:ParentFolderIds><t:DistinguishedFolderId "
        "Id=\"calendar\">{}</t:DistinguishedFolderId></m:ParentFolderIds></m:FindItem>",
        core::ms_zu_iso_utc(von), core::ms_zu_iso_utc(bis), ews_postfach_element(postfach));
}

}  // namespace

std::optional<int> ews_wochentag_nummer(std::string_view wort) {
    static constexpr std::string_view tage[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                "Thursday", "Friday", "Saturday"};
    for (int i = 0; i < 7; ++i)
        if (wort == tage[i]) return i;
    return std::nullopt;
}

std::vector<int> ews_wochentage_lesen(std::string_view text) {
    std::vector<int> aus;
    std::size_t i = 0;
    std::size_t wortanfang = 0;
    const auto wort_ende = [&](std::size_t ende) {
        if (ende > wortanfang)
            if (auto n = ews_wochentag_nummer(text.substr(wortanfang, ende - wortanfang)))
                aus.push_back(*n);
    };
    while (i < text.size()) {
        const std::size_t a = i;
        const char32_t c = core::utf8::naechstes(text, i);
        if (platform::ist_leerraum(c)) {
            wort_ende(a);
            wortanfang = i;
        }
    }
    wort_ende(text.size());
    return aus;
}

std::optional<core::Address> ews_mailbox_adresse_lesen(const XmlElement& halter) {
    const auto* mb = ews_xml_kind(halter, "Mailbox");
    if (!mb || mb->kinder.empty()) return std::nullopt;
    return ews_mailbox_lesen(*mb);
}

std::optional<core::CalendarEvent> ews_termin_lesen(const XmlElement& item, const EwsAdapter& a) {
    const auto* item_id = ews_xml_kind(item, "ItemId");
    if (!item_id) return std::nullopt;
    auto id = ews_xml_attribut(*item_id, "Id");
    if (!id) return std::nullopt;
    auto start_text = ews_xml_kindtext(item, "Start");
    auto start = start_text ? core::iso_zeit_zu_ms(*start_text) : std::nullopt;
    if (!start) return std::nullopt;
    core::CalendarEvent t;
    t.id = std::string(*id);
    t.account = a.postfach();
    t.collection = ews_kind_id(item, "ParentFolderId").value_or("");
    t.title = getrimmt(ews_xml_kindtext(item, "Subject").value_or(""));
    if (t.title.empty()) t.title = "(ohne Betreff)";
    t.starts_at = *start;
    auto ende = ews_xml_kindtext(item, "End");
    t.ends_at = (ende ? core::iso_zeit_zu_ms(*ende) : std::nullopt).value_or(*start);
    t.all_day = ews_xml_kindtext(item, "IsAllDayEvent") == "true";
    if (auto ort = getrimmt(ews_xml_kindtext(item, "Location").value_or("")); !ort.empty())
        t.location = std::move(ort);
    if (const auto* body = ews_xml_kind(item, "Body")) {
        auto art = ews_xml_attribut(*body, "BodyType");
        const bool html =
            art && art->size() == 4 && platform::gleich_ohne_ascii_gross(*art, "html");
        t.body = html ? core::html_to_text(body->text) : body->text;
    }
    if (const auto* o = ews_xml_kind(item, "Organizer"))
        t.organizer = ews_mailbox_adresse_lesen(*o);
    for (const auto liste : {"RequiredAttendees", "OptionalAttendees"})
        if (const auto* l = ews_xml_kind(item, liste))
            for (const auto& k : l->kinder)
                if (k.name == "Attendee")
                    if (auto adr = ews_mailbox_adresse_lesen(k)) t.attendees.push_back(*adr);
    t.recurrence = wiederholung_lesen(item);
    if (auto ck = ews_xml_attribut(*item_id, "ChangeKey"))
        t.extensions["ews.change_key"] = std::string(*ck);
    if (auto v = ews_xml_kindtext(item, "IsMeeting")) t.extensions["ews.is_meeting"] = *v;
    if (auto v = ews_xml_kindtext(item, "CalendarItemType")) t.extensions["ews.terminart"] = *v;
    if (auto v = ews_kind_id(item, "RecurringMasterItemId")) t.extensions["ews.serientermin"] = *v;
    return t;
}

BackendResult<std::vector<core::CalendarEvent>> ews_termine_holen(const EwsAdapter& a,
                                                                  std::span<const std::string> ids,
                                                                  std::string_view label) {
    std::vector<core::CalendarEvent> aus;
    aus.reserve(ids.size());
    auto r = ews_getitem_stapelweise(a, ids, label, "<t:BaseShape>AllProperties</t:BaseShape>",
                                     [&](const XmlElement& k) {
                                         if (k.name != "CalendarItem") return;
                                         if (auto t = ews_termin_lesen(k, a))
                                             aus.push_back(std::move(*t));
                                     });
    if (!r) return std::unexpected(std::move(r.error()));
    return aus;
}

BackendResult<core::KalenderAuszug> EwsAdapter::list_events(std::int64_t von_ms,
                                                            std::int64_t bis_ms) {
    constexpr std::string_view label = "Termine (FindItem)";
    std::int64_t s = von_ms;
    std::set<std::string> gesehen;
    std::vector<std::string> ids;
    for (int seite = 1;; ++seite) {
        auto wurzel =
            ews_finditem_seite_lesen(*this, calendarview_body(s, bis_ms, postfach_), label);
        if (!wurzel) return std::unexpected(std::move(wurzel.error()));
        std::int64_t m = s;
        bool neu = false;
        if (const auto* items = ews_xml_kind(*wurzel, "Items")) {
            for (const auto& k : items->kinder) {
                auto id = ews_kind_id(k, "ItemId");
                if (!id) continue;
                if (auto st = ews_xml_kindtext(k, "Start"))
                    if (auto ms = core::iso_zeit_zu_ms(*st); ms && *ms > m) m = *ms;
                if (gesehen.insert(*id).second) {
                    ids.push_back(std::move(*id));
                    neu = true;
                }
            }
        }
        if (ews_xml_attribut(*wurzel, "IncludesLastItemInRange") == "true") break;
        if (!neu && m <= s)
            return std::unexpected(backendfehler_protokoll(
                "Termine (FindItem): Der Server nimmt 'IncludesLastItemInRange' nie zurueck."));
        s = m;
        if (seite >= kSeiten)
            return std::unexpected(backendfehler_protokoll(
                "Termine (FindItem): Nach tausend Seiten ist das Fenster immer noch nicht zu "
                "Ende."));
    }
    core::KalenderAuszug auszug;
    if (ids.empty()) return auszug;
    auto termine = ews_termine_holen(*this, ids, "Termine (GetItem)");
    if (!termine) return std::unexpected(std::move(termine.error()));
    auszug.events = std::move(*termine);
    return auszug;
}

BackendResult<std::optional<core::CalendarEvent>> EwsAdapter::get_event(std::string_view event_id) {
    const std::string id(event_id);
    auto termine = ews_termine_holen(*this, std::span(&id, 1), "Termin holen (GetItem)");
    if (!termine) return std::unexpected(std::move(termine.error()));
    if (termine->empty()) return std::optional<core::CalendarEvent>{};
    return std::optional(std::move(termine->front()));
}

}  // namespace kelvo::ews
