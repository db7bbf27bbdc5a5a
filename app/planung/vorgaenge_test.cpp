/*
 * Tests the move journal directly on a test store, without any Exchange requests. The tests run
 * entries through pending, done and taken back, and read the stored text or repeat a call to see
 * which state an entry is in. Some write the journal text themselves to reach states that are
 * tedious to build up, such as a full or unreadable one. The last test poisons the planning lock
 * and therefore runs in a child process.
 */
#include "app/planung/vorgaenge.hpp"

#include <gtest/gtest.h>

#include "app/planung/kalender.hpp"
#include "app/planung/speicher.hpp"
#include "app/planung/termincache.hpp"
#include "app/planung/test_planung.hpp"
#include "core/json.hpp"

namespace kelvo::app {
namespace {

using Planungsjournal = test::Planungsablage;

const nlohmann::json kArgs = nlohmann::json::parse(R"({"eventId":"e1","startMs":5})");
// Must match the text in vorgaenge.cpp word for word, as must the one below.
constexpr const char* kUnbestaetigt =
    "Dieser Verschiebevorgang ist bereits eingetragen oder noch unbestätigt. Bitte beide "
    "Kalender aktualisieren; nicht erneut ausführen.";
constexpr const char* kAndererTermin =
    "Diese Vorgangskennung wurde bereits für einen anderen Termin verwendet.";

TEST_F(Planungsjournal, EintragenBestaetigenWiederholen) {
    auto r = planning_vorgang_eintragen(db(), "op", kArgs, {"A", "B"});
    ASSERT_TRUE(r) << r.error();
    // An empty optional inside a successful result: newly recorded, and the caller may send.
    EXPECT_FALSE(*r);
    // The same arguments do not help while the entry is pending, because the outcome of the first
    // call is unknown.
    EXPECT_EQ(planning_vorgang_eintragen(db(), "op", kArgs, {}).error(), kUnbestaetigt);
    ASSERT_TRUE(planning_vorgang_bestaetigen(db(), "op", {{"moved", true}}));
    auto journal = nlohmann::json::parse(*meta(kPlanungVorgaengeSchluessel));
    EXPECT_EQ(journal["op"]["state"], "done");
    EXPECT_EQ(journal["op"]["arguments"], kArgs);

    auto nochmal = planning_vorgang_eintragen(db(), "op", kArgs, {"A"});
    // Two layers are checked: the call succeeded, and it holds a stored result.
    ASSERT_TRUE(nochmal && *nochmal);
    EXPECT_EQ(**nochmal, (nlohmann::json{{"moved", true}}));
    // 5 against 5.0 and any other member are other arguments.
    for (const char* andere :
         {R"({"eventId":"e1","startMs":5.0})", R"({"eventId":"e2","startMs":5})",
          R"({"eventId":"e1","startMs":5,"x":null})"})
        EXPECT_EQ(planning_vorgang_eintragen(db(), "op", nlohmann::json::parse(andere), {}).error(),
                  kAndererTermin);
    EXPECT_EQ(planning_vorgang_eintragen(
                  db(), "op", nlohmann::json::parse(R"({"eventId":"e1","startMs":-5})"), {})
                  .error(),
              kAndererTermin);
}

TEST_F(Planungsjournal, EintragenVerwirftDieCachesDerKalender) {
    ASSERT_TRUE(planning_termine_cache_schreiben(db(), "A", 0, 1, {{"fetchedAtMs", 1}}));
    ASSERT_TRUE(planning_termine_cache_schreiben(db(), "B", 0, 1, {{"fetchedAtMs", 1}}));
    ASSERT_TRUE(planning_termine_cache_schreiben(db(), "C", 0, 1, {{"fetchedAtMs", 1}}));
    ASSERT_TRUE(planning_vorgang_eintragen(db(), "op", kArgs, {"A", "B"}));
    auto cache = *planning_termine_cache_laden(db());
    // A and B were named in the call and are gone; C was not and stays.
    ASSERT_EQ(cache.size(), 1u);
    EXPECT_TRUE(cache.contains(planning_cache_kennung("C", 0, 1)));
    // A repeat answered from the journal leaves the cache alone.
    ASSERT_TRUE(planning_vorgang_bestaetigen(db(), "op", nullptr));
    ASSERT_TRUE(planning_termine_cache_schreiben(db(), "A", 0, 1, {{"fetchedAtMs", 1}}));
    ASSERT_TRUE(planning_vorgang_eintragen(db(), "op", kArgs, {"A"}));
    // C from before and the newly written A: the repeat returned before reaching the step that
    // drops caches.
    EXPECT_EQ(planning_termine_cache_laden(db())->size(), 2u);
}

TEST_F(Planungsjournal, HoechstensHundertachtundzwanzig) {
    nlohmann::json journal = nlohmann::json::object();
    // Makes the keys p100 to p226, 127 open entries, one below the limit. Their arguments are
    // plain numbers, which is enough because only the entries themselves must be objects.
    for (int i = 0; i < 127; ++i)
        journal["p" + std::to_string(100 + i)] = {
            {"arguments", i}, {"at", 1}, {"state", "pending"}};
    meta(kPlanungVorgaengeSchluessel, core::json::dump(journal));
    ASSERT_TRUE(planning_vorgang_eintragen(db(), "neu", kArgs, {}));  // the 128th
    const auto voll = *meta(kPlanungVorgaengeSchluessel);
    EXPECT_EQ(planning_vorgang_eintragen(db(), "noch", kArgs, {}).error(),
              "Zu viele ungeklärte Verschiebevorgänge. Bitte vor weiteren Änderungen die "
              "Kalender prüfen.");
    // The refusal comes before any write, so the text is the same to the last character.
    EXPECT_EQ(meta(kPlanungVorgaengeSchluessel), voll);

    journal = nlohmann::json::parse(voll);
    // Three entries become done, at 50, 7 and 7. p101 and p102 are equally old and p101 comes
    // first in key order, so it is the one to go.
    journal["p100"] = {{"at", 50}, {"state", "done"}};
    journal["p101"] = {{"at", 7}, {"state", "done"}};
    journal["p102"] = {{"at", 7}, {"state", "done"}};
    meta(kPlanungVorgaengeSchluessel, core::json::dump(journal));
    ASSERT_TRUE(planning_vorgang_eintragen(db(), "noch", kArgs, {}));
    journal = nlohmann::json::parse(*meta(kPlanungVorgaengeSchluessel));
    // 128 entries, less p101, plus "noch".
    EXPECT_EQ(journal.size(), 128u);
    EXPECT_FALSE(journal.contains("p101"));
    EXPECT_TRUE(journal.contains("p102"));
    EXPECT_TRUE(journal.contains("noch"));
}

TEST_F(Planungsjournal, UnlesbarOderFehlend) {
    // No journal has been written yet. Confirming then fails, while recording would start a new
    // one.
    EXPECT_EQ(planning_vorgang_bestaetigen(db(), "op", 1).error(), "Verschiebestand ist unlesbar.");
    // Valid JSON, but an array and not an object.
    meta(kPlanungVorgaengeSchluessel, "[]");
    EXPECT_EQ(planning_vorgang_eintragen(db(), "op", kArgs, {}).error(),
              "Der Stand der Verschiebevorgänge ist unlesbar. Bitte die Planung prüfen.");
    EXPECT_EQ(planning_vorgang_bestaetigen(db(), "op", 1).error(), "Verschiebestand ist unlesbar.");
    // A done entry without a result and without a time.
    meta(kPlanungVorgaengeSchluessel,
         R"({"op":{"arguments":{"eventId":"e1","startMs":5},"state":"done"}})");
    EXPECT_EQ(planning_vorgang_bestaetigen(db(), "anderes", 1).error(), "Verschiebevorgang fehlt.");
    auto ohne_ergebnis = planning_vorgang_eintragen(db(), "op", kArgs, {});
    // The value is present and holds null, so the move still counts as done and is not sent again.
    ASSERT_TRUE(ohne_ergebnis && *ohne_ergebnis);
    EXPECT_TRUE((*ohne_ergebnis)->is_null());
}

TEST_F(Planungsjournal, ZuruecknehmenNurWasNochOffenUndGleichIst) {
    ASSERT_TRUE(planning_vorgang_eintragen(db(), "op", kArgs, {}));
    // Other arguments match no entry. The call succeeds all the same, and the next line shows that
    // the entry is still pending.
    ASSERT_TRUE(
        planning_vorgang_zuruecknehmen(db(), "op", nlohmann::json::parse(R"({"eventId":"x"})")));
    EXPECT_EQ(planning_vorgang_eintragen(db(), "op", kArgs, {}).error(), kUnbestaetigt);
    ASSERT_TRUE(planning_vorgang_zuruecknehmen(db(), "op", kArgs));
    // The entry is gone altogether, so the id can be recorded again below.
    EXPECT_EQ(meta(kPlanungVorgaengeSchluessel), "{}");
    ASSERT_TRUE(planning_vorgang_eintragen(db(), "op", kArgs, {}));
    ASSERT_TRUE(planning_vorgang_bestaetigen(db(), "op", 1));
    ASSERT_TRUE(planning_vorgang_zuruecknehmen(db(), "op", kArgs));  // done stays
    EXPECT_EQ(**planning_vorgang_eintragen(db(), "op", kArgs, {}), 1);
}

// In a child process: the poisoned lock stays poisoned for the rest of a run.
TEST_F(Planungsjournal, VergifteteSperre) {
    // The child reports through its exit code, 0 only if the four writing calls are refused and
    // the cache can still be read. std::_Exit ends it at once, without running destructors or exit
    // handlers.
    EXPECT_EXIT(
        {
            planungsspeicher_sperre().sperren()->vergiften();
            const bool ok =
                planning_vorgang_eintragen(db(), "op", kArgs, {}).error() == kPlanungsspeicherWeg &&
                planning_vorgang_bestaetigen(db(), "op", 1).error() == kPlanungsspeicherWeg &&
                planning_termine_cache_schreiben(db(), "A", 0, 1, 1).error() ==
                    kPlanungsspeicherWeg &&
                planning_name_merken(db(), "A", "N").error() == kPlanungsspeicherWeg &&
                planning_termine_cache_lesen(db(), "A", 0, 1).has_value();  // reads still work
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kelvo::app
