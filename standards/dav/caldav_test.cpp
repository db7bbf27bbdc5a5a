// The REPORT body and the reading of REPORT answers into events and warnings, against a small
// server that answers what real servers give only now and then (cancelled events, weak ETags,
// stored series, resources of other collections).
#include "standards/dav/caldav.hpp"

#include <gtest/gtest.h>

#include "standards/dav/erkennung.hpp"
#include "standards/dav/kennung.hpp"
#include "standards/dav/testdata/dav_testserver.hpp"

namespace kelvo::dav {
namespace {

using core::BackendError;
using test::TestAnfrage;
using test::TestAntwort;

// The upper bound of the window is one day in milliseconds, 86'400'000, so the query ends at
// 19700102T000000Z. The body is compared as one whole text: a changed order of attributes or an
// extra space fails here even where the XML would mean the same.
TEST(Caldav, ZeitfensterUndAbfrage) {
    EXPECT_EQ(
        caldav_abfrage(*caldav_zeittext(0), *caldav_zeittext(86'400'000)),
        R"(<c:calendar-query xmlns:d="DAV:" xmlns:a="urn:ietf:params:xml:ns:carddav" )"
        R"(xmlns:c="urn:ietf:params:xml:ns:caldav"><d:prop><d:getetag/><c:calendar-data/></d:prop>)"
        R"(<c:filter><c:comp-filter name="VCALENDAR"><c:comp-filter name="VEVENT">)"
        R"(<c:time-range start="19700101T000000Z" end="19700102T000000Z"/></c:comp-filter>)"
        R"(</c:comp-filter></c:filter></c:calendar-query>)");
    // Part seconds round down, not towards zero: -1 ms belongs to the last second of 1969. Cutting
    // the fraction off would give 19700101T000000Z and move the start of a window before 1970
    // forward.
    EXPECT_EQ(*caldav_zeittext(-1), "19691231T235959Z");
    // 400'000'000'000'000 ms is more than 12,000 years after 1970, past what the four year digits
    // of this text can hold, so an error comes back and no shortened year.
    EXPECT_EQ(caldav_zeittext(400'000'000'000'000),
              std::unexpected(BackendError::other("Ungültiges Kalenderdatum.")));
}

// Declares only the prefixes `d` and `c`, so the responses put inside must get by with these two.
std::string ms(std::string_view rumpf) {
    return R"(<?xml version="1.0"?><d:multistatus xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:caldav">)" +
           std::string(rumpf) + "</d:multistatus>";
}

// The `c:calendar` in the resource type is what makes this collection a calendar for discovery. An
// empty `name` still writes the displayname element, with nothing in it.
std::string kalender(std::string_view href, std::string_view name) {
    return "<d:response><d:href>" + std::string(href) +
           "</d:href><d:propstat><d:status>HTTP/1.1 200 OK</d:status><d:prop><d:displayname>" +
           std::string(name) +
           "</d:displayname><d:resourcetype><d:collection/><c:calendar/></d:resourcetype></"
           "d:prop></d:propstat></d:response>";
}

// One resource of a REPORT answer; an empty `ical` leaves out the calendar data.
std::string ressource(std::string_view href, std::string_view etag, std::string_view ical) {
    // The ETag goes in as given, with its quotes and a possible `W/` in front, so a case can
    // choose between a strong and a weak one.
    std::string prop = "<d:getetag>" + std::string(etag) + "</d:getetag>";
    if (!ical.empty()) prop += "<c:calendar-data>" + std::string(ical) + "</c:calendar-data>";
    return "<d:response><d:href>" + std::string(href) +
           "</d:href><d:propstat><d:status>HTTP/1.1 200 OK</d:status><d:prop>" + prop +
           "</d:prop></d:propstat></d:response>";
}

// Each line in `zeilen` must bring its own CRLF, since END:VEVENT follows directly. The UID is the
// same in every event; that is what ties an override to its series when both stand in one
// resource.
std::string vevent(std::string_view zeilen) {
    return "BEGIN:VEVENT\r\nUID:u\r\nDTSTAMP:20240101T000000Z\r\n" + std::string(zeilen) +
           "END:VEVENT\r\n";
}

// Takes finished VEVENT blocks, one or several in a row, so a series and its overrides can share
// one resource.
std::string ical(std::string_view events) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n" + std::string(events) +
           "END:VCALENDAR\r\n";
}

