// Series expanded on this computer: occurrences, their RECURRENCE-IDs in the master's form, the
// overrides in their place, and hostile rules that stay bounded.
#include "standards/formats/serie.hpp"

#include <gtest/gtest.h>

#include "core/zeit/zeit.hpp"

namespace kelvo::formats {
namespace {

std::int64_t utc(std::string_view text) { return *core::kompakte_zeit_lesen(text); }

std::string ical(std::string_view zeilen) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + std::string(zeilen) + "END:VCALENDAR\r\n";
}
std::string vevent(std::string_view zeilen) {
    return "BEGIN:VEVENT\r\nUID:s\r\nDTSTAMP:20260101T000000Z\r\n" + std::string(zeilen) +
           "END:VEVENT\r\n";
}

std::string zeile(const Property& p) {
    std::string s = p.name;
    for (const auto& [n, werte] : p.params.value_or(std::vector<Parameter>{})) {
        s += ";" + n + "=";
        for (std::size_t i = 0; i < werte.size(); ++i) s += (i ? "," : "") + werte[i];
    }
    return s + ":" + p.value.value_or("");
}

struct Erwartet {
    std::string beginn;  // UTC
    std::string ende;
    std::string rid;  // the content line, empty for a single event
    std::size_t komponente = 0;
};

TEST(Serie, VorkommenUndIhreKennung) {
    const struct {
        std::string name;
        std::string ics;
        std::string von, bis;
        std::vector<Erwartet> erwartet;
    } faelle[] = {
        // Berlin time across the change to summer time: 09:00 local stays 09:00, an hour long;
        // an EXDATE list with two values, an override moved by a day in its own place.
        {"Berlin ueber die Zeitumstellung",
         ical(vevent("DTSTART;TZID=Europe/Berlin:20270322T090000\r\nDTEND;TZID=Europe/"
                     "Berlin:20270322T100000\r\n"
                     "RRULE:FREQ=WEEKLY;COUNT=6\r\nEXDATE;TZID=Europe/"
                     "Berlin:20270405T090000,20270412T090000\r\n") +
              vevent(
                  "RECURRENCE-ID;TZID=Europe/Berlin:20270329T090000\r\nDTSTART:20270330T070000Z\r\n"
                  "DTEND:20270330T080000Z\r\n")),
         "20270301T000000",
         "20270501T000000",
         {{"20270322T080000", "20270322T090000", "RECURRENCE-ID;TZID=Europe/Berlin:20270322T090000",
           0},
          {"20270419T070000", "20270419T080000", "RECURRENCE-ID;TZID=Europe/Berlin:20270419T090000",
           0},
          {"20270426T070000", "20270426T080000", "RECURRENCE-ID;TZID=Europe/Berlin:20270426T090000",
           0},
          {"20270330T070000", "20270330T080000", "RECURRENCE-ID;TZID=Europe/Berlin:20270329T090000",
           1}}},
        // UNTIL in UTC counts the occurrence that starts exactly then.
        {"UNTIL in UTC",
         ical(vevent("DTSTART;TZID=Europe/Berlin:20261102T090000\r\nDTEND;TZID=Europe/"
                     "Berlin:20261102T093000\r\n"
                     "RRULE:FREQ=WEEKLY;UNTIL=20261109T080000Z\r\n")),
         "20261101T000000",
         "20261201T000000",
         {{"20261102T080000", "20261102T083000", "RECURRENCE-ID;TZID=Europe/Berlin:20261102T090000",
           0},
          {"20261109T080000", "20261109T083000", "RECURRENCE-ID;TZID=Europe/Berlin:20261109T090000",
           0}}},
        {"ganztaegig jaehrlich",
         ical(vevent(
             "DTSTART;VALUE=DATE:20201215\r\nDTEND;VALUE=DATE:20201216\r\nRRULE:FREQ=YEARLY\r\n")),
         "20261201T000000",
         "20270201T000000",
         {{"20261215T000000", "20261216T000000", "RECURRENCE-ID;VALUE=DATE:20261215", 0}}},
        {"UTC mit RDATE als Zeitraum",
         ical(vevent("DTSTART:20261201T150000Z\r\nDURATION:PT1H\r\nRRULE:FREQ=DAILY;COUNT=2\r\n"
                     "RDATE;VALUE=PERIOD:20261205T100000Z/PT2H\r\n")),
         "20261201T000000",
         "20261210T000000",
         {{"20261201T150000", "20261201T160000", "RECURRENCE-ID:20261201T150000Z", 0},
          {"20261202T150000", "20261202T160000", "RECURRENCE-ID:20261202T150000Z", 0},
          {"20261205T100000", "20261205T120000", "RECURRENCE-ID:20261205T100000Z", 0}}},
        // The first occurrence of a series begun before the window still counts when it ends
        // inside it; one that ended before does not.
        {"Vorkommen ueber den Fensteranfang",
         ical(vevent(
             "DTSTART:20261130T230000Z\r\nDTEND:20261201T010000Z\r\nRRULE:FREQ=DAILY;COUNT=2\r\n")),
         "20261201T000000",
         "20261201T120000",
         {{"20261130T230000", "20261201T010000", "RECURRENCE-ID:20261130T230000Z", 0}}},
        // A master without a rule whose overrides exist is an occurrence of that series too.
        {"Master ohne Regel mit Vorkommen",
         ical(vevent("DTSTART:20261201T090000Z\r\nDTEND:20261201T100000Z\r\n") +
              vevent("RECURRENCE-ID:20261208T090000Z\r\nDTSTART:20261208T090000Z\r\nDTEND:"
                     "20261208T100000Z\r\n")),
         "20261201T000000",
         "20261231T000000",
         {{"20261201T090000", "20261201T100000", "RECURRENCE-ID:20261201T090000Z", 0},
          {"20261208T090000", "20261208T100000", "RECURRENCE-ID:20261208T090000Z", 1}}},
        // A private rule part, which RFC 5545 allows, does not make the rule unreadable.
        {"eigener Regelteil",
         ical(vevent("DTSTART:20261201T090000Z\r\nDTEND:20261201T100000Z\r\nRRULE:FREQ=DAILY;X-"
                     "EXAMPLE=1;COUNT=2\r\n")),
         "20261201T000000",
         "20261210T000000",
         {{"20261201T090000", "20261201T100000", "RECURRENCE-ID:20261201T090000Z", 0},
          {"20261202T090000", "20261202T100000", "RECURRENCE-ID:20261202T090000Z", 0}}},
        // Exchange's Windows zone names stand for their IANA zone, here across the change to
        // summer time; the RECURRENCE-ID keeps the name as written.
        {"Windows-Zonenname",
         ical(vevent("DTSTART;TZID=W. Europe Standard Time:20270322T090000\r\n"
                     "DTEND;TZID=W. Europe Standard "
                     "Time:20270322T100000\r\nRRULE:FREQ=WEEKLY;COUNT=2\r\n")),
         "20270301T000000",
         "20270501T000000",
         {{"20270322T080000", "20270322T090000",
           "RECURRENCE-ID;TZID=W. Europe Standard Time:20270322T090000", 0},
          {"20270329T070000", "20270329T080000",
           "RECURRENCE-ID;TZID=W. Europe Standard Time:20270329T090000", 0}}},
        // A name no database knows is read from the resource's own VTIMEZONE, summer time
        // included.
        {"eigene VTIMEZONE",
         ical("BEGIN:VTIMEZONE\r\nTZID:Testzeit\r\nBEGIN:STANDARD\r\nDTSTART:19701025T030000\r\n"
              "TZOFFSETFROM:+0630\r\nTZOFFSETTO:+0530\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-"
              "1SU\r\nEND:STANDARD\r\n"
              "BEGIN:DAYLIGHT\r\nDTSTART:19700329T020000\r\nTZOFFSETFROM:+0530\r\nTZOFFSETTO:+"
              "0630\r\n"
              "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n" +
              vevent(
                  "DTSTART;TZID=Testzeit:20270322T090000\r\nDTEND;TZID=Testzeit:20270322T093000\r\n"
                  "RRULE:FREQ=WEEKLY;COUNT=2\r\n")),
         "20270301T000000",
         "20270501T000000",
         {{"20270322T033000", "20270322T040000", "RECURRENCE-ID;TZID=Testzeit:20270322T090000", 0},
          {"20270329T023000", "20270329T030000", "RECURRENCE-ID;TZID=Testzeit:20270329T090000",
           0}}},
        // RANGE=THISANDFUTURE (RFC 5545 3.8.4.4) moves its occurrence and every later one by its
        // shift, with its length and properties, until the next such override; a single
        // override in between changes only its own. Worked out by hand: the oracle ignores RANGE.
        {"THISANDFUTURE",
         ical(vevent("DTSTART:20261207T090000Z\r\nDTEND:20261207T100000Z\r\nRRULE:FREQ=WEEKLY;"
                     "COUNT=7\r\n") +
              vevent("RECURRENCE-ID;RANGE=THISANDFUTURE:20261221T090000Z\r\nDTSTART:"
                     "20261221T110000Z\r\n"
                     "DTEND:20261221T113000Z\r\n") +
              vevent("RECURRENCE-ID:20270104T090000Z\r\nDTSTART:20270105T090000Z\r\nDTEND:"
                     "20270105T100000Z\r\n") +
              vevent("RECURRENCE-ID;RANGE=thisandfuture:20270111T090000Z\r\nDTSTART:"
                     "20270111T080000Z\r\n"
                     "DTEND:20270111T083000Z\r\n")),
         "20261201T000000",
         "20270201T000000",
         {{"20261207T090000", "20261207T100000", "RECURRENCE-ID:20261207T090000Z", 0},
          {"20261214T090000", "20261214T100000", "RECURRENCE-ID:20261214T090000Z", 0},
          {"20261228T110000", "20261228T113000", "RECURRENCE-ID:20261228T090000Z", 1},
          {"20270118T080000", "20270118T083000", "RECURRENCE-ID:20270118T090000Z", 3},
          {"20261221T110000", "20261221T113000",
           "RECURRENCE-ID;RANGE=THISANDFUTURE:20261221T090000Z", 1},
          {"20270105T090000", "20270105T100000", "RECURRENCE-ID:20270104T090000Z", 2},
          {"20270111T080000", "20270111T083000",
           "RECURRENCE-ID;RANGE=thisandfuture:20270111T090000Z", 3}}},
        // Every other day at 12:00 with RDATEs; from the 5th three hours earlier, the 9th alone
        // moved, from the 13th a day, 2 h and 22 min later with a new title and length. Each
        // occurrence, an RDATE's too, takes the shift and properties of the nearest such override
        // at or before it; the single one replaces only its own. Worked out by hand.
        {"zwei THISANDFUTURE mit RDATE",
         ical(
             vevent("DTSTART:20270101T120000Z\r\nDTEND:20270101T130000Z\r\n"
                    "RRULE:FREQ=DAILY;INTERVAL=2;COUNT=10\r\nRDATE:20270110T120000Z,"
                    "20270116T120000Z\r\n") +
             vevent("RECURRENCE-ID;RANGE=THISANDFUTURE:20270105T120000Z\r\nSUMMARY:Frueher\r\n"
                    "DTSTART:20270105T090000Z\r\nDTEND:20270105T100000Z\r\n") +
             vevent(
                 "RECURRENCE-ID:20270109T120000Z\r\nSUMMARY:Einzeln\r\nDTSTART:20270109T150000Z\r\n"
                 "DTEND:20270109T160000Z\r\n") +
             vevent("RECURRENCE-ID;RANGE=THISANDFUTURE:20270113T120000Z\r\nSUMMARY:Spaeter\r\n"
                    "DTSTART:20270114T142200Z\r\nDTEND:20270114T160000Z\r\n")),
         "20261201T000000",
         "20270201T000000",
         {{"20270101T120000", "20270101T130000", "RECURRENCE-ID:20270101T120000Z", 0},
          {"20270103T120000", "20270103T130000", "RECURRENCE-ID:20270103T120000Z", 0},
          {"20270107T090000", "20270107T100000", "RECURRENCE-ID:20270107T120000Z", 1},
          {"20270110T090000", "20270110T100000", "RECURRENCE-ID:20270110T120000Z", 1},
          {"20270111T090000", "20270111T100000", "RECURRENCE-ID:20270111T120000Z", 1},
          {"20270116T142200", "20270116T160000", "RECURRENCE-ID:20270115T120000Z", 3},
          {"20270117T142200", "20270117T160000", "RECURRENCE-ID:20270116T120000Z", 3},
          {"20270118T142200", "20270118T160000", "RECURRENCE-ID:20270117T120000Z", 3},
          {"20270120T142200", "20270120T160000", "RECURRENCE-ID:20270119T120000Z", 3},
          {"20270105T090000", "20270105T100000",
           "RECURRENCE-ID;RANGE=THISANDFUTURE:20270105T120000Z", 1},
          {"20270109T150000", "20270109T160000", "RECURRENCE-ID:20270109T120000Z", 2},
          {"20270114T142200", "20270114T160000",
           "RECURRENCE-ID;RANGE=THISANDFUTURE:20270113T120000Z", 3}}},
        {"einzelner Termin",
         ical(vevent("DTSTART:20261201T090000Z\r\nDTEND:20261201T100000Z\r\n")),
         "20261201T000000",
         "20261202T000000",
         {{"20261201T090000", "20261201T100000", "", 0}}},
        // A COUNT of 0 or less beside an UNTIL, as a wiki's calendar writes it once later events
        // are deleted: the series runs to its UNTIL, whichever part comes first.
        {"COUNT=-1 neben UNTIL",
         ical(vevent("DTSTART;TZID=Europe/Berlin:20261201T090000\r\nDTEND;TZID=Europe/"
                     "Berlin:20261201T100000\r\n"
                     "RRULE:FREQ=WEEKLY;COUNT=-1;UNTIL=20261215T080000Z\r\n")),
         "20261201T000000",
         "20270201T000000",
         {{"20261201T080000", "20261201T090000", "RECURRENCE-ID;TZID=Europe/Berlin:20261201T090000",
           0},
          {"20261208T080000", "20261208T090000", "RECURRENCE-ID;TZID=Europe/Berlin:20261208T090000",
           0},
          {"20261215T080000", "20261215T090000", "RECURRENCE-ID;TZID=Europe/Berlin:20261215T090000",
           0}}},
        {"COUNT=0 nach UNTIL",
         ical(vevent("DTSTART:20261208T090000Z\r\nDTEND:20261208T093000Z\r\n"
                     "RRULE:FREQ=DAILY;UNTIL=20261210T235959Z;COUNT=0\r\n")),
         "20261201T000000",
         "20270201T000000",
         {{"20261208T090000", "20261208T093000", "RECURRENCE-ID:20261208T090000Z", 0},
          {"20261209T090000", "20261209T093000", "RECURRENCE-ID:20261209T090000Z", 0},
          {"20261210T090000", "20261210T093000", "RECURRENCE-ID:20261210T090000Z", 0}}},
        // A single event at 02:30 on the day Berlin springs forward is 03:30 summer time (RFC 5545
        // 3.3.5), as every other calendar shows it; it ends at 04:00 summer time.
        {"einzelner Termin in der Zeitumstellungsluecke",
         ical(vevent("DTSTART;TZID=Europe/Berlin:20270328T023000\r\nDTEND;TZID=Europe/"
                     "Berlin:20270328T040000\r\n")),
         "20270327T000000",
         "20270329T000000",
         {{"20270328T013000", "20270328T020000", "", 0}}},
        // The gap of the change forward: 02:30 does not exist and is taken with the offset
        // before it, as 03:30 summer time, and keeps its half hour; its RECURRENCE-ID names that
        // instant by a time that exists.
        {"Beginn in der Zeitumstellungsluecke",
         ical(vevent("DTSTART;TZID=Europe/Berlin:20270327T023000\r\nDTEND;TZID=Europe/"
                     "Berlin:20270327T030000\r\n"
                     "RRULE:FREQ=DAILY;COUNT=2\r\n")),
         "20270327T000000",
         "20270329T000000",
         {{"20270327T013000", "20270327T020000", "RECURRENCE-ID;TZID=Europe/Berlin:20270327T023000",
           0},
          {"20270328T013000", "20270328T020000", "RECURRENCE-ID;TZID=Europe/Berlin:20270328T033000",
           0}}},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        const auto baum = ical_kalender_lesen(f.ics);
        ASSERT_TRUE(baum) << baum.error().text();
        const auto v = vorkommen_aufloesen(*baum, utc(f.von), utc(f.bis));
        ASSERT_TRUE(v) << v.error().text();
        ASSERT_EQ(v->size(), f.erwartet.size());
        for (std::size_t i = 0; i < v->size(); ++i) {
            const auto& e = f.erwartet[i];
            EXPECT_EQ((*v)[i].beginn_ms, utc(e.beginn)) << i;
            EXPECT_EQ((*v)[i].ende_ms, utc(e.ende)) << i;
            EXPECT_EQ((*v)[i].rid ? zeile(*(*v)[i].rid) : "", e.rid) << i;
            EXPECT_EQ((*v)[i].komponente, e.komponente) << i;
        }
    }
}

// One computed occurrence found by its RECURRENCE-ID, moved as the listing shows it; none for an
// instant the series does not have or whose occurrence is a component of its own.
TEST(Serie, VorkommenFinden) {
    const auto baum = ical_kalender_lesen(ical(
        vevent("DTSTART;TZID=Europe/Berlin:20270101T120000\r\nDTEND;TZID=Europe/"
               "Berlin:20270101T130000\r\n"
               "RRULE:FREQ=DAILY;INTERVAL=2;COUNT=10\r\nRDATE;TZID=Europe/"
               "Berlin:20270110T120000\r\n") +
        vevent("RECURRENCE-ID;RANGE=THISANDFUTURE;TZID=Europe/Berlin:20270105T120000\r\n"
               "DTSTART;TZID=Europe/Berlin:20270105T090000\r\nDTEND;TZID=Europe/"
               "Berlin:20270105T100000\r\n") +
        vevent("RECURRENCE-ID;TZID=Europe/Berlin:20270109T120000\r\nDTSTART:20270109T150000Z\r\n"
               "DTEND:20270109T160000Z\r\n")));
    ASSERT_TRUE(baum);
    const struct {
        std::string name;
        Property rid;
        std::optional<Erwartet> erwartet;
    } faelle[] = {
        {"vor dem Bereich",
         {"RECURRENCE-ID", std::vector<Parameter>{{"TZID", {"Europe/Berlin"}}}, "20270103T120000"},
         Erwartet{"20270103T110000", "20270103T120000",
                  "RECURRENCE-ID;TZID=Europe/Berlin:20270103T120000", 0}},
        {"im Bereich, in UTC genannt",
         {"RECURRENCE-ID", std::nullopt, "20270111T110000Z"},
         Erwartet{"20270111T080000", "20270111T090000",
                  "RECURRENCE-ID;TZID=Europe/Berlin:20270111T120000", 1}},
        {"RDATE im Bereich",
         {"RECURRENCE-ID", std::vector<Parameter>{{"TZID", {"Europe/Berlin"}}}, "20270110T120000"},
         Erwartet{"20270110T080000", "20270110T090000",
                  "RECURRENCE-ID;TZID=Europe/Berlin:20270110T120000", 1}},
        {"eigene Ausnahme",
         {"RECURRENCE-ID", std::vector<Parameter>{{"TZID", {"Europe/Berlin"}}}, "20270109T120000"},
         std::nullopt},
        {"kein Vorkommen",
         {"RECURRENCE-ID", std::vector<Parameter>{{"TZID", {"Europe/Berlin"}}}, "20270102T120000"},
         std::nullopt},
        {"unlesbar", {"RECURRENCE-ID", std::nullopt, "morgen"}, std::nullopt},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        const auto v = vorkommen_finden(*baum, f.rid);
        ASSERT_TRUE(v) << v.error().text();
        ASSERT_EQ(v->has_value(), f.erwartet.has_value());
        if (!f.erwartet) continue;
        EXPECT_EQ((*v)->beginn_ms, utc(f.erwartet->beginn));
        EXPECT_EQ((*v)->ende_ms, utc(f.erwartet->ende));
        EXPECT_EQ((*v)->rid ? zeile(*(*v)->rid) : "", f.erwartet->rid);
        EXPECT_EQ((*v)->komponente, f.erwartet->komponente);
    }
}

// Rules meant to exhaust the machine end within the caps; a rule libical refuses fails the
// resource, and an override that names no occurrence is still shown on its own.
TEST(Serie, FeindlicheRegeln) {
    const auto von = utc("20261201T000000");
    const auto bis = utc("20270201T000000");
    const struct {
        std::string name;
        std::string zeilen;
        std::optional<std::size_t> anzahl;  // none: refused
    } faelle[] = {
        {"sekuendlich ohne Ende", "DTSTART:20261201T000000Z\r\nRRULE:FREQ=SECONDLY\r\n",
         kVorkommenJeSerie},
        // Ten million minutes from 2020: the steps run out long before the window.
        {"riesiges COUNT", "DTSTART:20200101T000000Z\r\nRRULE:FREQ=MINUTELY;COUNT=10000000\r\n", 0},
        {"riesiges COUNT taeglich",
         "DTSTART:19000101T090000Z\r\nRRULE:FREQ=DAILY;COUNT=10000000\r\n", 62},
        {"BYSETPOS ausserhalb",
         "DTSTART:20261201T090000Z\r\nRRULE:FREQ=MONTHLY;BYDAY=MO;BYSETPOS=400\r\n", std::nullopt},
        {"unmoeglicher Tag",
         "DTSTART:20261201T090000Z\r\nRRULE:FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=30\r\n", std::nullopt},
        {"kein FREQ", "DTSTART:20261201T090000Z\r\nRRULE:COUNT=3\r\n", std::nullopt},
        // Without an UNTIL a COUNT of 0 or less says nothing a series could run by.
        {"COUNT=-1 ohne UNTIL", "DTSTART:20261201T090000Z\r\nRRULE:FREQ=DAILY;COUNT=-1\r\n",
         std::nullopt},
        {"COUNT=0 ohne UNTIL", "DTSTART:20261201T090000Z\r\nRRULE:FREQ=DAILY;COUNT=0\r\n",
         std::nullopt},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        const auto baum = ical_kalender_lesen(ical(vevent(f.zeilen)));
        ASSERT_TRUE(baum);
        const auto v = vorkommen_aufloesen(*baum, von, bis);
        if (!f.anzahl) {
            EXPECT_EQ(v, std::unexpected(core::BackendError::protocol(
                             "Die Wiederholungsregel einer Reihe ist nicht lesbar.")));
            continue;
        }
        ASSERT_TRUE(v) << v.error().text();
        EXPECT_EQ(v->size(), *f.anzahl);
    }

    // Many hostile series in one resource: the resource's own bound.
    std::string viele;
    for (int i = 0; i < 10; ++i)
        viele += "BEGIN:VEVENT\r\nUID:s" + std::to_string(i) +
                 "\r\nDTSTART:20261201T000000Z\r\nRRULE:FREQ=SECONDLY\r\nEND:VEVENT\r\n";
    const auto baum = ical_kalender_lesen(ical(viele));
    ASSERT_TRUE(baum);
    const auto alle = vorkommen_aufloesen(*baum, von, bis);
    ASSERT_TRUE(alle);
    EXPECT_EQ(alle->size(), kVorkommenJeRessource);

    const auto waise = ical_kalender_lesen(ical(
        vevent(
            "DTSTART:20261207T090000Z\r\nDTEND:20261207T100000Z\r\nRRULE:FREQ=WEEKLY;COUNT=2\r\n") +
        vevent("RECURRENCE-ID:20261208T090000Z\r\nDTSTART:20261209T090000Z\r\nDTEND:"
               "20261209T100000Z\r\n")));
    ASSERT_TRUE(waise);
    const auto v = vorkommen_aufloesen(*waise, von, bis);
    ASSERT_TRUE(v);
    ASSERT_EQ(v->size(), 3u);
    EXPECT_EQ((*v)[2].beginn_ms, utc("20261209T090000"));
    EXPECT_EQ((*v)[2].komponente, 1u);

    // A zone of the resource's own whose rule is not yearly is not handed to libical, which
    // would walk it second by second up to 2037: its events are refused.
    const auto feindzone = ical_kalender_lesen(
        ical("BEGIN:VTIMEZONE\r\nTZID:Feind\r\nBEGIN:STANDARD\r\nDTSTART:"
             "19700101T000000\r\nTZOFFSETFROM:+0100\r\n"
             "TZOFFSETTO:+0000\r\nRRULE:FREQ=SECONDLY\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n" +
             vevent("DTSTART;TZID=Feind:20261207T090000\r\nDTEND;TZID=Feind:20261207T100000\r\n")));
    ASSERT_TRUE(feindzone);
    EXPECT_EQ(
        vorkommen_aufloesen(*feindzone, von, bis),
        std::unexpected(core::BackendError::unsupported("Unbekannte Kalenderzeitzone: Feind")));
}

}  // namespace
}  // namespace kelvo::formats
