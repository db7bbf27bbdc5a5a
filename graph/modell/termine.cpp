// Events and their recurrences in the Graph model.

#include <algorithm>
#include <array>
#include <charconv>

#include "core/docs.hpp"
#include "core/json_felder.hpp"
#include "core/serienbezug.hpp"
#include "core/zeit/zeit.hpp"
#include "graph/modell/felder.hpp"
#include "platform/text.hpp"

namespace kelvo::graph {

using namespace felder;

namespace {

// Unlike a reader that falls back to 0, this keeps "missing or unusable" (nullopt) apart from a
// real 0, and callers treat the two differently where it matters.
std::optional<std::uint64_t> nicht_negativ(const json* w) {
    if (w == nullptr) return std::nullopt;
    if (w->is_number_unsigned()) return w->get<std::uint64_t>();
    if (w->is_number_integer() && w->get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(w->get<std::int64_t>());
    return std::nullopt;
}

// The index is the numeric value of core::Wochentag, with sunday as 0. Reading and writing
// recurrences both cast between the two, so the order must not change.
constexpr std::array<std::string_view, 7> kWochentage{"sunday",   "monday", "tuesday", "wednesday",
                                                      "thursday", "friday", "saturday"};

// Reads the start or end of an event. All-day events go through the date reader, the others
// through the date-time reader. A failure names the event's title and the field, so the message
// can be traced to one event.
std::expected<std::int64_t, std::string> terminzeit(const json& e, std::string_view name,
                                                    const std::string& titel, bool ganztags) {
    const json* z = core::json::feld(e, name);
    if (z == nullptr)
        return std::unexpected("Termin " + in_zeichen(titel) + " ohne " + std::string(name));
    auto t = ganztags ? datum_lesen(*z) : graph_datetime_read(*z);
    if (!t)
        return std::unexpected("Termin " + in_zeichen(titel) + ", " + std::string(name) + ": " +
                               t.error());
    return *t;
}

}  // namespace

// Unlike optional details such as place or organizer, the id, start and end are mandatory, and the
// first one that fails ends the reading with an error text.
std::expected<core::CalendarEvent, std::string> graph_event_read(const json& e,
                                                                 std::string_view konto,
                                                                 std::string_view kalender) {
    auto id = core::json::textkopie(e, "id");
    if (!id) return std::unexpected(std::string("Termin ohne id"));
    core::CalendarEvent t;
    t.id = std::move(*id);
    t.title = core::json::textkopie(e, "subject").value_or("");
    t.all_day = bool_von(e, "isAllDay").value_or(false);
    if (auto typ = core::json::textkopie(e, "type"))
        t.extensions["graph.terminart"] = std::move(*typ);
    if (auto serie = core::json::textkopie(e, "seriesMasterId"))
        core::serie_setzen(t, core::Serienquelle::graph, std::move(*serie));
    t.account = std::string(konto);
    t.collection = std::string(kalender);
    // terminzeit needs the title for its messages and all_day to choose the reader, so both are
    // set before this point.
    auto start = terminzeit(e, "start", t.title, t.all_day);
    if (!start) return std::unexpected(std::move(start.error()));
    t.starts_at = *start;
    auto ende = terminzeit(e, "end", t.title, t.all_day);
    if (!ende) return std::unexpected(std::move(ende.error()));
    t.ends_at = *ende;
    if (const json* ort = core::json::feld(e, "location"))
        if (auto name = core::json::textkopie(*ort, "displayName"); name && !name->empty())
            t.location = std::move(name);
    if (const json* body = core::json::feld(e, "body")) {
        if (auto inhalt = core::json::textkopie(*body, "content")) {
            const auto typ = core::json::textkopie(*body, "contentType");
            if (typ && platform::gleich_ohne_ascii_gross(*typ, "html")) {
                // The text has to be derived before the HTML is moved away below.
                // graph_event_write repeats this same conversion to find out whether the text was
                // changed.
                t.body = core::html_to_text(*inhalt);
                // Kept so that saving the event back does not lose its formatting.
                t.extensions[std::string(kGraphBodyHtml)] = std::move(*inhalt);
            } else {
                t.body = std::move(*inhalt);
            }
        }
    }
    if (const json* org = core::json::feld(e, "organizer"))
        t.organizer = graph_recipient_model(*org);
    t.attendees = empfaenger(e, "attendees");
    // A recurrence the model cannot express leaves this field empty; the event itself is still
    // returned.
    if (auto w = graph_recurrence_read(e)) t.recurrence = core::rrule_schreiben(*w);
    return t;
}

// Returns nullopt both for an event without a recurrence and for one with a pattern or an end the
// model does not know. Only daily, weekly, absoluteMonthly and absoluteYearly are accepted. The
// day of the month and the month are not read from the pattern.
std::optional<core::Wiederholung> graph_recurrence_read(const json& e) {
    const json* r = core::json::feld(e, "recurrence");
    if (r == nullptr) return std::nullopt;
    const json* muster = core::json::feld(*r, "pattern");
    const json* bereich = core::json::feld(*r, "range");
    if (muster == nullptr || bereich == nullptr) return std::nullopt;
    core::Wiederholung w;
    const auto intervall = nicht_negativ(core::json::feld(*muster, "interval"));
    // A missing, negative or zero interval becomes 1, so the series always advances. Values too
    // large for 32 bits are capped.
    w.intervall = !intervall || *intervall == 0 ? 1u
                  : *intervall > UINT32_MAX     ? UINT32_MAX
                                                : static_cast<std::uint32_t>(*intervall);
    if (const json* tage = core::json::feld(*muster, "daysOfWeek");
        tage != nullptr && tage->is_array()) {
        for (const auto& tag : *tage) {
            if (!tag.is_string()) continue;
            // Day names must match exactly in lower case; unknown ones are skipped. Duplicates
            // stay in the list and are removed only on writing.
            for (std::size_t i = 0; i < kWochentage.size(); ++i)
                if (tag.get_ref<const std::string&>() == kWochentage[i])
                    w.wochentage.push_back(static_cast<core::Wochentag>(i));
        }
    }
    const auto typ = core::json::textkopie(*muster, "type");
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
    const auto ende = core::json::textkopie(*bereich, "type");
    if (ende == "numbered") {
        const auto n = nicht_negativ(core::json::feld(*bereich, "numberOfOccurrences"));
        // An unusable count rejects the recurrence instead of being capped like the interval,
        // since a different count would mean a different series.
        if (!n || *n > UINT32_MAX) return std::nullopt;
        w.ende.wert = core::Wiederholungsende::Anzahl{static_cast<std::uint32_t>(*n)};
    } else if (ende == "noEnd") {
        w.ende.wert = core::Wiederholungsende::Offen{};
    } else if (ende == "endDate") {
        const auto datum = core::json::textkopie(*bereich, "endDate");
        // The end date includes its whole day, so the limit is set to the last second in UTC.
        // "2026-03-01" becomes 2026-03-01T23:59:59Z, and an occurrence at 10:00 UTC that day still
        // falls within the series.
        const auto bis = datum ? core::iso_zeit_zu_ms(*datum + "T23:59:59Z") : std::nullopt;
        if (!bis) return std::nullopt;
        w.ende.wert = core::Wiederholungsende::Bis{*bis};
    } else {
        return std::nullopt;
    }
    return w;
}

// Writes the event's own fields. Recurrence and attendees are not included; graph_recurrence_write
// and graph_attendees_write produce those. Without a body the key is left out, whereas a missing
// location is written as an empty name.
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

// Addresses that are empty after trimming are skipped, so the result can be shorter than the
// input. A blank name is left out rather than sent empty. Every attendee is written as "required",
// because core::Address supplies only email and name here.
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

// Day and month of the pattern are taken from the start in UTC, not from the recurrence itself. A
// start of 2026-03-01T10:00Z gives dayOfMonth 1 and, for a yearly series, month 3.
ojson graph_recurrence_write(const core::Wiederholung& w, std::int64_t start_ms) {
    const std::string datum = core::ms_zu_iso_utc(start_ms).substr(0, 10);
    // YYYY-MM-DD for every time the calendar holds; no throw for the others.
    const auto zahl = [&](std::size_t pos) {
        int n = 0;
        // Keeps the two-digit read inside the string; a shorter date yields 0.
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
            // std::unique removes only neighbouring duplicates, hence the sort first. Monday,
            // Sunday, Monday is 1, 0, 1, then 0, 1, 1, and finally 0, 1.
            std::sort(tage.begin(), tage.end());
            tage.erase(std::unique(tage.begin(), tage.end()), tage.end());
            // A weekly pattern without days gets the weekday of the start. Day 0 of 1970 was a
            // Thursday, hence the 4: day 20513 leaves 3, and (3 + 7 + 4) % 7 is 0, Sunday. The 7
            // keeps the result non-negative for starts before 1970, where the remainder can be
            // negative.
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
        // Only the UTC date is sent, so a limit of 23:59:59Z as set by graph_recurrence_read
        // returns to the same day.
        bereich["endDate"] = core::ms_zu_iso_utc(bis->ms).substr(0, 10);
    } else {
        bereich["type"] = "noEnd";
        bereich["startDate"] = datum;
    }
    // Matches the dates above, which are all cut from UTC times.
    bereich["recurrenceTimeZone"] = "UTC";
    ojson aus = ojson::object();
    aus["pattern"] = std::move(muster);
    aus["range"] = std::move(bereich);
    return aus;
}

}  // namespace kelvo::graph
