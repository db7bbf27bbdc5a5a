/*
 * Checks reading, writing and the JSON entry against exact texts, error messages and millisecond
 * values. Most series tests share one stored calendar, which crlf brings into wire form, and look
 * at the result as text or read it back with the reader. Tests whose result may depend on the
 * computer's zone set TZ for their own duration through MitTz. Because that changes the
 * environment of the whole process, these tests must not run in parallel threads.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <sstream>

#include "standards/formats/ical_lesen.hpp"
#include "standards/formats/ical_schreiben.hpp"
#include "standards/formats/werte.hpp"

namespace kelvo::formats {
namespace {

using core::BackendError;

// The raw string literals have bare line feeds, while the expected calendar text uses CRLF. Input
// that already has CRLF would get a second carriage return.
std::string crlf(std::string_view text) {
    std::string aus;
    for (const char c : text) {
        if (c == '\n') aus += '\r';
        aus += c;
    }
    return aus;
}

// Splits into physical lines without unfolding, so a continuation line keeps its leading space and
// the length checks see what is really written. A rest without CRLF fails the test and ends the
// loop.
std::vector<std::string> zeilen(std::string_view text) {
    std::vector<std::string> aus;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto ende = text.find("\r\n", pos);
        EXPECT_NE(ende, std::string_view::npos) << "Zeile ohne CRLF";
        if (ende == std::string_view::npos) break;
        aus.emplace_back(text.substr(pos, ende - pos));
        pos = ende + 2;
    }
    return aus;
}

// Times are milliseconds since 1970 in UTC. Fields not set here keep their defaults, which the
// tests use for "no location", "no body" and "no rule".
core::CalendarEvent termin(std::string titel, std::int64_t beginn, std::int64_t ende) {
    core::CalendarEvent t;
    t.title = std::move(titel);
    t.starts_at = beginn;
    t.ends_at = ende;
    return t;
}

// Sets the computer's zone for one scope. The destructor removes TZ and does not bring back a
// former value.
class MitTz {
  public:
    // The 1 replaces an existing value, which lets a second object in the same scope switch the
    // zone again.
    explicit MitTz(const char* tz) { ::setenv("TZ", tz, 1); }
    ~MitTz() { ::unsetenv("TZ"); }
};

// A weekly series on Mondays at 09:00 in Berlin with one override, moved on 11 January from 09:00
// to 10:00. It holds the awkward cases on purpose: a doubled SUMMARY, a comma inside a quoted CN,
// attendees without a usable address, a DURATION instead of DTEND and an alarm. The VTIMEZONE
// stands before the events, so a change of order on writing shows.
constexpr std::string_view kSerie = R"(BEGIN:VCALENDAR
VERSION:2.0
PRODID:-//Test//DE
BEGIN:VTIMEZONE
TZID:Europe/Berlin
BEGIN:STANDARD
DTSTART:19701025T030000
TZOFFSETFROM:+0200
TZOFFSETTO:+0100
END:STANDARD
BEGIN:DAYLIGHT
DTSTART:19700329T020000
TZOFFSETFROM:+0100
TZOFFSETTO:+0200
END:DAYLIGHT
END:VTIMEZONE
BEGIN:VEVENT
UID:serie-1
SUMMARY;LANGUAGE=de:Jour fixe\, wöchentlich
SUMMARY:zweite
DTSTART;TZID=Europe/Berlin:20270104T090000
DURATION:PT1H
RRULE:FREQ=WEEKLY;BYDAY=MO
ORGANIZER;CN="Vireva, Hans":mailto:hans@example.org
ATTENDEE;CN=Anna:mailto:anna@example.org
ATTENDEE:anna-ohne-mailto@example.org
ATTENDEE:MAILTO:
SEQUENCE:7
BEGIN:VALARM
ACTION:DISPLAY
TRIGGER:-PT15M
END:VALARM
END:VEVENT
BEGIN:VEVENT
UID:serie-1
RECURRENCE-ID;TZID=Europe/Berlin:20270111T090000
SUMMARY:Verschoben
DTSTART;TZID=Europe/Berlin:20270111T100000
DTEND;TZID=Europe/Berlin:20270111T110000
END:VEVENT
END:VCALENDAR
)";

TEST(IcalLesen, SerieMitVorkommen) {
    MitTz tz("UTC");
    const auto k = ical_kalender_lesen(crlf(kSerie));
    ASSERT_TRUE(k) << k.error().message;
    ASSERT_EQ(k->events.size(), 2u);
    ASSERT_EQ(k->timezones.size(), 1u);
    // Transitions keep the order of the text, where DAYLIGHT comes second.
    EXPECT_EQ(k->timezones[0].transitions[1].art, "DAYLIGHT");
    EXPECT_EQ(k->events[0].alarms.size(), 1u);

    const auto t = termin_aus_ical(k->events[0].properties, "konto", "https://h/cal/", "id1");
    ASSERT_TRUE(t) << t.error().message;
    // The first of the two SUMMARY lines wins, and its "\," is read as a plain comma.
    EXPECT_EQ(t->title, "Jour fixe, wöchentlich");
    // 4 January 2027, 08:00 UTC: 09:00 in Berlin, which is one hour ahead in winter. With TZ set
    // to UTC the hour can only come from the TZID.
    EXPECT_EQ(t->starts_at, 1'799'049'600'000);
    // The event has no DTEND; PT1H adds 3'600'000 ms to the start.
    EXPECT_EQ(t->ends_at, 1'799'053'200'000);
    EXPECT_FALSE(t->all_day);
    EXPECT_EQ(t->recurrence, "FREQ=WEEKLY;BYDAY=MO");
    EXPECT_EQ(t->organizer, (core::Address{"Vireva, Hans", "hans@example.org"}));
    // Three ATTENDEE lines give two entries. The one without "mailto:" is dropped, while a bare
    // "MAILTO:" stays as an empty address without a name.
    EXPECT_EQ(t->attendees,
              (std::vector<core::Address>{{"Anna", "anna@example.org"}, {std::nullopt, ""}}));
    // The master has no RECURRENCE-ID, so nothing is put into the extensions.
    EXPECT_TRUE(t->extensions.empty());
    EXPECT_EQ(t->id, "id1");
    EXPECT_EQ(t->collection, "https://h/cal/");

    const auto v = termin_aus_ical(k->events[1].properties, "konto", "", "id2");
    ASSERT_TRUE(v);
    // The RECURRENCE-ID is kept whole, with its parameters and its local time. A UTC instant alone
    // would lose the zone that an EXDATE needs later.
    EXPECT_EQ(
        v->extensions.at("dav.rid"),
        R"({"name":"RECURRENCE-ID","params":[["TZID",["Europe/Berlin"]]],"value":"20270111T090000"})");
}

TEST(IcalLesen, FehlerDesLesers) {
    // The messages are compared word for word, and their line numbers count from 1. Any text after
    // END:VCALENDAR, even a stray word, is reported as a second calendar.
    const struct {
        std::string text;
        std::string soll;
    } faelle[] = {
        {"", "Leerer Kalender."},
        {"\r\n\r\n", "Leerer Kalender."},
        {"BEGIN:VCARD\r\nEND:VCARD\r\n", "iCalendar: missing header"},
        {"BEGIN:VCALENDAR\r\nVERSION:2.0\r\n", "iCalendar: incomplete object"},
        {"BEGIN:VCALENDAR\r\nBEGIN:VFOO\r\nEND:VFOO\r\nEND:VCALENDAR\r\n",
         "iCalendar: invalid component"},
        {"BEGIN:VCALENDAR\r\n:ohne Namen\r\nEND:VCALENDAR\r\n",
         "iCalendar: property error: Line 2: Missing property name."},
        {"BEGIN:VCALENDAR\r\nX;CN=\"offen:wert\r\nEND:VCALENDAR\r\n",
         "iCalendar: property error: Line 2: Missing a closing quote."},
        {"BEGIN:VCALENDAR\r\nX;=a:b\r\nEND:VCALENDAR\r\n",
         "iCalendar: property error: Line 2: Missing a parameter key."},
        {"BEGIN:VCALENDAR\r\nX;A:b\r\nEND:VCALENDAR\r\n",
         "iCalendar: property error: Line 2: Missing a \"=\" delimiter."},
        {"BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\nBEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n",
         "Mehrere Kalender in einer DAV-Ressource."},
        {"BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\nMüll\r\n",
         "Mehrere Kalender in einer DAV-Ressource."},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(ical_kalender_lesen(f.text), std::unexpected(BackendError::protocol(f.soll)))
            << f.text;
}

TEST(IcalLesen, Dauer) {
    // Builds an event from a fixed start and the duration alone, so a result or an error comes
    // from the duration.
    const auto mit_dauer = [](std::string dauer) {
        return termin_aus_ical(
            {{"DTSTART", std::nullopt, "20240501T080000Z"}, {"DURATION", std::nullopt, dauer}}, "",
            "", "");
    };
    // The reader is lenient here: units may come in any order, "P" and "PT" mean zero, and an M
    // without a T before it still counts as minutes, so P1M is 60'000 ms.
    const struct {
        const char* dauer;
        std::int64_t ms;
    } gut[] = {{"PT1H30M", 5'400'000},
               {"P1W", 604'800'000},
               {"P1DT12H", 129'600'000},
               {"P1M", 60'000},
               {"P", 0},
               {"PT", 0},
               {"PT30M1H", 5'400'000}};
    // 1'714'550'400'000 is the start, 1 May 2024 at 08:00 UTC, so the difference is the bare
    // duration.
    for (const auto& f : gut)
        EXPECT_EQ(mit_dauer(f.dauer)->ends_at - 1'714'550'400'000, f.ms) << f.dauer;
    // In turn: no unit, no P, a sign, a lower-case unit, a fraction, no number, and a number too
    // large for 64 bits.
    for (const char* falsch :
         {"PT1", "T1H", "-PT1H", "PT1h", "PT1.5H", "PTH", "P99999999999999999999D"})
        EXPECT_EQ(mit_dauer(falsch),
                  std::unexpected(BackendError::protocol("Ungültige Termindauer.")))
            << falsch;
    // The duration itself still fits: 106751991167 days are 9'223'372'036'828'800'000 ms, about 26
    // million below the signed 64-bit limit. Adding the start goes past it, so this case tests the
    // sum and not the number.
    EXPECT_EQ(mit_dauer("P106751991167D"),
              std::unexpected(BackendError::protocol("Termindauer zu groß.")));
    // DTEND decides; an all-day start without end lasts one day.
    const auto beide = termin_aus_ical({{"DTSTART", std::nullopt, "20240501T080000Z"},
                                        {"DURATION", std::nullopt, "kaputt"},
                                        {"DTEND", std::nullopt, "20240501T090000Z"}},
                                       "", "", "");
    // The broken DURATION raises no error, because it is not needed once there is a DTEND.
    EXPECT_EQ(beide->ends_at, 1'714'554'000'000);
    const auto ganz = termin_aus_ical({{"DTSTART", std::nullopt, "20240501"}}, "", "", "");
    EXPECT_TRUE(ganz->all_day);
    EXPECT_EQ(ganz->ends_at - ganz->starts_at, 86'400'000);
    // Property names are matched exactly, so a lower-case "dtstart" is not taken as the start.
    EXPECT_EQ(termin_aus_ical({{"dtstart", std::nullopt, "20240501"}}, "", "", ""),
              std::unexpected(BackendError::protocol("Termin ohne Beginn.")));
}

TEST(IcalLesen, ZeitwertGleich) {
    const Property utc{"RECURRENCE-ID", std::nullopt, "20270111T080000Z"};
    const Property berlin{"RECURRENCE-ID", std::vector<Parameter>{{"TZID", {"Europe/Berlin"}}},
                          "20270111T090000"};
    // The same instant in two spellings: 09:00 in Berlin in January is 08:00 UTC.
    EXPECT_TRUE(ical_zeitwert_gleich(utc, berlin));
    // A date and a midnight differ in the all-day flag, so they do not match even where the
    // instant is the same.
    EXPECT_FALSE(ical_zeitwert_gleich(Property{"X", std::nullopt, "20270111"},
                                      Property{"X", std::nullopt, "20270111T000000Z"}));
    // Equal text is not enough; both values must be readable. Otherwise a damaged RECURRENCE-ID
    // could select an override.
    EXPECT_FALSE(ical_zeitwert_gleich(Property{"X", std::nullopt, "kaputt"},
                                      Property{"X", std::nullopt, "kaputt"}));
}

// The twelve lines of a new timed event, UID and DTSTAMP aside.
TEST(IcalSchreiben, NeuerTermin) {
    // A single event without a rule, so the times are written in UTC whatever the computer's zone
    // is, and there is no VTIMEZONE among the lines.
    const auto text = termin_als_ical(termin("Planung, Q3", 1'714'550'400'000, 1'714'554'000'000),
                                      std::nullopt, std::nullopt, false);
    ASSERT_TRUE(text) << text.error().message;
    const auto z = zeilen(*text);
    ASSERT_EQ(z.size(), 12u) << *text;
    EXPECT_EQ(z[0], "BEGIN:VCALENDAR");
    EXPECT_EQ(z[1], "VERSION:2.0");
    EXPECT_EQ(z[2], "PRODID:-//Fenra//Kelvo//DE");
    EXPECT_EQ(z[3], "BEGIN:VEVENT");
    EXPECT_TRUE(z[4].starts_with("UID:")) << z[4];
    // "UID:" and the 36 characters of a UUID with hyphens. The value is random, so only its length
    // is checked.
    EXPECT_EQ(z[4].size(), 4u + 36u);
    EXPECT_EQ(z[5], "SUMMARY:Planung\\, Q3");
    EXPECT_EQ(z[6], "DTSTART:20240501T080000Z");
    EXPECT_EQ(z[7], "DTEND:20240501T090000Z");
    EXPECT_EQ(z[8], "SEQUENCE:1");
    EXPECT_TRUE(z[9].starts_with("DTSTAMP:")) << z[9];
    // "DTSTAMP:" and 16 characters in the form 20240501T080000Z; the moment itself is the current
    // time.
    EXPECT_EQ(z[9].size(), 8u + 16u);
    EXPECT_EQ(z[10], "END:VEVENT");
    EXPECT_EQ(z[11], "END:VCALENDAR");
}

TEST(IcalSchreiben, FaltenNach75Oktetten) {
    const auto lang =
        termin_als_ical(termin(std::string(100, 'x'), 0, 0), std::nullopt, std::nullopt, false);
    // "SUMMARY:" and 60 letters fill 68 octets. Each umlaut takes two, so three of them reach 74
    // and a fourth would reach 76; the break has to come one octet early.
    const auto umlaute = termin_als_ical(termin(std::string(60, 'a') + "äöüäöüäöüäöü", 0, 0),
                                         std::nullopt, std::nullopt, false);
    for (const auto& text : {*lang, *umlaute}) {
        for (const auto& z : zeilen(text)) EXPECT_LE(z.size(), 75u) << z;
        EXPECT_NE(text.find("\r\n "), std::string::npos);
    }
    // "SUMMARY:" is 8 octets, so 67 letters fill the first line to 75. The other 33 follow after
    // the space that marks a continuation.
    EXPECT_NE(
        lang->find("SUMMARY:" + std::string(67, 'x') + "\r\n " + std::string(33, 'x') + "\r\n"),
        std::string::npos);
    // Never inside a character: every physical line is valid UTF-8 on its own.
    for (const auto& z : zeilen(*umlaute)) EXPECT_EQ(z.find("\xc3\r"), std::string::npos);
    // The explicit length 3 keeps the NUL inside the title, as a plain literal would end before
    // it. The writer refuses it with the error for line breaks.
    EXPECT_EQ(
        termin_als_ical(termin(std::string("a\0b", 3), 0, 0), std::nullopt, std::nullopt, false),
        std::unexpected(
            BackendError::protocol("Unzulässiger Zeilenumbruch in einer DAV-Eigenschaft.")));
}

TEST(IcalSchreiben, ParameterInAnfuehrungszeichen) {
    // Calls the line writer directly, so that parameter values can be given in a form chosen by
    // the test.
    const auto schreiben = [](std::vector<std::string> werte) {
        std::string aus;
        auto ok = inhaltszeile_schreiben(
            aus, Property{"ATTENDEE", std::vector<Parameter>{{"CN", werte}}, "mailto:a@b"});
        return ok ? core::BackendResult<std::string>(aus) : std::unexpected(ok.error());
    };
    // Outer quotes are taken off and set again only where the value needs them: a comma does, a
    // space does not.
    EXPECT_EQ(schreiben({"\"Vireva, Hans\""}), "ATTENDEE;CN=\"Vireva, Hans\":mailto:a@b\r\n");
    EXPECT_EQ(schreiben({"\"Raum 2\""}), "ATTENDEE;CN=Raum 2:mailto:a@b\r\n");
    // Quoting is decided for each value alone; "a:b" gets quotes because of the colon, while "c"
    // stays bare.
    EXPECT_EQ(schreiben({"a:b", "c"}), "ATTENDEE;CN=\"a:b\",c:mailto:a@b\r\n");
    // A quote inside would open parameters of its own.
    EXPECT_EQ(schreiben({"x\";ROLE=CHAIR;Y=\"z"}),
              std::unexpected(BackendError::protocol(
                  "Unzulässiges Anführungszeichen in einer DAV-Eigenschaft.")));
}

// A stored event keeps what the program does not own; the series keeps its zone.
TEST(IcalSchreiben, GespeicherteSerieBehaeltIhreZone) {
    MitTz tz("UTC");
    const auto gespeichert = crlf(kSerie);
    // The same times as stored, with a new title, so the zone and the times in the output can be
    // compared directly.
    auto t = termin("Neuer Titel", 1'799'049'600'000, 1'799'053'200'000);
    t.recurrence = "FREQ=WEEKLY;BYDAY=MO";
    const auto text = termin_als_ical(t, gespeichert, std::nullopt, false);
    ASSERT_TRUE(text) << text.error().message;
    // Only the first SUMMARY is replaced, and its LANGUAGE parameter stays; the second is left as
    // it was.
    EXPECT_NE(text->find("SUMMARY;LANGUAGE=de:Neuer Titel\r\nSUMMARY:zweite\r\n"),
              std::string::npos)
        << *text;
    // The computer's zone is UTC here, so the Berlin times prove that the zone came from the
    // stored DTSTART. The stored DURATION has become a DTEND.
    EXPECT_NE(text->find("DTSTART;TZID=Europe/Berlin:20270104T090000\r\nDTEND;TZID=Europe/"
                         "Berlin:20270104T100000\r\n"),
              std::string::npos)
        << *text;
    EXPECT_EQ(text->find("DURATION"), std::string::npos);
    EXPECT_NE(text->find("SEQUENCE:8"), std::string::npos);
    EXPECT_NE(text->find("ATTENDEE:anna-ohne-mailto@example.org"), std::string::npos);
    EXPECT_NE(text->find("TRIGGER:-PT15M"), std::string::npos);
    // One VTIMEZONE, the stored one, written after every VEVENT.
    EXPECT_EQ(text->find("BEGIN:VTIMEZONE"), text->rfind("BEGIN:VTIMEZONE"));
    EXPECT_GT(text->find("BEGIN:VTIMEZONE"), text->rfind("END:VEVENT"));
    // The start from 1970 belongs to the stored definition, which shows that it was kept and not
    // rebuilt.
    EXPECT_NE(text->find("DTSTART:19701025T030000"), std::string::npos);
    const auto wieder = ical_kalender_lesen(*text);
    ASSERT_TRUE(wieder);
    // The round trip through local time and TZID gives back the same instant.
    EXPECT_EQ(termin_aus_ical(wieder->events[0].properties, "", "", "")->starts_at,
              1'799'049'600'000);
}

TEST(IcalSchreiben, NeueSerieInDerZoneDesRechners) {
    // A new series has no earlier DTSTART, so the zone comes from the computer.
    MitTz tz("Europe/Berlin");
    auto t = termin("Jour fixe", 1'799'049'600'000, 1'799'053'200'000);
    t.recurrence = "FREQ=WEEKLY;BYDAY=MO";
    const auto text = termin_als_ical(t, std::nullopt, std::nullopt, false);
    ASSERT_TRUE(text) << text.error().message;
    EXPECT_NE(text->find("DTSTART;TZID=Europe/Berlin:20270104T090000\r\n"), std::string::npos)
        << *text;
    EXPECT_NE(text->find("BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\n"), std::string::npos) << *text;
    // Both changes fall on the last Sunday of their month. Its number varies between fourth and
    // fifth, so the rule has to count from the end.
    EXPECT_NE(text->find("RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU"), std::string::npos) << *text;
    EXPECT_NE(text->find("RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU"), std::string::npos) << *text;
    // In UTC, and for a single event, the times stay in UTC.
    MitTz utc("Etc/UTC");
    // The same event as above; only the zone of the computer differs.
    const auto in_utc = termin_als_ical(t, std::nullopt, std::nullopt, false);
    EXPECT_NE(in_utc->find("DTSTART:20270104T080000Z"), std::string::npos) << *in_utc;
    EXPECT_EQ(in_utc->find("VTIMEZONE"), std::string::npos);
}

TEST(IcalSchreiben, VorkommenSpeichernUndLoeschen) {
    MitTz tz("UTC");
    const auto gespeichert = crlf(kSerie);
    // 18 January is an occurrence of the weekly rule without a stored override, so saving it has
    // to create one.
    const Property rid{"RECURRENCE-ID", std::vector<Parameter>{{"TZID", {"Europe/Berlin"}}},
                       "20270118T090000"};
    // A new override starts from the master: its UID and alarm, no rule.
    auto text = termin_als_ical(termin("Ausnahme", 1'800'266'400'000, 1'800'270'000'000),
                                gespeichert, rid, false);
    ASSERT_TRUE(text) << text.error().message;
    auto k = ical_kalender_lesen(*text);
    // The master and the stored override keep their places, and the new override is appended as
    // the third event.
    ASSERT_EQ(k->events.size(), 3u);
    const auto& neu = k->events[2].properties;
    EXPECT_EQ(eigenschaft_finden(neu, "UID")->value, "serie-1");
    EXPECT_EQ(eigenschaft_finden(neu, "RRULE"), nullptr);
    EXPECT_EQ(k->events[2].alarms.size(), 1u);
    // Overrides are written in UTC even when the master has a TZID. 1'800'266'400'000 is 18
    // January 2027 at 10:00 UTC.
    EXPECT_EQ(eigenschaft_finden(neu, "DTSTART")->value, "20270118T100000Z");

    // Removing the stored override: gone, and an EXDATE with its zone on the master.
    const Property alt{"RECURRENCE-ID", std::vector<Parameter>{{"TZID", {"Europe/Berlin"}}},
                       "20270111T090000"};
    // An empty event is enough, since a deletion reads only the stored text and the RECURRENCE-ID.
    text = termin_als_ical({}, gespeichert, alt, true);
    ASSERT_TRUE(text) << text.error().message;
    k = ical_kalender_lesen(*text);
    ASSERT_EQ(k->events.size(), 1u);
    EXPECT_NE(text->find("EXDATE;TZID=Europe/Berlin:20270111T090000"), std::string::npos);
    // Without stored text there is no series to take the EXDATE.
    EXPECT_EQ(termin_als_ical({}, std::nullopt, alt, true),
              std::unexpected(BackendError::other("Serien-Master fehlt.")));
    // The RECURRENCE-ID is required even though a master exists; without it nothing says which
    // occurrence to remove.
    EXPECT_EQ(termin_als_ical({}, gespeichert, std::nullopt, true),
              std::unexpected(
                  BackendError::other("Für das Löschen eines Vorkommens fehlt die Kennung.")));
}

TEST(IcalSchreiben, RegelnFuerSequenzUndTexte) {
    // The event has neither a start nor a rule, which also shows that saving adds times to a
    // stored event that has none.
    const auto mit = [](std::string sequenz) {
        return "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:u\r\nSEQUENCE:" + sequenz +
               "\r\nLOCATION:Alt\r\nDESCRIPTION:Bleibt\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    };
    // The last two rows surround the 64-bit limit: the largest value stays, and one more is
    // unreadable and starts again at 1.
    const struct {
        const char* alt;
        const char* neu;
    } faelle[] = {{"7", "8"},
                  {"+7", "8"},
                  {"-1", "1"},
                  {"abc", "1"},
                  {"", "1"},
                  {"18446744073709551615", "18446744073709551615"},
                  {"18446744073709551616", "1"}};
    for (const auto& f : faelle) {
        const auto text = termin_als_ical(termin("t", 0, 0), mit(f.alt), std::nullopt, false);
        ASSERT_TRUE(text);
        EXPECT_NE(text->find(std::string("SEQUENCE:") + f.neu + "\r\n"), std::string::npos)
            << f.alt;
        // The event has neither location nor body, yet the two are treated differently: LOCATION
        // disappears and DESCRIPTION stays.
        EXPECT_EQ(text->find("LOCATION"), std::string::npos);
        EXPECT_NE(text->find("DESCRIPTION:Bleibt"), std::string::npos);
    }
    auto t = termin("t", 0, 0);
    // Written as it is, the line feed would turn "X:Y" into a property of its own.
    t.recurrence = "FREQ=DAILY\nX:Y";
    EXPECT_EQ(termin_als_ical(t, std::nullopt, std::nullopt, false),
              std::unexpected(BackendError::other("Ungültige Wiederholungsregel.")));
    auto mit_gast = termin("t", 0, 0);
    mit_gast.attendees.push_back({std::nullopt, "a@b"});
    EXPECT_EQ(termin_als_ical(mit_gast, std::nullopt, std::nullopt, false),
              std::unexpected(BackendError::unsupported(
                  "Einladungsversand über CalDAV ist noch nicht angebunden. Bitte den Termin ohne "
                  "Teilnehmer speichern oder im Kalenderdienst einladen.")));
    // Attendees stop only the creation of an event; a stored one can still be saved.
    EXPECT_TRUE(termin_als_ical(mit_gast, mit("1"), std::nullopt, false));
}

TEST(IcalSchreiben, KomponentenbaumAlsJson) {
    // A property may be an object or an array of name, parameters and value. The timezones stand
    // before the events here, to show that the output does not follow the key order.
    const auto baum = nlohmann::json::parse(
        R"({"properties":[{"name":"X","params":null,"value":"1"},["Y",[["A",["b"]]],null]],
        "timezones":[{"properties":[],"transitions":[{"transition":"DAYLIGHT","properties":[]}]}],"events":[{}]})");
    // A null value is written as an empty one, "Y;A=b:", and an empty object in "events" still
    // yields a VEVENT.
    EXPECT_EQ(
        ical_komponente_schreiben(baum, "VCALENDAR"),
        "BEGIN:VCALENDAR\r\nX:1\r\nY;A=b:\r\nBEGIN:VEVENT\r\nEND:VEVENT\r\nBEGIN:VTIMEZONE\r\n"
        "BEGIN:DAYLIGHT\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\nEND:VCALENDAR\r\n");
    EXPECT_EQ(ical_komponente_schreiben(nlohmann::json::object(), "VCARD"),
              "BEGIN:VCARD\r\nEND:VCARD\r\n");
    // A name that is not a string fails the whole call instead of leaving the property out.
    EXPECT_FALSE(
        ical_komponente_schreiben(nlohmann::json::parse(R"({"properties":[{"name":1}]})"), "X"));
}

}  // namespace
}  // namespace kelvo::formats