// One event from 10:00 to 11:00 on the window's day.
std::string einzeln(std::string_view titel, std::string_view mehr = "") {
    // `mehr` lands behind DTEND inside the event. It holds further whole lines such as STATUS or
    // RRULE, each with its CRLF.
    return ical(vevent("SUMMARY:" + std::string(titel) +
                       "\r\nDTSTART:20240301T100000Z\r\nDTEND:20240301T110000Z\r\n" +
                       std::string(mehr)));
}

constexpr std::int64_t kMaerz = 1'709'251'200'000;  // 2024-03-01T00:00:00Z
// One day in milliseconds. The window from `kMaerz` to `kMaerz + kTag` ends at
// 2024-03-02T00:00:00Z, and that instant is no longer part of it.
constexpr std::int64_t kTag = 86'400'000;

// The built part is a temporary, so its CalDAV access is moved out into the returned value and
// does not point into something already destroyed.
DavZugang zugang(const std::string& url) {
    return std::move(
        *dav_teil_bauen("k", std::nullopt, DavServer{url, "anna"}, "", "geheim")->caldav);
}

// Keeps the order of the listing, so the comparisons below check the order of the events as well
// as which ones came.
std::vector<std::string> titel(const core::KalenderAuszug& a) {
    std::vector<std::string> t;
    for (const auto& e : a.events) t.push_back(e.title);
    return t;
}

