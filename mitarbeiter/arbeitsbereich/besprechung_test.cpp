/*
 * Checks the meeting-time search from its parts up to the whole: clock times, local periods,
 * events as busy intervals, weekdays, and then the search over stored calendar answers. The
 * fixture Zeitfenstersuche puts a lambda in place of the calendar reader; it looks answers up by
 * calendar id and records the ids it was asked for. Tests store answers first, call `finden` with
 * changes to a valid set of arguments, and then check the result or the record of reads. Error
 * texts are compared word for word, so rewording one in the tools breaks these tests.
 */
#include "mitarbeiter/arbeitsbereich/besprechung.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/zeit/zeit.hpp"
#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"
#include "mitarbeiter/werkzeuge/testdata/test_werkzeuge.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

// The zone is looked up on the first call and kept in a static, so the returned reference stays
// valid for later calls.
const core::Zeitzone& berlin() {
    static const auto z = *core::Zeitzone::nach_name("Europe/Berlin");
    return z;
}

// A wall-clock time of Berlin as an instant.
std::int64_t b(const char* text) { return *ortszeit_in_ms(berlin(), *lokale_zeit_lesen(text)); }

// A success becomes a text that no case expects, so a case that wrongly succeeds fails in the
// comparison instead of reaching for an error that is not there.
std::string fehler_von(const Ergebnis<json>& r) {
    return r ? std::string("(kein Fehler)") : r.error().text;
}

// The argument texts of the workspace tools are checked through the tools
// (Zeitfenstersuche.FalscheArgumenteMitEigenenTexten, Postfach.OrdnerRollenGrenzenUndGelesenes).
TEST(Arbeitsbereichargumente, Uhrzeit) {
    // The form is strictly two digits, a colon and two digits: nothing is trimmed or padded.
    // "24:00" is refused too, so a working day cannot be set to end at midnight.
    for (const char* t : {"9:00", "24:00", "09:60", "09:00 ", "09-00", "", "0900"})
        EXPECT_FALSE(uhrzeit_lesen(t)) << t;
    // The result is minutes after midnight, 9 * 60 = 540; the largest is 23 * 60 + 59 = 1439.
    EXPECT_EQ(uhrzeit_lesen("09:00"), 540);
    EXPECT_EQ(uhrzeit_lesen("00:00"), 0);
    EXPECT_EQ(uhrzeit_lesen("23:59"), 1439);
}

TEST(Arbeitsbereichargumente, LokalerZeitraum) {
    const auto zeitraum = [](const char* zone, const char* von, const char* bis) {
        return lokaler_zeitraum_lesen(
            json{{"timeZone", zone}, {"fromLocal", von}, {"toLocal", bis}});
    };
    // A zone of blanks counts as missing, but a real name with a leading blank is unknown, as the
    // name is not trimmed before the lookup. Seconds are refused, and 2025-02-30 fails although
    // its form is right. Equal bounds are an empty period. The two clock-change cases differ:
    // 02:30 is skipped on 30 March and occurs twice on 26 October, and each gets its own text.
    const struct {
        const char *zone, *von, *bis, *erwartet;
    } fehler[] = {
        {" Europe/Berlin", "2025-03-10", "2025-03-11", "Unbekannte IANA-Zeitzone."},
        {"europe/berlin", "2025-03-10", "2025-03-11", "Unbekannte IANA-Zeitzone."},
        {"  ", "2025-03-10", "2025-03-11", "Das Feld „timeZone“ fehlt."},
        {"Europe/Berlin", "2025-03-10T09:00:00", "2025-03-11",
         "Datum bitte als JJJJ-MM-TT oder JJJJ-MM-TTTHH:MM angeben."},
        {"Europe/Berlin", "2025-02-30", "2025-03-11",
         "Datum bitte als JJJJ-MM-TT oder JJJJ-MM-TTTHH:MM angeben."},
        {"Europe/Berlin", "2025-03-10", "10.03.2025",
         "Datum bitte als JJJJ-MM-TT oder JJJJ-MM-TTTHH:MM angeben."},
        {"Europe/Berlin", "2025-03-10", "2025-03-10",
         "Bitte einen positiven Zeitraum von höchstens 32 Tagen wählen; das Ende ist exklusiv."},
        {"Europe/Berlin", "2025-03-10", "2025-04-11T01:01",
         "Bitte einen positiven Zeitraum von höchstens 32 Tagen wählen; das Ende ist exklusiv."},
        {"Europe/Berlin", "2025-03-30T02:30", "2025-03-31",
         "Die Ortszeit 2025-03-30 02:30:00 existiert in Europe/Berlin wegen der Zeitumstellung "
         "nicht."},
        {"Europe/Berlin", "2025-10-20", "2025-10-26T02:30",
         "Die Ortszeit 2025-10-26 02:30:00 ist in Europe/Berlin wegen der Zeitumstellung "
         "mehrdeutig. Bitte eine eindeutige Zeit wählen."},
    };
    for (const auto& f : fehler) {
        auto r = zeitraum(f.zone, f.von, f.bis);
        // Stops the test here on a success, because the next line reads the error.
        ASSERT_FALSE(r) << f.von << " " << f.bis;
        EXPECT_EQ(r.error().text, f.erwartet) << f.zone << " " << f.von << " " << f.bis;
    }
    // A bare date is midnight; exactly 32 days pass, counted in real time over the clock change
    // of 30 March.
    auto r = zeitraum("Europe/Berlin", "2025-03-10", "2025-04-11T01:00");
    ASSERT_TRUE(r) << r.error().text;
    // Berlin is one hour ahead of UTC on 10 March and two hours ahead on 11 April. Midnight
    // becomes 23:00Z on 9 March and 01:00 becomes 23:00Z on 10 April, which is 32 times 24 hours.
    // On the wall clock it looks like 32 days and one hour; the table's 01:01 is one minute too
    // long.
    EXPECT_EQ(r->start_ms, *core::iso_zeit_zu_ms("2025-03-09T23:00:00Z"));
    EXPECT_EQ(r->ende_ms, *core::iso_zeit_zu_ms("2025-04-10T23:00:00Z"));
    EXPECT_EQ(r->zone.name(), "Europe/Berlin");
}

