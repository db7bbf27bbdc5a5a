// The calendar of one mailbox: the events overlapping a window (CalendarView
// pages of ids, then GetItem in batches of 20), one event by id, and the
// event model with its series.

#include <set>

#include <fmt/format.h>

#include "core/docs.hpp"
#include "core/serienbezug.hpp"
#include "core/utf8.hpp"
#include "core/zeit/wiederholung.hpp"
#include "core/zeit/zeit.hpp"
#include "ews/backend.hpp"
#include "platform/text.hpp"

namespace kelvo::ews {

namespace {

using core::BackendError;
using core::BackendResult;

// Upper limit for the pages list_events asks for, so a server that never reports the end cannot
// keep it looping. The error text there spells the number out, so change both together.
constexpr int kSeiten = 1000;

// Returns its own string rather than a view, because callers pass temporaries such as the result
// of value_or, which are gone after the statement.
std::string getrimmt(std::string_view t) { return std::string(core::utf8::trimmen(t)); }

// Missing, not a number and too large all give nullopt. The limit of UINT32_MAX is what keeps the
// cast from cutting off digits.
std::optional<std::uint32_t> zahl32(const XmlElement& e, std::string_view kind) {
    auto t = ews_xml_kindtext(e, kind);
    if (!t) return std::nullopt;
    auto z = ews_zahl_lesen(core::utf8::trimmen(*t), UINT32_MAX);
    if (!z) return std::nullopt;
    return static_cast<std::uint32_t>(*z);
}

// Turns the Recurrence element into the text of a recurrence rule. Whatever the model cannot
// express gives nullopt for the whole rule, because a half-read one would describe a different
// series. The day of the month and the month are not read; a rule without them takes them from the
// event's start.
std::optional<std::string> wiederholung_lesen(const XmlElement& item) {
    const auto* r = ews_xml_kind(item, "Recurrence");
    if (!r) return std::nullopt;
    // Only patterns with a fixed date or weekday are listed. A relative one, such as the second
    // Tuesday of a month, matches no entry and leaves the event without a rule.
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
    // An interval of 1, 0 or none keeps the model's default, so only a real gap, from 2 up, is
    // stored.
    if (auto i = zahl32(*p, "Interval"); i && *i >= 2) w.intervall = *i;
    if (auto tage = ews_xml_kindtext(*p, "DaysOfWeek")) {
        const auto nummern = ews_wochentage_lesen(*tage);
        // Text that yields no weekday at all, such as "Weekday", would leave a weekly rule without
        // days and so change its meaning; the rule is dropped instead. An empty element is
        // accepted as no days given.
        if (!core::utf8::trimmen(*tage).empty() && nummern.empty()) return std::nullopt;
        // The cast relies on Wochentag counting like ews_wochentag_nummer, from Sunday as 0.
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
        // The end date includes its last day, so it is taken to that day's last second:
        // "2024-07-31" becomes 2024-07-31T23:59:59Z. ews_wiederholung_schreiben cuts it back to
        // the same date.
        auto bis = core::iso_zeit_zu_ms(getrimmt(*datum) + "T23:59:59Z");
        if (!bis) return std::nullopt;
        w.ende.wert = core::Wiederholungsende::Bis{*bis};
    } else {
        // A range must be given; without one of the three forms it is unknown whether the series
        // ends, so no rule is returned.
        return std::nullopt;
    }
    return core::rrule_schreiben(w);
}

// Asks only for ids and start times: the ids feed GetItem, and the starts let list_events move the
// window on. One page holds at most 512 entries. The mailbox element is inserted as markup, not
// escaped here.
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

// The names are the English ones of the protocol and must match exactly, including case. The index
// is the number used throughout: Sunday 0 to Saturday 6.
std::optional<int> ews_wochentag_nummer(std::string_view wort) {
    static constexpr std::string_view tage[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                "Thursday", "Friday", "Saturday"};
    for (int i = 0; i < 7; ++i)
        if (wort == tage[i]) return i;
    return std::nullopt;
}

// Splits at white space and keeps the order of the text: "Monday Friday" gives 1 and 5. Unknown
// words are skipped and repeated ones kept, so callers must check for an empty result.
std::vector<int> ews_wochentage_lesen(std::string_view text) {
    std::vector<int> aus;
    std::size_t i = 0;
    std::size_t wortanfang = 0;
    // Closes the word between wortanfang and ende. Runs of blanks give an empty word, which the
    // comparison filters out.
    const auto wort_ende = [&](std::size_t ende) {
        if (ende > wortanfang)
            if (auto n = ews_wochentag_nummer(text.substr(wortanfang, ende - wortanfang)))
                aus.push_back(*n);
    };
    while (i < text.size()) {
        // naechstes moves i past the character, so the place where the word ends has to be noted
        // first. In "Monday Friday" the blank is at 6: the word ends at a = 6 and the next begins
        // at i = 7.
        const std::size_t a = i;
        const char32_t c = core::utf8::naechstes(text, i);
        if (platform::ist_leerraum(c)) {
            wort_ende(a);
            wortanfang = i;
        }
    }
    // The last word has no blank after it and would be lost without this call.
    wort_ende(text.size());
    return aus;
}

// An empty Mailbox element counts as no address, so organizer and attendees do not get blank
// entries.
std::optional<core::Address> ews_mailbox_adresse_lesen(const XmlElement& halter) {
    const auto* mb = ews_xml_kind(halter, "Mailbox");
    if (!mb || mb->kinder.empty()) return std::nullopt;
    return ews_mailbox_lesen(*mb);
}

// Builds the event model from one CalendarItem. Only an id and a readable start are required,
// because an event without them can be neither addressed nor placed in the calendar; anything else
// that is missing gets a default or stays unset.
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
    // A missing or unreadable end becomes the start, so the event has zero length but ends_at is
    // still set.
    t.ends_at = (ende ? core::iso_zeit_zu_ms(*ende) : std::nullopt).value_or(*start);
    t.all_day = ews_xml_kindtext(item, "IsAllDayEvent") == "true";
    if (auto ort = getrimmt(ews_xml_kindtext(item, "Location").value_or("")); !ort.empty())
        t.location = std::move(ort);
    if (const auto* body = ews_xml_kind(item, "Body")) {
        auto art = ews_xml_attribut(*body, "BodyType");
        // The letter case of BodyType does not matter. HTML is turned into plain text because the
        // model holds text, and saving writes the body back as Text.
        const bool html =
            art && art->size() == 4 && platform::gleich_ohne_ascii_gross(*art, "html");
        t.body = html ? core::html_to_text(body->text) : body->text;
    }
    if (const auto* o = ews_xml_kind(item, "Organizer"))
        t.organizer = ews_mailbox_adresse_lesen(*o);
    // Both lists go into the one attendee list, required people first; the difference between them
    // is not kept.
    for (const auto liste : {"RequiredAttendees", "OptionalAttendees"})
        if (const auto* l = ews_xml_kind(item, liste))
            for (const auto& k : l->kinder)
                if (k.name == "Attendee")
                    if (auto adr = ews_mailbox_adresse_lesen(k)) t.attendees.push_back(*adr);
    t.recurrence = wiederholung_lesen(item);
    // The change key, the meeting flag and the item type have no field of their own in the model
    // and travel as extensions, each set only when the server sent it.
    if (auto ck = ews_xml_attribut(*item_id, "ChangeKey"))
        t.extensions["ews.change_key"] = std::string(*ck);
    if (auto v = ews_xml_kindtext(item, "IsMeeting")) t.extensions["ews.is_meeting"] = *v;
    if (auto v = ews_xml_kindtext(item, "CalendarItemType")) t.extensions["ews.terminart"] = *v;
    // Present on occurrences of a series: it ties the event to its master.
    if (auto v = ews_kind_id(item, "RecurringMasterItemId"))
        core::serie_setzen(t, core::Serienquelle::ews, std::string(*v));
    return t;
}

// Fetches full events for ids, for list_events as well as get_event. The result may be shorter
// than ids, so callers must not match the two by position.
BackendResult<std::vector<core::CalendarEvent>> ews_termine_holen(const EwsAdapter& a,
                                                                  std::span<const std::string> ids,
                                                                  std::string_view label) {
    std::vector<core::CalendarEvent> aus;
    aus.reserve(ids.size());
    auto r = ews_getitem_stapelweise(a, ids, label, "<t:BaseShape>AllProperties</t:BaseShape>",
                                     [&](const XmlElement& k) {
                                         // The calendar can hold other item kinds; they are passed
                                         // over, as are events that ews_termin_lesen cannot read,
                                         // without failing the rest.
                                         if (k.name != "CalendarItem") return;
                                         if (auto t = ews_termin_lesen(k, a))
                                             aus.push_back(std::move(*t));
                                     });
    if (!r) return std::unexpected(std::move(r.error()));
    return aus;
}

// Collects the ids page by page and only then loads the events. A calendar view has no offset to
// continue from, so each further page is a new query whose start is moved to the latest start seen
// so far. Pages therefore overlap, and gesehen keeps each id once.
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
        // Starting from s means the window never moves back, even when a page holds events that
        // began before it.
        std::int64_t m = s;
        bool neu = false;
        if (const auto* items = ews_xml_kind(*wurzel, "Items")) {
            for (const auto& k : items->kinder) {
                auto id = ews_kind_id(k, "ItemId");
                if (!id) continue;
                // The start is looked at for known ids too, since they can also carry the window
                // forward. With s = 0 and starts 10 and 20, the next query begins at 20 and brings
                // the second event again.
                if (auto st = ews_xml_kindtext(k, "Start"))
                    if (auto ms = core::iso_zeit_zu_ms(*st); ms && *ms > m) m = *ms;
                if (gesehen.insert(*id).second) {
                    ids.push_back(std::move(*id));
                    neu = true;
                }
            }
        }
        if (ews_xml_attribut(*wurzel, "IncludesLastItemInRange") == "true") break;
        // Neither a new id nor a later start means the next query would be the same as this one,
        // so it stops here with an error. New ids alone are reason enough to go on.
        if (!neu && m <= s)
            return std::unexpected(backendfehler_protokoll(
                "Termine (FindItem): Der Server nimmt 'IncludesLastItemInRange' nie zurueck."));
        s = m;
        // Reached only when the page just read was not the last, so a window that ends on exactly
        // page 1000 still succeeds.
        if (seite >= kSeiten)
            return std::unexpected(backendfehler_protokoll(
                "Termine (FindItem): Nach tausend Seiten ist das Fenster immer noch nicht zu "
                "Ende."));
    }
    core::KalenderAuszug auszug;
    // Nothing in the window is a normal result and needs no GetItem call.
    if (ids.empty()) return auszug;
    auto termine = ews_termine_holen(*this, ids, "Termine (GetItem)");
    if (!termine) return std::unexpected(std::move(termine.error()));
    auszug.events = std::move(*termine);
    return auszug;
}

