/*
 * Drives the calendar facts through their text interface: local bounds in, enriched tool results
 * out, answers checked against the facts found. The tests compare whole German messages, so
 * rewording one breaks them. Zone-dependent expectations rest on Europe/Berlin and its 2026 clock
 * changes. The answer test builds its facts by running the enrichment on a small dialog first, so
 * a fault in that step shows up there as well.
 */
#include "mitarbeiter/kalender_chat/kalenderfakten.hpp"

#include <gtest/gtest.h>

#include "mitarbeiter/kalender_chat/test_kalender.hpp"
#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;
using namespace test::kalender;

// Returns the error text, or "" on success, so one comparison covers both outcomes. `a` is
// converted in place and keeps whatever the call changed, even after an error.
std::string zeitraum_fehler(json& a) {
    auto r = kalenderabfrage_zeitraum("kalender.termine", a, kBerlin);
    return r ? std::string() : r.error().text;
}

TEST(Kalenderabfrage, LokaleGrenzen) {
    json tage = {{"fromLocal", "2026-10-21"}, {"toLocal", "2026-10-22"}, {"konto", "k"}};
    ASSERT_EQ(zeitraum_fehler(tage), "");
    // Exactly 24 hours apart: a `toLocal` given as a bare date means 00:00 of that day, so the
    // 22nd itself lies outside the range.
    EXPECT_EQ(tage["bisMs"].get<std::int64_t>() - tage["vonMs"].get<std::int64_t>(), 86'400'000);
    // Midnight in summer time (UTC+2) is 22:00 UTC of the day before, hence a remainder of 22
    // hours.
    EXPECT_EQ(tage["vonMs"].get<std::int64_t>() % 86'400'000, 22 * 3'600'000);  // 00:00 CEST
    EXPECT_FALSE(tage.contains("fromLocal"));
    EXPECT_FALSE(tage.contains("toLocal"));

    const std::string kZeitumstellung =
        "Die lokale Uhrzeit ist bei der Zeitumstellung nicht eindeutig oder existiert nicht. "
        "Bitte einen eindeutigen Abfragezeitraum wählen.";
    // On 2026-03-29 clocks jump from 02:00 to 03:00, so 02:30 does not exist; on 2026-10-25 the
    // hour from 02:00 repeats, so 02:30 occurs twice. An end equal to the start is refused too.
    const struct {
        json argumente;
        std::string text;
    } faelle[] = {
        {{{"fromLocal", "2026-03-29T02:30"}, {"toLocal", "2026-03-30"}}, kZeitumstellung},
        {{{"fromLocal", "2026-10-25T02:30"}, {"toLocal", "2026-10-26"}}, kZeitumstellung},
        {{{"fromLocal", "2026-10-21"}},
         "Für die Kalenderabfrage fromLocal und toLocal im Format JJJJ-MM-TT oder "
         "JJJJ-MM-TTTHH:MM angeben."},
        {{{"fromLocal", "2026-10-21T10:00"}, {"toLocal", "2026-10-21T10:00"}},
         "Das Ende der Kalenderabfrage muss nach dem Beginn liegen."},
        {{{"fromLocal", "2026-02-30"}, {"toLocal", "2026-03-01"}},
         "Kalendergrenze ist kein gültiges lokales Datum."},
        {{{"fromLocal", 5}, {"toLocal", "2026-03-01"}},
         "Für die Kalenderabfrage fromLocal und toLocal im Format JJJJ-MM-TT oder "
         "JJJJ-MM-TTTHH:MM angeben."},
        // A null bound asks for the conversion too; the first bad bound is named.
        {{{"toLocal", nullptr}},
         "Für die Kalenderabfrage fromLocal und toLocal im Format JJJJ-MM-TT oder "
         "JJJJ-MM-TTTHH:MM angeben."},
        {{{"fromLocal", "2026-02-30"}, {"toLocal", 5}},
         "Kalendergrenze ist kein gültiges lokales Datum."},
        {{{"fromLocal", "2026-10-21"}, {"toLocal", ""}},
         "Kalendergrenze ist kein gültiges lokales Datum."},
    };
    // Each case is copied because the conversion writes into its arguments and the table is const.
    for (auto f : faelle) EXPECT_EQ(zeitraum_fehler(f.argumente), f.text) << f.argumente;
    json nur_von = {{"fromLocal", "2026-10-21"}};
    (void)zeitraum_fehler(nur_von);
    // `vonMs` is already set when the absent `toLocal` causes the error, so a refused call can
    // leave its arguments half converted.
    EXPECT_TRUE(nur_von.contains("vonMs"));

    json andere = {{"fromLocal", "x"}};
    // Other tools are passed over before their bounds are parsed: even "x" raises no error.
    EXPECT_TRUE(kalenderabfrage_zeitraum("kalender.anlegen", andere, kBerlin));
    json ms = {{"vonMs", 1}, {"bisMs", 0}};
    // Without local bounds there is nothing to convert, and the order of the given milliseconds is
    // not checked: 1 to 0 passes.
    EXPECT_TRUE(kalenderabfrage_zeitraum("kalender.termine", ms, kBerlin));
    json zone = {{"fromLocal", "2026-10-21"}, {"toLocal", "2026-10-22"}};
    EXPECT_EQ(kalenderabfrage_zeitraum("kalender.termine", zone, "Mond/Basis").error().text,
              "Kalenderzeitzone ist ungültig.");
}