TEST(Besprechungszeiten, TermineWerdenBelegungen) {
    // New York lies behind UTC, so midnight UTC of the 5th is still 19:00 on the 4th there. Taking
    // an all-day bound as a plain instant would block the wrong hours.
    const auto ny = *core::Zeitzone::nach_name("America/New_York");
    const auto tag5 = *core::iso_zeit_zu_ms("2025-03-05T00:00:00Z");
    const auto tag6 = *core::iso_zeit_zu_ms("2025-03-06T00:00:00Z");
    // Start and end must be integers that fit a signed 64-bit value: 1.5, the text "2" and 2^64 -
    // 1 are refused. The all-day event of one hour has both bounds on the same UTC day, so its
    // exclusive end day is not after its start day. The last case starts about 2218 years before
    // 1970, too early for a valid date.
    const struct {
        json termin;
        std::string erwartet;
    } fehler[] = {
        {{{"endMs", 2}}, "Ein Termin enthält keinen gültigen Beginn."},
        {{{"startMs", 1.5}, {"endMs", 2}}, "Ein Termin enthält keinen gültigen Beginn."},
        {{{"startMs", 1}, {"endMs", "2"}}, "Ein Termin enthält kein gültiges Ende."},
        {{{"startMs", 1}, {"endMs", 18446744073709551615ULL}},
         "Ein Termin enthält kein gültiges Ende."},
        {{{"startMs", 2}, {"endMs", 2}},
         "Ein Termin hat keinen positiven Zeitraum; die Verfügbarkeit bleibt unbekannt."},
        {{{"startMs", tag5}, {"endMs", tag5 + 3'600'000}, {"allDay", true}},
         "Ein ganztägiger Termin hat keine gültige exklusive Tagesgrenze."},
        {{{"startMs", -70'000'000'000'000}, {"endMs", tag5}, {"allDay", true}},
         "Ungültiges ganztägiges Datum."},
    };
    for (const auto& f : fehler) {
        auto r = termin_zeiten_lesen(f.termin, ny);
        ASSERT_FALSE(r) << f.termin;
        EXPECT_EQ(r.error().text, f.erwartet) << f.termin;
    }
    // An all-day event of the 5th blocks the 5th from midnight to midnight in New York.
    auto ganz = termin_zeiten_lesen(json{{"startMs", tag5}, {"endMs", tag6}, {"allDay", true}}, ny);
    ASSERT_TRUE(ganz);
    // The UTC bounds only name the days 5 and 6 March; each day is then turned into midnight in
    // the search's zone. New York is five hours behind UTC on these days, hence 05:00Z.
    EXPECT_EQ(ganz->start_ms, *core::iso_zeit_zu_ms("2025-03-05T05:00:00Z"));
    EXPECT_EQ(ganz->ende_ms, *core::iso_zeit_zu_ms("2025-03-06T05:00:00Z"));
    // allDay of another type is a timed event.
    auto zeit = termin_zeiten_lesen(json{{"startMs", tag5}, {"endMs", tag6}, {"allDay", "ja"}}, ny);
    ASSERT_TRUE(zeit);
    EXPECT_EQ(zeit->start_ms, tag5);
    // Plain integer division would cut -1 / 86'400'000 to 0 and name the day after.
    EXPECT_EQ(utc_datum_aus_ms(-1).value(), -1);  // before 1970: the earlier day

    // The second entry fails: its text, although the first and third are valid.
    const json termine = json::array({{{"startMs", 1}, {"endMs", 2}},
                                      {{"startMs", 5}, {"endMs", 3}},
                                      {{"startMs", 1}, {"endMs", 2}}});
    // One bad event fails the whole list. Skipping it would let its time pass as free.
    EXPECT_EQ(termine_als_belegungen(termine, ny).error().text,
              "Ein Termin hat keinen positiven Zeitraum; die Verfügbarkeit bleibt unbekannt.");
}