// Each resource stands alone: one that cannot be read becomes its calendar's warning, and the
// others of the same answer are still listed.
TEST(Caldav, AntwortLesen) {
    // The quotes belong to the ETag. For the cancelled occurrence in the table: the hourly series
    // with COUNT=3 starts at 23:00 on 29 February and so falls on 23:00, 00:00 and 01:00. The
    // first ends at 23:30, before the window, the override cancels the second, and one "Tag" at
    // 01:00 remains. The daily series has no end, but the window is one day long, so it too gives
    // one event.
    const std::string starke = "\"1\"";
    const struct {
        std::string name;
        std::string report;
        std::vector<std::string> titel;
        std::vector<std::string> warnungen;
        std::vector<std::string> ungelesen = {};  // after the server's address
    } faelle[] = {
        {"abgesagt zaehlt nur gross geschrieben",
         ms(ressource("/kal/a.ics", starke, einzeln("Weg", "STATUS:CANCELLED\r\n")) +
            ressource("/kal/b.ics", starke, einzeln("Da", "STATUS:cancelled\r\n"))),
         {"Da"},
         {}},
        // The stored series is expanded here; a rule libical refuses fails only its resource.
        {"gespeicherte Serie",
         ms(ressource("/kal/a.ics", starke, einzeln("Serie", "RRULE:FREQ=DAILY\r\n")) +
            ressource("/kal/b.ics", starke, einzeln("Einzeln"))),
         {"Serie", "Einzeln"},
         {}},
        {"unlesbare Regel",
         ms(ressource("/kal/a.ics", starke,
                      einzeln("Kaputt", "RRULE:FREQ=MONTHLY;BYDAY=MO;BYSETPOS=400\r\n")) +
            ressource("/kal/b.ics", starke, einzeln("Einzeln"))),
         {"Einzeln"},
         {"Kalender Arbeit, a.ics: Die Wiederholungsregel einer Reihe ist "
          "nicht lesbar."},
         {"/kal/a.ics"}},
        // A cancelled override takes its occurrence away; the rest of the series stays.
        {"abgesagtes Vorkommen",
         ms(ressource(
             "/kal/a.ics", starke,
             ical(vevent("SUMMARY:Tag\r\nDTSTART:20240229T230000Z\r\nDTEND:20240229T233000Z\r\n"
                         "RRULE:FREQ=HOURLY;COUNT=3\r\n") +
                  vevent("SUMMARY:Weg\r\nRECURRENCE-ID:20240301T000000Z\r\n"
                         "DTSTART:20240301T000000Z\r\nDTEND:20240301T003000Z\r\nSTATUS:"
                         "CANCELLED\r\n")))),
         {"Tag"},
         {}},
        {"schwache ETag",
         ms(ressource("/kal/a.ics", "W/\"1\"", einzeln("Schwach")) +
            ressource("/kal/b.ics", starke, einzeln("Stark"))),
         {"Stark"},
         {"Kalender Arbeit, a.ics: DAV liefert keine starke Versionskennung "
          "(ETag); der Eintrag kann nicht sicher geändert werden."},
         {"/kal/a.ics"}},
        {"ohne Termindaten",
         ms(ressource("/kal/a.ics", starke, "")),
         {},
         {"Kalender Arbeit, a.ics: CalDAV lieferte keine Termindaten."},
         {"/kal/a.ics"}},
        {"Ressource einer anderen Sammlung",
         ms(ressource("/anders/a.ics", starke, einzeln("Fremd"))),
         {},
         {"Kalender Arbeit, a.ics: Die DAV-Ressource gehört nicht zur ausgewählten Sammlung."},
         {"/anders/a.ics"}},
        // Ends where the window starts: out; no length at the start: in; starts at its end: out.
        {"Fenstergrenzen",
         ms(ressource(
             "/kal/a.ics", starke,
             ical(
                 vevent(
                     "SUMMARY:Vorher\r\nDTSTART:20240229T230000Z\r\nDTEND:20240301T000000Z\r\n") +
                 vevent("SUMMARY:Punkt\r\nDTSTART:20240301T000000Z\r\nDTEND:20240301T000000Z\r\n") +
                 vevent(
                     "SUMMARY:Danach\r\nDTSTART:20240302T000000Z\r\nDTEND:20240302T010000Z\r\n")))),
         {"Punkt"},
         {}},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        // A new server for each case, as the handler refers to `f`. Whatever is no REPORT gets the
        // same calendar listing; the access address is the calendar itself, so one calendar is
        // found.
        test::DavTestserver s([&](const TestAnfrage& a) -> TestAntwort {
            if (a.methode == "REPORT") return {207, {}, f.report};
            return {207, {}, ms(kalender("/kal/", "Arbeit"))};
        });
        const auto auszug =
            caldav_termine_laden(zugang(s.basis() + "/kal/"), "k", kMaerz, kMaerz + kTag);
        // A failed call ends the whole test here, later cases included. Cases in which no resource
        // could be read must pass this line too, because the calendar itself did answer.
        ASSERT_TRUE(auszug) << auszug.error().text();
        EXPECT_EQ(titel(*auszug), f.titel);
        EXPECT_EQ(auszug->fehler, f.warnungen);
        std::vector<std::string> ungelesen;
        // The server's address is known only while it runs, so the table holds bare paths and the
        // full addresses are put together here.
        for (const auto& u : f.ungelesen) ungelesen.push_back(s.basis() + u);
        EXPECT_EQ(auszug->ungelesen, ungelesen);
        // The calendar is named even when none of its resources gave an event.
        EXPECT_EQ(auszug->kalender, std::vector<std::string>{"Arbeit"});
    }
}