// Uses the batch path with a single id. The local string must outlive the call because the span
// points at it. An answer without a readable calendar item is a success with an empty optional,
// not an error.
BackendResult<std::optional<core::CalendarEvent>> EwsAdapter::get_event(std::string_view event_id) {
    const std::string id(event_id);
    auto termine = ews_termine_holen(*this, std::span(&id, 1), "Termin holen (GetItem)");
    if (!termine) return std::unexpected(std::move(termine.error()));
    if (termine->empty()) return std::optional<core::CalendarEvent>{};
    return std::optional(std::move(termine->front()));
}

// ---------------------------------------------------------------------------------------------
// Writing events

namespace {

// Without attendees nobody is to be notified; with them the server mails everybody and keeps a
// copy. Creating and updating both use this, and both attributes know these two words.
std::string sendemodus(const core::CalendarEvent& t) {
    return t.attendees.empty() ? "SendToNone" : "SendToAllAndSaveCopy";
}

// Used for all-day events. Their times are written in UTC, so the zone must be UTC as well for the
// day to begin and end at midnight.
std::string zeitzonen() { return "<t:StartTimeZone Id=\"UTC\"/><t:EndTimeZone Id=\"UTC\"/>"; }

// The number in two characters of a time text, or none.
std::optional<int> zwei_ziffern(std::string_view text, std::size_t pos) {
    // substr throws when pos lies beyond the end, so the length is checked first. In
    // "2024-07-01T00:00:00Z", position 5 gives 7 and position 8 gives 1.
    if (text.size() < pos + 2) return std::nullopt;
    auto z = ews_zahl_lesen(text.substr(pos, 2), 99);
    if (!z) return std::nullopt;
    return static_cast<int>(*z);
}

// Days since 1970-01-01 of a civil date (Howard Hinnant's algorithm).
std::int64_t tage_seit_epoche(std::int64_t j, unsigned m, unsigned d) {
    // January and February count as months of the year before, so the year starts in March and a
    // leap day falls at its end. For 1970-01-01 this makes j 1969.
    j -= m <= 2;
    const std::int64_t era = (j >= 0 ? j : j - 399) / 400;
    const auto yoe = static_cast<unsigned>(j - era * 400);
    // For months after February the -3 is converted to unsigned and wraps, which still gives the
    // right result: March becomes 0. January takes the other branch and becomes 10, so 1970-01-01
    // has doy 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Continuing with 1970-01-01: era 4 and doe 135080 add up to 584388 + 135080 = 719468, so the
    // result is 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

BackendError neue_id_fehler(const AntwortFehlschlag& f) { return backendfehler_protokoll(f.text); }

}  // namespace

// Joins a pattern, which says how the series repeats, and a range, which says how long. Weekday,
// day and month that the rule leaves open come from the UTC date of start_ms, so the caller must
// pass the start of the event being saved.
BackendResult<std::string> ews_wiederholung_schreiben(const core::Wiederholung& w,
                                                      std::int64_t start_ms) {
    static constexpr std::string_view tage[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                "Thursday", "Friday", "Saturday"};
    static constexpr std::string_view monate[] = {"January",   "February", "March",    "April",
                                                  "May",       "June",     "July",     "August",
                                                  "September", "October",  "November", "December"};
    // The yearly pattern of EWS has no Interval element, so a gap could only be dropped silently;
    // the rule is refused instead.
    if (w.frequenz == core::Frequenz::Jaehrlich && w.intervall > 1)
        return std::unexpected(BackendError::unsupported(
            "Exchange kann keine jaehrliche Reihe mit Abstand: \u201ejedes Jahr\" geht, \u201ealle "
            "zwei Jahre\" nicht."));
    const std::string start = core::ms_zu_iso_utc(start_ms);
    // The clamp keeps monat between 1 and 12, which the index into monate below needs.
    const int monat = std::clamp(zwei_ziffern(start, 5).value_or(1), 1, 12);
    const int tag = zwei_ziffern(start, 8).value_or(1);
    const std::string datum = start.substr(0, 10);
    std::string muster;
    switch (w.frequenz) {
        case core::Frequenz::Taeglich:
            muster = fmt::format(
                "<t:DailyRecurrence><t:Interval>{}</t:Interval></t:DailyRecurrence>", w.intervall);
            break;
        case core::Frequenz::Woechentlich: {
            std::set<int> nummern;
            // The set sorts the days and removes repeats: Friday, Monday, Friday is written as
            // "Monday Friday".
            for (const auto t : w.wochentage) nummern.insert(static_cast<int>(t));
            if (nummern.empty()) {
                // The weekday of the start's UTC date; 1970-01-01 was a Thursday.
                const auto jahr = ews_zahl_lesen(start.substr(0, 4)).value_or(1970);
                const auto tage_zahl =
                    tage_seit_epoche(static_cast<std::int64_t>(jahr), static_cast<unsigned>(monat),
                                     static_cast<unsigned>(tag));
                // Day 0 must give Thursday, which is 4, hence the + 4. The second step handles
                // dates before 1970, where % gives a negative remainder: day -5 gives -1, then 6,
                // a Saturday. 2024-07-01 is day 19905, and 19909 % 7 is 1, Monday.
                nummern.insert(static_cast<int>(((tage_zahl + 4) % 7 + 7) % 7));
            }
            std::string namen;
            for (const int n : nummern) {
                if (!namen.empty()) namen += ' ';
                namen += tage[n];
            }
            muster = fmt::format(
                "<t:WeeklyRecurrence><t:Interval>{}</t:Interval><t:DaysOfWeek>{}</t:DaysOfWeek>"
                "</t:WeeklyRecurrence>",
                w.intervall, namen);
            break;
        }
        case core::Frequenz::Monatlich:
            muster = fmt::format(
                "<t:AbsoluteMonthlyRecurrence><t:Interval>{}</t:Interval><t:DayOfMonth>{}"
                "</t:DayOfMonth></t:AbsoluteMonthlyRecurrence>",
                w.intervall, tag);
            break;
        case core::Frequenz::Jaehrlich:
            muster = fmt::format(
                "<t:AbsoluteYearlyRecurrence><t:DayOfMonth>{}</t:DayOfMonth><t:Month>{}</t:Month>"
                "</t:AbsoluteYearlyRecurrence>",
                tag, monate[monat - 1]);
            break;
    }
    std::string bereich;
    // Without a count or an end date the series is written as endless. Each form needs StartDate,
    // the UTC date of the event.
    if (const auto* n = std::get_if<core::Wiederholungsende::Anzahl>(&w.ende.wert))
        bereich = fmt::format(
            "<t:NumberedRecurrence><t:StartDate>{}</t:StartDate><t:NumberOfOccurrences>{}"
            "</t:NumberOfOccurrences></t:NumberedRecurrence>",
            datum, n->anzahl);
    else if (const auto* b = std::get_if<core::Wiederholungsende::Bis>(&w.ende.wert))
        bereich = fmt::format(
            "<t:EndDateRecurrence><t:StartDate>{}</t:StartDate><t:EndDate>{}</t:EndDate>"
            "</t:EndDateRecurrence>",
            datum, core::ms_zu_iso_utc(b->ms).substr(0, 10));
    else
        bereich = fmt::format(
            "<t:NoEndRecurrence><t:StartDate>{}</t:StartDate></t:NoEndRecurrence>", datum);
    return "<t:Recurrence>" + muster + bereich + "</t:Recurrence>";
}

// Builds the whole CreateItem request. The EWS schema fixes the order of the child elements, so a
// new field has to go in at its place in the sequence, not just at the end. Values are escaped
// here, while postfach_element is inserted as finished markup.
BackendResult<std::string> ews_termin_anlage_bauen(std::string_view postfach_element,
                                                   const core::CalendarEvent& t) {
    std::string item = "<t:Subject>" + core::xml_maskieren(t.title) + "</t:Subject>";
    if (t.body) item += "<t:Body BodyType=\"Text\">" + core::xml_maskieren(*t.body) + "</t:Body>";
    item += fmt::format(
        "<t:Start>{}</t:Start><t:End>{}</t:End><t:IsAllDayEvent>{}</t:IsAllDayEvent>"
        "<t:Location>{}</t:Location>",
        core::ms_zu_iso_utc(t.starts_at), core::ms_zu_iso_utc(t.ends_at),
        t.all_day ? "true" : "false", core::xml_maskieren(t.location.value_or("")));
    if (!t.attendees.empty()) {
        item += "<t:RequiredAttendees>";
        for (const auto& adr : t.attendees) {
            item += "<t:Attendee><t:Mailbox>";
            // A name of blanks only is left out, so the address stands alone.
            if (adr.name && !core::utf8::trimmen(*adr.name).empty())
                item += "<t:Name>" + core::xml_maskieren(*adr.name) + "</t:Name>";
            item += "<t:EmailAddress>" + core::xml_maskieren(adr.email) +
                    "</t:EmailAddress></t:Mailbox></t:Attendee>";
        }
        item += "</t:RequiredAttendees>";
    }
    // Blank text counts as no recurrence. A rule that cannot be read stops the creation before
    // anything is sent, since saving would turn a series into a single event.
    if (t.recurrence && !core::utf8::trimmen(*t.recurrence).empty()) {
        auto regel = core::rrule_lesen(*t.recurrence);
        if (!regel)
            return std::unexpected(BackendError::unsupported(
                "Diese Wiederholung kann Fenra Kelvo nicht schreiben: " + *t.recurrence));
        auto r = ews_wiederholung_schreiben(*regel, t.starts_at);
        if (!r) return std::unexpected(std::move(r.error()));
        item += *r;
    }
    if (t.all_day) item += zeitzonen();
    return fmt::format(
        "<m:CreateItem SendMeetingInvitations=\"{}\"><m:SavedItemFolderId><t:DistinguishedFolderId "
        "Id=\"calendar\">{}</t:DistinguishedFolderId></m:SavedItemFolderId><m:Items>"
        "<t:CalendarItem>{}</t:CalendarItem></m:Items></m:CreateItem>",
        sendemodus(t), postfach_element, item);
}

// Lists the changes for UpdateItem, one SetItemField per property, because EWS takes only one
// property in each. Subject, times, the all-day flag and the location go out every time, whether
// or not they changed.
std::string ews_termin_aenderungen_bauen(const core::CalendarEvent& t) {
    const auto setzen = [](std::string_view feld, std::string_view element) {
        return fmt::format(
            "<t:SetItemField><t:FieldURI FieldURI=\"{}\"/><t:CalendarItem>{}</t:CalendarItem>"
            "</t:SetItemField>",
            feld, element);
    };
    std::string aus =
        setzen("item:Subject", "<t:Subject>" + core::xml_maskieren(t.title) + "</t:Subject>");
    aus += setzen("calendar:Start", "<t:Start>" + core::ms_zu_iso_utc(t.starts_at) + "</t:Start>");
    aus += setzen("calendar:End", "<t:End>" + core::ms_zu_iso_utc(t.ends_at) + "</t:End>");
    aus += setzen("calendar:IsAllDayEvent", t.all_day ? "<t:IsAllDayEvent>true</t:IsAllDayEvent>"
                                                      : "<t:IsAllDayEvent>false</t:IsAllDayEvent>");
    // The zones are set together with the flag, for the same reason as in zeitzonen.
    if (t.all_day) {
        aus += setzen("calendar:StartTimeZone", "<t:StartTimeZone Id=\"UTC\"/>");
        aus += setzen("calendar:EndTimeZone", "<t:EndTimeZone Id=\"UTC\"/>");
    }
    // No body in the model leaves the server's text as it is; an empty one overwrites it.
    if (t.body)
        aus += setzen("item:Body",
                      "<t:Body BodyType=\"Text\">" + core::xml_maskieren(*t.body) + "</t:Body>");
    const auto ort = getrimmt(t.location.value_or(""));
    // Unlike the body, an empty location removes the field at the server, so clearing it in the
    // model takes effect.
    if (!ort.empty())
        aus += setzen("calendar:Location",
                      "<t:Location>" + core::xml_maskieren(ort) + "</t:Location>");
    else
        aus +=
            "<t:DeleteItemField><t:FieldURI FieldURI=\"calendar:Location\"/></t:DeleteItemField>";
    if (t.recurrence && !core::utf8::trimmen(*t.recurrence).empty())
        if (auto regel = core::rrule_lesen(*t.recurrence))
            if (auto r = ews_wiederholung_schreiben(*regel, t.starts_at))
                aus += setzen("calendar:Recurrence", *r);
    return aus;
}

// An empty id decides for creating, any other for updating. The returned id is the one to use from
// then on, since an update may bring a new one.
BackendResult<std::string> EwsAdapter::save_event(const core::CalendarEvent& t) {
    if (t.id.empty()) {
        constexpr std::string_view label = "Termin anlegen (CreateItem)";
        auto body = ews_termin_anlage_bauen(ews_postfach_element(postfach_), t);
        if (!body) return std::unexpected(std::move(body.error()));
        auto antwort = ews_aufruf(*this, label, *body);
        if (!antwort) return std::unexpected(std::move(antwort.error()));
        auto id = ews_neue_item_id(*this, *antwort, "CreateItemResponseMessage", label);
        // Two cases stay apart here: an error reported by the server, and a success that names no
        // id. The second fails as well, because the caller would have no way to address the new
        // event.
        if (!id) return std::unexpected(neue_id_fehler(id.error()));
        if (!*id)
            return std::unexpected(backendfehler_protokoll(
                "Der Server hat den neuen Termin ohne Kennung bestaetigt."));
        return std::move(**id);
    }
    constexpr std::string_view label = "Termin aendern (UpdateItem)";
    // The update has to name the item's current change key, so it is fetched fresh rather than
    // taken from the extensions, where it may be old. No key means the server no longer knows the
    // event.
    auto key = ews_change_key_holen(*this, t.id);
    if (!key) return std::unexpected(std::move(key.error()));
    if (!*key)
        return std::unexpected(
            backendfehler_protokoll(t.id + " ist beim Server nicht (mehr) bekannt."));
    // The user's edit wins: a change made at the server since the key was read is overwritten.
    auto antwort = ews_aufruf(
        *this, label,
        fmt::format("<m:UpdateItem ConflictResolution=\"AlwaysOverwrite\" "
                    "SendMeetingInvitationsOrCancellations=\"{}\"><m:ItemChanges><t:ItemChange>"
                    "<t:ItemId Id=\"{}\" ChangeKey=\"{}\"/><t:Updates>{}</t:Updates>"
                    "</t:ItemChange></m:ItemChanges></m:UpdateItem>",
                    sendemodus(t), core::xml_maskieren(t.id), core::xml_maskieren(**key),
                    ews_termin_aenderungen_bauen(t)));
    if (!antwort) return std::unexpected(std::move(antwort.error()));
    auto id = ews_neue_item_id(*this, *antwort, "UpdateItemResponseMessage", label);
    if (!id) return std::unexpected(neue_id_fehler(id.error()));
    // If the answer names no id, the event is still reachable under the old one.
    return id->value_or(t.id);
}

// Moves the event to the deleted items instead of erasing it, and has cancellations sent to the
// attendees with a copy kept.
BackendResult<void> EwsAdapter::delete_event(std::string_view event_id) {
    constexpr std::string_view label = "Termin loeschen (DeleteItem)";
    auto antwort =
        ews_aufruf(*this, label,
                   "<m:DeleteItem DeleteType=\"MoveToDeletedItems\" "
                   "SendMeetingCancellations=\"SendToAllAndSaveCopy\"><m:ItemIds>"
                   "<t:ItemId Id=\"" +
                       core::xml_maskieren(event_id) + "\"/></m:ItemIds></m:DeleteItem>");
    if (!antwort) return std::unexpected(std::move(antwort.error()));
    return ews_loeschantwort_pruefen(*this, *antwort, label, "");
}

// Answers an invitation by creating a response item that refers to the message by its id.
// Accepting is the starting value; the other two answers replace both the element and the wording
// of the label.
BackendResult<void> EwsAdapter::respond_invitation(std::string_view message_id,
                                                   core::Einladungsantwort antwort,
                                                   std::optional<std::string_view> kommentar,
                                                   bool senden) {
    std::string_view element = "AcceptItem";
    std::string_view name = "Zusagen";
    if (antwort == core::Einladungsantwort::vorlaeufig) {
        element = "TentativelyAcceptItem";
        name = "Mit Vorbehalt zusagen";
    } else if (antwort == core::Einladungsantwort::absagen) {
        element = "DeclineItem";
        name = "Absagen";
    }
    const std::string label = fmt::format("{} (CreateItem)", name);
    std::string body;
    // A comment is written only when the answer is really sent; one made of blanks is left out.
    if (kommentar && senden)
        if (const auto k = getrimmt(*kommentar); !k.empty())
            body = "<t:Body BodyType=\"Text\">" + core::xml_maskieren(k) + "</t:Body>";
    auto r = ews_aufruf(
        *this, label,
        fmt::format("<m:CreateItem MessageDisposition=\"{}\"><m:Items><t:{}>{}<t:ReferenceItemId "
                    "Id=\"{}\"/></t:{}></m:Items></m:CreateItem>",
                    senden ? "SendAndSaveCopy" : "SaveOnly", element, body,
                    core::xml_maskieren(message_id), element));
    if (!r) return std::unexpected(std::move(r.error()));
    // Called for its error check alone; the id of the response item is not passed on.
    auto id = ews_neue_item_id(*this, *r, "CreateItemResponseMessage", label);
    if (!id) return std::unexpected(neue_id_fehler(id.error()));
    return {};
}

}  // namespace kelvo::ews