TEST(Kalenderfakten, ErgebnisseAnreichern) {
    const std::int64_t zehn = k21Okt + 10 * kStunde;
    // A result belongs to the call entry just before it. The cases mix a duplicate event, one
    // ending at midnight, a fractional start, another tool's result and text that is not JSON.
    json dialog = json::array({
        {{"werkzeug", "kalender.termine"}, {"argumente", {{"konto", "k"}}}},
        {{"ergebnis",
          json{
              {"termine", json::array({termin("Teammeeting", zehn, zehn + kStunde),
                                       termin("Teammeeting", zehn, zehn + kStunde),
                                       termin("Spät", k21Okt + 23 * kStunde, k21Okt + 24 * kStunde),
                                       {{"titel", "Bruch"}, {"beginnMs", 1.5}, {"endeMs", 2}}})}}
              .dump()}},
        {{"werkzeug", "mail.suchen"}},
        {{"ergebnis", termin("Fremd", zehn, zehn + kStunde)}},
        {{"werkzeug", "kalender.termine"}},
        {{"ergebnis", "kein JSON"}},
    });
    auto fakten = kalenderergebnisse_anreichern(dialog, kBerlin);
    ASSERT_TRUE(fakten) << fakten.error();
    // Four calendar events give two facts: the duplicate is folded into the first, and the one
    // with `beginnMs` 1.5 is skipped. Unparseable text does not fail the whole call.
    ASSERT_EQ(fakten->size(), 2u);
    // Keys come out in alphabetical order, which keeps this text comparison stable. The `x`
    // delimiter is needed because the display text contains `)"`, which would end a plain raw
    // string.
    EXPECT_EQ(json_kompakt((*fakten)[0]),
              R"({"account":"k","allDay":false,"date":"21.10.2026",)"
              R"x("display":"Mittwoch, 21.10.2026 · 10:00–11:00 Uhr (Europe/Berlin)",)x"
              R"("endDate":"21.10.2026","endTime":"11:00","startTime":"10:00",)"
              R"("timezone":"Europe/Berlin","title":"Teammeeting","weekday":"Mittwoch"})");
    // An end at 00:00 falls on the next date, so both dates are written out.
    EXPECT_EQ((*fakten)[1]["display"],
              "Mittwoch, 21.10.2026 · 23:00 Uhr bis 22.10.2026 · 00:00 Uhr (Europe/Berlin)");
    // Both equal events carry the fact; the result is stored back as text.
    const auto ergebnis = json::parse(dialog[1]["ergebnis"].get<std::string>());
    EXPECT_TRUE(ergebnis["termine"][1].contains("calendarTime"));
    EXPECT_FALSE(ergebnis["termine"][3].contains("calendarTime"));
    // The mail result holds a well-formed event but stays an object: only calendar results are
    // enriched and turned into text.
    EXPECT_TRUE(dialog[3]["ergebnis"].is_object());
    EXPECT_EQ(dialog[5]["ergebnis"], "kein JSON");
}