TEST(Besprechungszeiten, Wochentage) {
    // An absent key gives the default, while an explicit null is refused in the table below.
    EXPECT_EQ(*wochentage_lesen(json::object()), (std::set<std::int64_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(*wochentage_lesen(json{{"weekdays", {5, 1, 5}}}), (std::set<std::int64_t>{1, 5}));
    // 3.0 is refused because JSON keeps it as a floating-point number. The length of the list is
    // checked before repeats are merged: the eight entries 1 to 7 and 1 would make seven distinct
    // days, yet they fail, with the same text as an empty list.
    const struct {
        json tage;
        const char* erwartet;
    } fehler[] = {
        {json::array({0}), "Ungültiger Wochentag."},
        {json::array({8}), "Ungültiger Wochentag."},
        {json::array({3.0}), "Ungültiger Wochentag."},
        {json::array({"1"}), "Ungültiger Wochentag."},
        {json::array({-1}), "Ungültiger Wochentag."},
        {json::array(), "Bitte mindestens einen Wochentag wählen."},
        {json::array({1, 2, 3, 4, 5, 6, 7, 1}), "Bitte mindestens einen Wochentag wählen."},
        {json(nullptr), "Wochentage bitte als Liste von 1 bis 7 angeben."},
        {json(3), "Wochentage bitte als Liste von 1 bis 7 angeben."},
    };
    for (const auto& f : fehler)
        EXPECT_EQ(wochentage_lesen(json{{"weekdays", f.tage}}).error().text, f.erwartet) << f.tage;
}

// The finder over fixed live answers per calendar, as the planning subsystem gives them.
struct Zeitfenstersuche : ::testing::Test {
    // Members are initialised in the order of their declaration: `betrieb` needs the folder's path
    // and `u` needs `betrieb`, so these three must stay in this order.
    platform::test::Testordner ordner;
    app::Betrieb betrieb = test::leserbetrieb(ordner.pfad());
    Werkzeugumgebung u{.betrieb = betrieb, .werkzeuge = test::leeres_register()};
    // Answers by calendar id. An id without an entry acts as a calendar that is not set up.
    std::map<std::string, Ergebnis<json>> antworten;
    // The ids in the order they were read; an empty list shows that the arguments were refused
    // before a read.
    std::vector<std::string> gelesen;

    void SetUp() override {
        // The two unnamed numbers are ignored, so a stored answer comes back unfiltered whatever
        // period is asked for. Capturing `this` is fine because the lambda lives in a member of
        // the same fixture object.
        u.kalender_lesen = [this](std::string_view id, std::int64_t,
                                  std::int64_t) -> Ergebnis<json> {
            // Recorded before the lookup, so a read that fails is listed as well.
            gelesen.emplace_back(id);
            auto it = antworten.find(std::string(id));
            if (it == antworten.end())
                return kontext::ohne_art("Dieser Kalender ist nicht mehr eingerichtet.");
            // Returns a copy, so one test can search several times over the same stored answers.
            return it->second;
        };
    }
    // An answer the search accepts: not cached, no warnings, and carrying the id that was asked
    // for. The tests for unusable answers start from it and spoil one thing at a time.
    static json antwort(const std::string& id, json termine = json::array()) {
        return json{
            {"account", "max@example.test"}, {"cached", false},     {"calendarId", id},
            {"events", std::move(termine)},  {"fetchedAtMs", 1000}, {"warnings", json::array()}};
    }
    // The bounds are not checked here, so a test can build an event that ends before it starts.
    static json termin(const char* von, const char* bis) {
        return json{{"allDay", false}, {"endMs", b(bis)}, {"id", "t"}, {"startMs", b(von)}};
    }
    // Two calendars over two and a half days, one hour, up to 50 proposals.
    static json grundargumente() {
        return json{{"calendarIds", {"a", "b"}},       {"timeZone", "Europe/Berlin"},
                    {"fromLocal", "2025-03-10T10:07"}, {"toLocal", "2025-03-12"},
                    {"durationMinutes", 60},           {"limit", 50}};
    }
    // `update` replaces whole top-level values: a list in `zusatz` takes the place of the old list
    // and is not joined to it. It cannot remove a key, which is why the last test builds its
    // arguments itself. `zusatz` must be an object.
    Ergebnis<json> finden(json zusatz) {
        json a = grundargumente();
        a.update(zusatz);
        return besprechungszeiten_finden(u, a);
    }
    // The texts carry the UTC offset, so comparing them checks the local time and the offset
    // together. `slots` must be present, so call this on a successful result.
    static std::vector<std::string> anfaenge(const json& r) {
        std::vector<std::string> v;
        for (const auto& s : r["slots"]) v.push_back(s["startLocal"].get<std::string>());
        return v;
    }
};

TEST_F(Zeitfenstersuche, RasterGrenzenUndAnzeige) {
    // A slot must be free in both calendars: here `a` blocks parts of Tuesday and `b` most of
    // Monday. After 16:30 only 30 minutes are left until 17:00 on either day, too short for an
    // hour. On Tuesday the last start is 11:00, as that slot ends when the event at 12:00 begins.
    antworten.emplace("a", antwort("a", {termin("2025-03-11T09:00", "2025-03-11T10:00"),
                                         termin("2025-03-11T12:00", "2025-03-11T16:30")}));
    antworten.emplace("b", antwort("b", {termin("2025-03-10T11:15", "2025-03-10T16:30")}));
    auto r = finden({{"stepMinutes", 15}});
    ASSERT_TRUE(r) << r.error().text;
    // Calendars are read in the order they were requested, and `coverage` keeps that order.
    EXPECT_EQ(gelesen, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ((*r)["complete"], true);
    EXPECT_EQ((*r)["availability"], "no_recorded_conflict");
    EXPECT_EQ((*r)["limited"], false);
    // Monday from 10:07: 10:15 is the first candidate, and its slot ending at 11:15 is not blocked
    // by the event starting then; Tuesday: the slot at 10:00 follows the event ending then.
    EXPECT_EQ(anfaenge(*r),
              (std::vector<std::string>{"2025-03-10T10:15:00+01:00", "2025-03-11T10:00:00+01:00",
                                        "2025-03-11T10:15:00+01:00", "2025-03-11T10:30:00+01:00",
                                        "2025-03-11T10:45:00+01:00", "2025-03-11T11:00:00+01:00"}));
    const auto& erster = (*r)["slots"][0];
    EXPECT_EQ(erster["display"], "10.03.2025 · 10:15–11:15 Uhr");
    EXPECT_EQ(erster["endLocal"], "2025-03-10T11:15:00+01:00");
    EXPECT_EQ(erster["endMs"].get<std::int64_t>() - erster["startMs"].get<std::int64_t>(),
              3'600'000);
    // The whole object is compared, so an extra key in the entry of a checked calendar would fail
    // here.
    EXPECT_EQ(
        (*r)["coverage"][1],
        (json{
            {"calendarId", "b"}, {"eventCount", 1}, {"fetchedAtMs", 1000}, {"status", "checked"}}));
}

TEST_F(Zeitfenstersuche, FreierTagMitGrenzeUndLetzterTag) {
    antworten.emplace("a", antwort("a"));
    antworten.emplace("b", antwort("b"));
    // A free day from 09:00 to 17:00 holds 29 slots of an hour; limit 10 stops with `limited`.
    auto r = finden({{"fromLocal", "2025-03-10"}, {"toLocal", "2025-03-11"}, {"limit", 10}});
    ASSERT_TRUE(r) << r.error().text;
    // The search stops at the tenth slot, and `limited` tells the caller that the list was cut.
    EXPECT_EQ((*r)["slots"].size(), 10U);
    EXPECT_EQ((*r)["limited"], true);
    r = finden({{"fromLocal", "2025-03-10"}, {"toLocal", "2025-03-11"}});
    // The last start is 16:00, which gives (480 - 60) / 15 + 1 = 29 starts. That is below the
    // limit of 50 from the base arguments, so `limited` stays false.
    EXPECT_EQ((*r)["slots"].size(), 29U);
    EXPECT_EQ((*r)["limited"], false);
    // A period ending at 16:00 cuts the day's window there; midnight excludes the next day.
    r = finden({{"fromLocal", "2025-03-10"}, {"toLocal", "2025-03-10T16:00"}});
    // The slot must end by the end of the period, not merely start before it: 15:00 plus one hour
    // is exactly 16:00.
    EXPECT_EQ((*r)["slots"].back()["startLocal"], "2025-03-10T15:00:00+01:00");
    // Saturday only, also when named twice; by default the weekend is skipped.
    r = finden({{"fromLocal", "2025-03-14"}, {"toLocal", "2025-03-17"}, {"weekdays", {6, 6}}});
    // The period runs from Friday the 14th to the start of Monday the 17th, so the 15th is its one
    // Saturday.
    EXPECT_EQ((*r)["slots"][0]["startLocal"], "2025-03-15T09:00:00+01:00");
    EXPECT_EQ((*r)["slots"].back()["startLocal"], "2025-03-15T16:00:00+01:00");
    r = finden({{"fromLocal", "2025-03-15"}, {"toLocal", "2025-03-17"}});
    // 15 and 16 March are a weekend, so no day of the period is a default weekday. An empty list
    // with `complete` true means that nothing fits; with `complete` false it would mean that the
    // availability is unknown.
    EXPECT_TRUE((*r)["slots"].empty());
    EXPECT_EQ((*r)["complete"], true);
    EXPECT_EQ((*r)["availability"], "no_recorded_conflict");
}

TEST_F(Zeitfenstersuche, UnbrauchbareAntwortVerhindertJedenVorschlag) {
    // One text serves four causes: warnings, a cached answer, an answer without `cached`, and an
    // answer for another calendar.
    const std::string unvollstaendig =
        "Kalenderdaten sind unvollständig, veraltet oder mit Warnungen versehen.";
    auto warnung = antwort("b");
    warnung["warnings"] = {"Ein Teil der Termine fehlt."};
    auto zwischengespeichert = antwort("b");
    zwischengespeichert["cached"] = true;
    // A missing `cached` is not read as false; the answer has to state that it is live.
    auto ohne_cached = antwort("b");
    ohne_cached.erase("cached");
    // Stored under "b" below but naming "c": the id inside the answer must match the calendar that
    // was asked for.
    auto fremd = antwort("c");
    // The answer itself is acceptable here, but its event ends before it starts, so the reason is
    // the text of the event check.
    auto kaputt = antwort("b", {termin("2025-03-10T10:00", "2025-03-10T09:00")});
    const struct {
        // Without a value nothing is stored for "b" and the reader returns its error. That entry
        // has the error's text as its reason and no `warnings` key, unlike the entries for answers
        // that did arrive.
        std::optional<json> b;
        json erwartet;
    } faelle[] = {
        {warnung,
         {{"calendarId", "b"},
          {"reason", unvollstaendig},
          {"status", "unknown"},
          {"warnings", {"Ein Teil der Termine fehlt."}}}},
        {zwischengespeichert,
         {{"calendarId", "b"},
          {"reason", unvollstaendig},
          {"status", "unknown"},
          {"warnings", json::array()}}},
        {ohne_cached,
         {{"calendarId", "b"},
          {"reason", unvollstaendig},
          {"status", "unknown"},
          {"warnings", json::array()}}},
        {fremd,
         {{"calendarId", "b"},
          {"reason", unvollstaendig},
          {"status", "unknown"},
          {"warnings", json::array()}}},
        {kaputt,
         {{"calendarId", "b"},
          {"reason",
           "Ein Termin hat keinen positiven Zeitraum; die Verfügbarkeit bleibt unbekannt."},
          {"status", "unknown"},
          {"warnings", json::array()}}},
        {std::nullopt,
         {{"calendarId", "b"},
          {"reason", "Dieser Kalender ist nicht mehr eingerichtet."},
          {"status", "unknown"}}},
    };
    for (const auto& f : faelle) {
        // `emplace` keeps an existing entry, so without this the first case's answer for "b" would
        // be used in the later cases too.
        antworten.clear();
        antworten.emplace("a", antwort("a"));
        if (f.b) antworten.emplace("b", *f.b);
        auto r = finden(json::object());
        // An unusable calendar is part of a successful result, not an error of the call.
        ASSERT_TRUE(r) << r.error().text;
        EXPECT_EQ((*r)["complete"], false);
        // Calendar "a" is free throughout, yet nothing is proposed: one unknown calendar withholds
        // the slots of the others.
        EXPECT_TRUE((*r)["slots"].empty());
        EXPECT_EQ((*r)["limited"], false);
        EXPECT_EQ((*r)["availability"], "unknown");
        EXPECT_EQ((*r)["coverage"][0]["status"], "checked");
        EXPECT_EQ((*r)["coverage"][1], f.erwartet);
    }
    // An answer that is missing altogether.
    Terminsuche suche{.kalender = {"a", "b"},
                      .start_ms = b("2025-03-10"),
                      .ende_ms = b("2025-03-11"),
                      .dauer_ms = 3'600'000,
                      .schritt_ms = 900'000,
                      .wochentage = {1},
                      .zone = berlin()};
    // Calls the evaluation directly, without the reader, with two calendars in the search and an
    // answer for just one. The gap is reported with a text of its own instead of counting as a
    // free calendar.
    auto r = besprechungszeiten_auswerten(suche, {{"a", antwort("a")}});
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)["coverage"][1]["reason"], "Keine aktuelle Kalenderantwort.");
    EXPECT_EQ((*r)["complete"], false);
}

TEST_F(Zeitfenstersuche, ArgumenteUndUmstellungstage) {
    antworten.emplace("a", antwort("a"));
    antworten.emplace("b", antwort("b"));
    std::vector<std::string> einundzwanzig;
    // The ids differ from each other, so the count of 21 is the only thing wrong with the list.
    for (int i = 0; i < 21; ++i) einundzwanzig.push_back("k" + std::to_string(i));
    // The numbers sit just outside their ranges, such as 4 for a minimum of 5 and 61 for a maximum
    // of 60. A start of 17:00 meets the default end of 17:00 and leaves an empty working day. In
    // the last case the day's window would begin at a local time that the clock skips, which fails
    // the search rather than moving the start.
    const struct {
        json zusatz;
        const char* erwartet;
    } faelle[] = {
        {{{"calendarIds", einundzwanzig}}, "Bitte zwischen einem und zwanzig Kalendern wählen."},
        {{{"calendarIds", json::array()}}, "Bitte zwischen einem und zwanzig Kalendern wählen."},
        {{{"calendarIds", "a"}}, "Die Kalenderauswahl fehlt."},
        {{{"calendarIds", {"a", ""}}}, "Ungültige Kalenderkennung."},
        {{{"calendarIds", {"a", 1}}}, "Ungültige Kalenderkennung."},
        {{{"calendarIds", {"a", "a"}}}, "Ein Kalender wurde mehrfach angegeben."},
        {{{"weekdays", json::array()}}, "Bitte mindestens einen Wochentag wählen."},
        {{{"workingStart", "17:00"}}, "Das Ende der Arbeitszeit muss nach ihrem Beginn liegen."},
        {{{"durationMinutes", 4}}, "„durationMinutes“ muss zwischen 5 und 1440 liegen."},
        {{{"stepMinutes", 61}}, "„stepMinutes“ muss zwischen 5 und 60 liegen."},
        {{{"limit", 0}}, "„limit“ muss zwischen 1 und 50 liegen."},
        // 30 March 2025 is a Sunday: 02:30 does not exist there.
        {{{"fromLocal", "2025-03-29"},
          {"toLocal", "2025-03-31"},
          {"workingStart", "02:30"},
          {"weekdays", {7}}},
         "Die Ortszeit 2025-03-30 02:30:00 existiert in Europe/Berlin wegen der Zeitumstellung "
         "nicht."},
    };
    for (const auto& f : faelle) EXPECT_EQ(fehler_von(finden(f.zusatz)), f.erwartet) << f.zusatz;
    // "a" and "A" are different calendars; nothing is read before the arguments are checked.
    gelesen.clear();
    EXPECT_EQ(fehler_von(finden({{"calendarIds", {"a", "a"}}})),
              "Ein Kalender wurde mehrfach angegeben.");
    EXPECT_TRUE(gelesen.empty());
    auto r = finden({{"calendarIds", {"a", "A"}}});
    ASSERT_TRUE(r);
    // Upper and lower case count: "A" passes the check for repeats, but no answer is stored under
    // it, so it is unknown.
    EXPECT_EQ((*r)["coverage"][1]["status"], "unknown");
    // The skipped day is not a selected weekday: no error.
    r = finden({{"fromLocal", "2025-03-29"},
                {"toLocal", "2025-03-31"},
                {"workingStart", "02:30"},
                {"weekdays", {6}}});
    ASSERT_TRUE(r) << r.error().text;
    // Saturday the 29th is the day before the clock change, so 02:30 exists and still has the
    // winter offset.
    EXPECT_EQ((*r)["slots"][0]["startLocal"], "2025-03-29T02:30:00+01:00");
}

// Wrong kinds, nulls and bounds of every argument, and which of two bad arguments is named:
// the order is the tool's, checks between arguments included. Nothing is read before.
TEST_F(Zeitfenstersuche, FalscheArgumenteMitEigenenTexten) {
    antworten.emplace("a", antwort("a"));
    antworten.emplace("b", antwort("b"));
    // The list is too long, repeats an id and holds a number. The text about the count is
    // expected, so the count is checked before the entries.
    std::vector<json> einundzwanzig(21, "k");
    einundzwanzig[3] = 1;
    const std::string zeitraum =
        "Bitte einen positiven Zeitraum von höchstens 32 Tagen wählen; das Ende ist exklusiv.";
    const std::string datum = "Datum bitte als JJJJ-MM-TT oder JJJJ-MM-TTTHH:MM angeben.";
    const std::string hhmm = "Arbeitszeiten bitte als HH:MM angeben.";
    const std::string liste = "Wochentage bitte als Liste von 1 bis 7 angeben.";
    const std::string dauer_zahl = "„durationMinutes“ muss eine ganze Zahl sein.";
    // Many rows hold two faults, and the expected text shows which check runs first. The order is
    // zone, start, end, length of the period, calendars, working hours, weekdays, duration, step,
    // limit. Moving a check in the tool changes these results.
    const struct {
        std::vector<std::string> ohne;  // keys taken out of the valid arguments
        // A null given here is not the same as a missing key: working hours, weekdays, duration
        // and limit have defaults when absent but are refused when null.
        json zusatz;
        // 2^63 does not fit a signed 64-bit value and is reported as no integer, while the
        // smallest such value does fit and is reported as out of range. It is written as a
        // subtraction because its digits without the sign exceed the type.
        std::string erwartet;
    } faelle[] = {
        {{"timeZone", "fromLocal"}, json::object(), "Das Feld „timeZone“ fehlt."},
        {{}, {{"timeZone", 5}}, "Das Feld „timeZone“ fehlt."},
        {{"fromLocal"}, {{"timeZone", "europe/berlin"}}, "Unbekannte IANA-Zeitzone."},
        {{"toLocal"}, {{"fromLocal", nullptr}}, "Das Feld „fromLocal“ fehlt."},
        {{"toLocal"}, {{"fromLocal", "2025-3-10"}}, datum},
        {{"toLocal"},
         {{"fromLocal", "2025-03-30T02:30"}},
         "Die Ortszeit 2025-03-30 02:30:00 existiert in Europe/Berlin wegen der Zeitumstellung "
         "nicht."},
        {{"calendarIds"}, {{"toLocal", " \t"}}, "Das Feld „toLocal“ fehlt."},
        {{"calendarIds"}, {{"toLocal", 20250312}}, "Das Feld „toLocal“ fehlt."},
        {{"calendarIds"}, {{"toLocal", "2025-05-12"}}, zeitraum},
        {{"calendarIds"}, {{"workingStart", 9}}, "Die Kalenderauswahl fehlt."},
        {{}, {{"calendarIds", nullptr}}, "Die Kalenderauswahl fehlt."},
        {{}, {{"calendarIds", json::object()}}, "Die Kalenderauswahl fehlt."},
        {{},
         {{"calendarIds", einundzwanzig}},
         "Bitte zwischen einem und zwanzig Kalendern wählen."},
        {{}, {{"calendarIds", {"a", nullptr}}, {"workingStart", 9}}, "Ungültige Kalenderkennung."},
        {{},
         {{"calendarIds", {"a", "a"}}, {"workingStart", 9}},
         "Ein Kalender wurde mehrfach angegeben."},
        {{}, {{"workingStart", nullptr}}, hhmm},
        {{}, {{"workingStart", 900}}, hhmm},
        {{}, {{"workingStart", "9:00"}}, hhmm},
        {{}, {{"workingStart", "09:00 "}}, hhmm},
        {{}, {{"workingEnd", "24:00"}}, hhmm},
        {{}, {{"workingEnd", "09:60"}}, hhmm},
        {{}, {{"workingEnd", "09-00"}}, hhmm},
        {{}, {{"workingEnd", false}}, hhmm},
        {{},
         {{"workingStart", "18:00"}, {"weekdays", 3}},
         "Das Ende der Arbeitszeit muss nach ihrem Beginn liegen."},
        {{},
         {{"workingStart", "17:00"}, {"workingEnd", "17:00"}},
         "Das Ende der Arbeitszeit muss nach ihrem Beginn liegen."},
        {{}, {{"weekdays", nullptr}, {"durationMinutes", 0}}, liste},
        {{}, {{"weekdays", "1,2"}}, liste},
        {{}, {{"weekdays", {1, "2"}}, {"durationMinutes", 0}}, "Ungültiger Wochentag."},
        {{},
         {{"weekdays", {1, 2, 3, 4, 5, 6, 7, 1}}, {"durationMinutes", 0}},
         "Bitte mindestens einen Wochentag wählen."},
        {{}, {{"durationMinutes", 60.0}}, dauer_zahl},
        {{}, {{"durationMinutes", nullptr}}, dauer_zahl},
        {{}, {{"durationMinutes", "60"}}, dauer_zahl},
        {{}, {{"durationMinutes", 9223372036854775808ULL}}, dauer_zahl},
        {{}, {{"durationMinutes", 18446744073709551615ULL}}, dauer_zahl},
        {{},
         {{"durationMinutes", -9223372036854775807LL - 1}},
         "„durationMinutes“ muss zwischen 5 und 1440 liegen."},
        {{},
         {{"durationMinutes", 1441}, {"stepMinutes", "x"}},
         "„durationMinutes“ muss zwischen 5 und 1440 liegen."},
        {{}, {{"stepMinutes", 1.5}, {"limit", 0}}, "„stepMinutes“ muss eine ganze Zahl sein."},
        {{}, {{"stepMinutes", 4}, {"limit", 0}}, "„stepMinutes“ muss zwischen 5 und 60 liegen."},
        {{}, {{"limit", 51}}, "„limit“ muss zwischen 1 und 50 liegen."},
        {{}, {{"limit", nullptr}}, "„limit“ muss eine ganze Zahl sein."},
    };
    for (const auto& f : faelle) {
        json a = grundargumente();
        // Keys are removed before the changes are merged in, so a row can drop one argument and
        // spoil another.
        for (const auto& k : f.ohne) a.erase(k);
        a.update(f.zusatz);
        gelesen.clear();
        EXPECT_EQ(fehler_von(besprechungszeiten_finden(u, a)), f.erwartet) << a;
        EXPECT_TRUE(gelesen.empty()) << a;
    }
    // Arguments that are no object read as an empty object.
    EXPECT_EQ(fehler_von(besprechungszeiten_finden(u, json::array({"Europe/Berlin"}))),
              "Das Feld „timeZone“ fehlt.");
}

}  // namespace
}  // namespace kelvo::mitarbeiter