// Occurrences of one series differ only in their RECURRENCE-ID, and each names the series.
TEST(Caldav, VorkommenNennenIhreSerie) {
    // Three occurrences with a RECURRENCE-ID and no event carrying the rule, which is the form of
    // a series the server has already expanded.
    std::string vorkommen;
    for (const char* tag : {"01", "02", "03"})
        vorkommen += vevent(std::string("SUMMARY:Sport\r\nRECURRENCE-ID:202403") + tag +
                            "T170000Z\r\nDTSTART:202403" + tag + "T170000Z\r\nDTEND:202403" + tag +
                            "T180000Z\r\n");
    test::DavTestserver s([&](const TestAnfrage& a) -> TestAntwort {
        if (a.methode == "REPORT")
            return {207, {}, ms(ressource("/kal/sport.ics", "\"7\"", ical(vorkommen)))};
        return {207, {}, ms(kalender("/kal/", ""))};
    });
    // Three days, so that the occurrences at 17:00 on 1, 2 and 3 March all lie inside.
    const auto auszug =
        caldav_termine_laden(zugang(s.basis() + "/kal/"), "k", kMaerz, kMaerz + 3 * kTag);
    ASSERT_TRUE(auszug) << auszug.error().text();
    ASSERT_EQ(auszug->events.size(), 3u);
    // The id of the series is the same address and ETag without a RECURRENCE-ID.
    const auto serie =
        dav_kennung_als_text(Kennung{s.basis() + "/kal/sport.ics", "\"7\"", std::nullopt});
    for (const auto& t : auszug->events) {
        const auto k = dav_kennung_lesen(t.id);
        ASSERT_TRUE(k && k->rid);
        EXPECT_EQ(k->href, s.basis() + "/kal/sport.ics");
        EXPECT_EQ(k->etag, "\"7\"");
        EXPECT_EQ(t.extensions.at("dav.serientermin"), serie);
        EXPECT_EQ(t.collection, s.basis() + "/kal/");
        EXPECT_EQ(t.account, "k");
    }
    // Address and ETag were just found equal for all three, so a difference can come only from the
    // RECURRENCE-ID.
    EXPECT_NE(auszug->events[0].id, auszug->events[1].id);
    EXPECT_NE(auszug->events[1].id, auszug->events[2].id);
}

// A REPORT refused in one calendar leaves that calendar unread and the others listed; refused
// in every calendar, it is the server's failure.
TEST(Caldav, AbgelehnterReportLaesstNurSeinenKalender) {
    for (const bool alle : {false, true}) {
        SCOPED_TRACE(alle ? "alle abgelehnt" : "einer abgelehnt");
        test::DavTestserver s([&](const TestAnfrage& a) -> TestAntwort {
            if (a.methode == "REPORT" && (alle || a.pfad == "/heim/b/")) return {500, {}, ""};
            // REPORTs are dealt with before the depth is looked at, so the two answers below serve
            // discovery alone. At depth 0 `/heim/` does not show itself as a calendar; the listing
            // of its members then yields A and B.
            if (a.methode == "REPORT")
                return {207, {}, ms(ressource("/heim/a/x.ics", "\"1\"", einzeln("Erster")))};
            if (a.kopf.at("depth") == "0")
                return {207,
                        {},
                        ms("<d:response><d:href>/heim/</d:href><d:status>HTTP/1.1 200 "
                           "OK</d:status></d:response>")};
            return {207, {}, ms(kalender("/heim/a/", "A") + kalender("/heim/b/", "B"))};
        });
        const auto auszug =
            caldav_termine_laden(zugang(s.basis() + "/heim/"), "k", kMaerz, kMaerz + kTag);
        if (alle) {
            EXPECT_EQ(auszug, std::unexpected(BackendError::server(500, "DAV-Anfrage abgelehnt.")));
            continue;
        }
        ASSERT_TRUE(auszug) << auszug.error().text();
        // Both REPORTs to `/heim/a/` carry `x.ics`, yet its event is listed once.
        EXPECT_EQ(titel(*auszug), std::vector<std::string>{"Erster"});
        EXPECT_EQ(auszug->fehler.size(), 1u);
        EXPECT_TRUE(auszug->fehler.at(0).starts_with("Kalender B: ")) << auszug->fehler.at(0);
        // When the query itself is refused, the unread address is that of the calendar, not of a
        // single file.
        EXPECT_EQ(auszug->ungelesen, std::vector<std::string>{s.basis() + "/heim/b/"});
        std::vector<std::string> reports;
        for (const auto& a : s.anfragen())
            if (a.methode == "REPORT") reports.push_back(a.pfad);
        // A calendar that answers is asked twice. The refusal of the first REPORT ends the work on
        // `/heim/b/`, so no second one follows there.
        EXPECT_EQ(reports, (std::vector<std::string>{"/heim/a/", "/heim/a/", "/heim/b/"}));
    }
}

}  // namespace
}  // namespace kelvo::dav