TEST(Kalenderantwort, PruefenGegenFakten) {
    const std::int64_t zehn = k21Okt + 10 * kStunde;
    // Here the result is a bare array rather than text. Urlaub covers the 21st and 22nd, its end
    // on the 23rd being exclusive; Messe runs 50 hours, until 02:00 on the 23rd.
    json dialog = json::array({
        {{"werkzeug", "kalender.termine"}, {"argumente", {{"konto", "k"}}}},
        {{"ergebnis", json::array({termin("Teammeeting", zehn, zehn + kStunde),
                                   termin("Urlaub", k21Okt, k21Okt + 2 * 86'400'000, true),
                                   termin("Team", zehn, zehn + kStunde),
                                   termin("Messe", k21Okt, k21Okt + 50 * kStunde)})}},
    });
    const auto fakten = *kalenderergebnisse_anreichern(dialog, kBerlin);
    const std::string kWoche =
        "Der 2026-10-21 ist ein Mittwoch. Wochentage aus calendarTime übernehmen.";
    const std::string kDatum =
        "Ein Termin wurde einem anderen Datum zugeordnet. Nicht Termine aus anderen Tagen "
        "übernehmen; den gewünschten Zeitraum gezielt neu lesen.";
    const std::string kZeit =
        "Uhrzeit oder Ganztagsangabe passt nicht zum gelesenen Termin. calendarTime.display "
        "unverändert übernehmen; ganztägige Termine ohne Uhrzeit nennen.";
    // The 23rd therefore refuses Urlaub but accepts Messe. A second, wrong weekday on a line is
    // enough for refusal, even for a date without a fact. "9:00" counts as a time and misses
    // 10:00–11:00, while "123:00" holds no clock time and passes.
    const struct {
        const char* antwort;
        std::string fehler;  // "" passes
    } faelle[] = {
        {"Mittwoch, 21.10.2026: Teammeeting um 10:00", ""},
        {"Donnerstag, 21.10.2026: Teammeeting um 10:00", kWoche},
        {"Dienstag, 12.05.2026 und Mittwoch",
         "Der 2026-05-12 ist ein Dienstag. Wochentage aus calendarTime übernehmen."},
        {"Am 22.10.2026 um 09:00: Team", ""},  // four characters are never matched
        {"21.10.2026\r\nTeammeeting 10:00–11:00", ""},
        {"21.10.2026\nTeammeeting 9:00", kZeit},
        {"22.10.2026 Teammeeting", kDatum},
        {"22.10.2026 Urlaub", ""},
        {"23.10.2026 Urlaub", kDatum},
        {"23.10.2026 Messe", ""},
        {"21.10.2026 Urlaub 10:00", kZeit},
        {"Teammeeting 24:00 oder 25:00 oder 10:60", kZeit},
        {"Teammeeting 123:00", ""},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(kalenderantwort_pruefen(f.antwort, fakten).value_or(""), f.fehler) << f.antwort;
    // With no facts nothing is checked: the 21st is a Wednesday, yet this wrong weekday passes.
    EXPECT_FALSE(kalenderantwort_pruefen("Donnerstag, 21.10.2026", {}));
    EXPECT_EQ(kalenderbelege_text({fakten[0]}),
              "Diese Zeitangaben sind durch die gelesenen Kalendereinträge belegt:\n\n- "
              "**Teammeeting** · Mittwoch, 21.10.2026 · 10:00–11:00 Uhr (Europe/Berlin) · "
              "Postfach: k\n\nDie Verfügbarkeit an weiteren Tagen ist damit noch nicht "
              "bestätigt.");
}

}  // namespace
}  // namespace kelvo::mitarbeiter
