/*
 * Plays one sequence of adds and removals against a fake Exchange server: two calendars are added,
 * several adds are refused and one calendar is removed. The steps build on each other, because the
 * stored list and the fake's log carry over from one to the next.
 */
#include "app/planung/abonnements.hpp"

#include <gtest/gtest.h>

#include "app/planung/kalender.hpp"
#include "app/planung/speicher.hpp"
#include "app/planung/test_planung.hpp"
#include "core/json.hpp"
#include "ews/testdata/ews_fake.hpp"

namespace kelvo::app {
namespace {

class Planungsabonnements : public test::Planungsablage {
  protected:
    // The account points at the fake's endpoint, so the read made by an add lands in the log that
    // the test checks.
    void SetUp() override {
        test::Planungsablage::SetUp();
        ews_konto("max@example.test", fake.endpunkt());
        anmeldung("max@example.test");
    }
    ews::test::EwsFake fake;
};

TEST_F(Planungsabonnements, HinzufuegenNachDerServerpruefungUndEntfernen) {
    // The address is stored trimmed and in lower case, and the blank name falls back to it.
    auto r = planning_kalender_hinzufuegen(
        {{"parent", "max@example.test"}, {"address", "  Chef@Example.TEST "}, {"name", "   "}},
        umgebung());
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(core::json::dump(*r),
              R"({"calendar":{"address":"chef@example.test","id":"[\"max@example.test\",)"
              R"(\"chef@example.test\"]","name":"chef@example.test","parent":"max@example.test",)"
              R"("removable":true,"shared":true}})");
    EXPECT_EQ(fake.operationen(), std::vector<std::string>{"FindItem"});  // a read only
    EXPECT_EQ(
        meta(kPlanungKalenderSchluessel),
        R"([{"parent":"max@example.test","address":"chef@example.test","name":"chef@example.test"}])");

    // Exactly at the limit: 100 characters, which are 200 bytes in UTF-8.
    const std::string hundert = [] {
        std::string s;
        for (int i = 0; i < 100; ++i) s += "ä";
        return s;
    }();
    ASSERT_TRUE(planning_kalender_hinzufuegen(
        {{"parent", "max@example.test"}, {"address", "b@example.test"}, {"name", hundert}},
        umgebung()));
    // Empties the log, so the check after the loop sees only requests made by the refused adds.
    fake.leeren();
    // Each case stops at a different check, all before the server is asked. CHEF@ matches the
    // stored calendar once lowered, hundert plus one letter is 101 characters, and weg@ names no
    // account, which shows when the adapter is looked up.
    const std::pair<nlohmann::json, std::string> faelle[] = {
        {{{"parent", "max@example.test"}, {"address", "CHEF@example.test"}},
         "Dieser Kalender ist bereits eingerichtet."},
        {{{"parent", "Max@example.test"}, {"address", "MAX@example.test"}},
         "Der eigene Kalender ist bereits in der Liste."},
        {{{"parent", "max@example.test"}, {"address", "c@example.test"}, {"name", hundert + "a"}},
         "Der Kalendername darf höchstens 100 Zeichen haben."},
        {{{"parent", "weg@example.test"}, {"address", "c@example.test"}},
         std::string(kEwsKontoFehlt)},
        {{{"address", "c@example.test"}}, "Das Feld „parent“ fehlt."},
    };
    for (const auto& [args, text] : faelle)
        EXPECT_EQ(planning_kalender_hinzufuegen(args, umgebung()).error(), text);
    EXPECT_TRUE(fake.protokoll().empty());

    // The calendar that Exchange does not share: nothing stored.
    const auto vorher = meta(kPlanungKalenderSchluessel);
    // From here the fake answers with an error, so list_events fails and the add returns before it
    // takes the lock.
    fake.modus(ews::test::EwsFake::Modus::fehler_500);
    auto abgelehnt = planning_kalender_hinzufuegen(
        {{"parent", "max@example.test"}, {"address", "d@example.test"}}, umgebung());
    ASSERT_FALSE(abgelehnt);
    EXPECT_TRUE(abgelehnt.error().starts_with(
        "Der Kalender wurde nicht hinzugefügt. Bitte die Kalenderfreigabe für max@example.test "
        "prüfen: "))
        << abgelehnt.error();
    EXPECT_EQ(meta(kPlanungKalenderSchluessel), vorher);

    const auto chef = planungskalender_id("max@example.test", "chef@example.test");
    // The own calendar is in the view but not in the stored list, and a trailing blank makes
    // another id, since ids compare byte for byte.
    for (const std::string& id :
         {planungskalender_id("max@example.test", "max@example.test"), chef + " "})
        EXPECT_EQ(planning_kalender_entfernen({{"calendarId", id}}, umgebung()).error(),
                  "Dieser Kalender wird über die Kelvo-Konten verwaltet. Er kann hier "
                  "ausgeblendet werden.");
    EXPECT_EQ(meta(kPlanungKalenderSchluessel), vorher);
    auto entfernt = planning_kalender_entfernen({{"calendarId", chef}}, umgebung());
    ASSERT_TRUE(entfernt) << entfernt.error();
    EXPECT_EQ(core::json::dump(*entfernt), R"({"removed":true})");
    auto rest = planning_abonnements_laden(db());
    ASSERT_TRUE(rest);
    ASSERT_EQ(rest->size(), 1u);
    EXPECT_EQ((*rest)[0].address, "b@example.test");
}

}  // namespace
}  // namespace kelvo::app
