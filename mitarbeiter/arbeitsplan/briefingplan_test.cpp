/*
 * Runs the daily briefing from the due check to the stored message, with fixed milliseconds passed
 * in place of a clock. The tests store a plan, play the services at chosen moments, then count
 * messages and read the stored day. State carries on within a test, so the order of its calls
 * matters: the day stored by one step decides whether the next finds anything due.
 */
#include "mitarbeiter/arbeitsplan/briefingplan.hpp"

#include <gtest/gtest.h>

#include "mitarbeiter/briefing/testdata/test_arbeitsplan.hpp"
#include "mitarbeiter/speicher/einstellungen/einstellungen.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

constexpr std::int64_t kMontag0830 = 1'709'537'400'000;  // 4 March 2024, Berlin

struct Briefingplan : ::testing::Test, test::Arbeitsplanlage {
    Zyklusdienste d;
    Briefingplan() { arbeitsplan_dienste_setzen(d, b); }

    void planen(const std::string& zone, bool werktags = true, std::int64_t gespraech = 1) {
        Einstellungen e;
        e.aktiv = true;
        e.briefing = {.aktiv = true,
                      .uhrzeit = "08:30",
                      .zeitzone = zone,
                      .werktags = werktags,
                      .gespraech = gespraech};
        // Replaces the whole stored settings, so a second call within a test moves the plan while
        // the stored briefing day stays.
        ASSERT_TRUE(meta_schreiben(db, "einstellungen", core::json::to_json(e)));
    }
    // The cycle's road: due, the target conversation, build, write.
    void pruefen(std::int64_t jetzt) {
        auto f = d.briefing_faellig(db, jetzt);
        ASSERT_TRUE(f) << f.error();
        if (!*f) return;
        ASSERT_TRUE(gespraech_vorhanden_pruefen(db, (*f)->plan.gespraech));
        auto text = d.tagesbriefing_erstellen(db, ordner.pfad(), jetzt, **f);
        // Back to conversation 1 before the assertion, so a failed build leaves the handle there
        // too. The write takes its target from the plan in `f`, not from the handle.
        db.gespraech = 1;
        ASSERT_TRUE(text) << text.error();
        ASSERT_TRUE(d.briefing_speichern(db, **f, *text, jetzt));
    }
    std::int64_t briefings() {
        return zahl("SELECT count(*) FROM nachrichten WHERE rolle='briefing'");
    }
    std::string tag() { return text("SELECT wert FROM meta WHERE id='briefing:tag'"); }
};

TEST_F(Briefingplan, EinmalAmTagAbDerGeplantenMinute) {
    const auto ziel = gespraech();
    planen("Europe/Berlin", true, ziel);
    pruefen(kMontag0830 - 1);
    EXPECT_EQ(briefings(), 0);
    pruefen(kMontag0830);
    EXPECT_EQ(briefings(), 1);
    EXPECT_EQ(tag(), "2024-03-04");
    const auto gespeichert =
        json::parse(text("SELECT text FROM nachrichten WHERE rolle='briefing'"));
    EXPECT_EQ(gespeichert["gespraech"], ziel);
    EXPECT_EQ(gespeichert["datum"], "2024-03-04");
    EXPECT_EQ(zahl("SELECT gespraech FROM nachrichten WHERE rolle='briefing'"), ziel);
    // The two later Monday times stop at the stored day; Saturday stops at the working-day rule.
    for (std::int64_t spaeter : {kMontag0830 + 1, kMontag0830 + 10 * 3'600'000,
                                 // Saturday, 9 March, 09:00
                                 std::int64_t{1'709'971'200'000}})
        pruefen(spaeter);
    EXPECT_EQ(briefings(), 1);
    // Every day the plan asks for: Saturday too.
    planen("Europe/Berlin", false, ziel);
    // The same Saturday moment that gave nothing above is due once the plan no longer asks for
    // working days only.
    pruefen(1'709'971'200'000);
    EXPECT_EQ(briefings(), 2);
    EXPECT_EQ(tag(), "2024-03-09");
}

TEST_F(Briefingplan, ZeitzoneZurueckgestellteUhrUndArchiviertesZiel) {
    // 02:00 in New York is 08:00 in Berlin: not yet due there.
    planen("America/New_York");
    pruefen(1'709'535'600'000);
    EXPECT_EQ(briefings(), 0);
    // This is 13:30 UTC, 08:30 in New York: the first due millisecond there.
    pruefen(1'709'559'000'000);
    EXPECT_EQ(tag(), "2024-03-04");
    // A stored day after today (the clock was set back) holds until the date passes.
    planen("Europe/Berlin");
    ASSERT_TRUE(meta_schreiben(db, "briefing:tag", "2024-03-06"));
    pruefen(1'709'625'600'000);  // Tuesday 5 March, 09:00
    EXPECT_EQ(briefings(), 1);
    pruefen(1'709'798'400'000);  // Thursday 7 March, 09:00
    EXPECT_EQ(briefings(), 2);
    EXPECT_EQ(tag(), "2024-03-07");
    // An archived target gets nothing, silently.
    const auto archiv = gespraech(true);
    planen("Europe/Berlin", false, archiv);
    // Friday 8 March, 09:00 in Berlin. The stored day is 7 March, so only the archived
    // conversation keeps the briefing from being due.
    auto f = tagesbriefing_faellig(db, 1'709'884'800'000);
    ASSERT_TRUE(f);
    EXPECT_FALSE(*f);
}

TEST_F(Briefingplan, DasSchreibenPrueftPlanUndTagErneut) {
    planen("Europe/Berlin");
    auto f = tagesbriefing_faellig(db, kMontag0830);
    ASSERT_TRUE(f && *f);
    // The user moved the plan between build and write: nothing is written.
    planen("Europe/Paris");
    // Paris shares Berlin's clock, so day and due moment are unchanged; the different zone in the
    // plan is what makes this false.
    auto r = tagesbriefing_schreiben(db, **f, kMontag0830, json::object());
    ASSERT_TRUE(r) << r.error();
    EXPECT_FALSE(*r);
    planen("Europe/Berlin");
    // With the old plan back, `f` matches again. The second call finds the day stored and writes
    // nothing.
    EXPECT_TRUE(*tagesbriefing_schreiben(db, **f, kMontag0830, json::object()));
    EXPECT_FALSE(*tagesbriefing_schreiben(db, **f, kMontag0830, json::object()));
    EXPECT_EQ(briefings(), 1);
    // An invalid stored plan fails every check of an active plan.
    sql(R"(UPDATE meta SET wert='{"aktiv":true,"briefing":{"aktiv":true,"uhrzeit":"8:30"}}' WHERE id='einstellungen')");
    // The day is already stored, but the plan is checked before the stored day is read, so the
    // error comes instead of an empty answer.
    EXPECT_EQ(tagesbriefing_faellig(db, kMontag0830).error().text,
              "Bitte eine Uhrzeit im Format HH:MM angeben.");
}

}  // namespace
}  // namespace kelvo::mitarbeiter
