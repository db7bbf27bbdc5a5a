/*
 * Checks the event cache against a real settings value: identity and exact window, unreadable
 * text, both limits and dropping by calendar. The tests write either through
 * planning_termine_cache_schreiben or, to set up a state without eviction, straight into the
 * settings value through the fixture.
 */
#include "app/planung/termincache.hpp"

#include <gtest/gtest.h>

#include "app/planung/speicher.hpp"
#include "app/planung/test_planung.hpp"
#include "core/json.hpp"

namespace kelvo::app {
namespace {

using Planungscache = test::Planungsablage;

// An answer with no events, whose fetch time is what decides its age at eviction.
nlohmann::json antwort(std::int64_t abgerufen) {
    return {{"cached", false},
            {"calendarName", nullptr},
            {"events", nlohmann::json::array()},
            {"fetchedAtMs", abgerufen},
            {"warnings", nlohmann::json::array()}};
}

TEST_F(Planungscache, KennungUndGenauesFenster) {
    // The id is itself JSON text, so its quotes must come out escaped inside the identity.
    EXPECT_EQ(planning_cache_kennung(R"(["a","b"])", -5, 7), R"(["[\"a\",\"b\"]",-5,7])");
    ASSERT_TRUE(planning_termine_cache_schreiben(db(), "A", 0, 100, antwort(1)));
    ASSERT_TRUE(planning_termine_cache_schreiben(db(), "A", 0, 100, antwort(2)));
    auto treffer = planning_termine_cache_lesen(db(), "A", 0, 100);
    ASSERT_TRUE(treffer && *treffer);
    EXPECT_EQ((**treffer)["fetchedAtMs"], 2);
    // An end one millisecond later is another window and finds nothing, although it covers the
    // stored one.
    EXPECT_FALSE(*planning_termine_cache_lesen(db(), "A", 0, 101));
    EXPECT_FALSE(*planning_termine_cache_lesen(db(), "B", 0, 100));
    EXPECT_EQ(meta(kPlanungTermineSchluessel),
              R"({"[\"A\",0,100]":{"cached":false,"calendarName":null,"events":[],)"
              R"("fetchedAtMs":2,"warnings":[]}})");
}

TEST_F(Planungscache, UnlesbarerWertIstLeer) {
    // The first text fails to parse; the second parses but is no object. Both must load as empty
    // and be replaceable by a write.
    for (const char* wert : {"kein json", "[1,2]"}) {
        meta(kPlanungTermineSchluessel, wert);
        auto cache = planning_termine_cache_laden(db());
        ASSERT_TRUE(cache);
        EXPECT_TRUE(cache->empty());
        ASSERT_TRUE(planning_termine_cache_schreiben(db(), "A", 0, 1, antwort(1)));
        EXPECT_EQ(planning_termine_cache_laden(db())->size(), 1u);
    }
}

TEST_F(Planungscache, DerHundertneunundzwanzigsteVerdraengtDenAeltesten) {
    Termincache cache;
    // Gives K100 to K227 with times 1000 to 1127. With three digits throughout, the map's text
    // order is also the numeric order.
    for (int i = 0; i < 128; ++i)
        cache[planning_cache_kennung("K" + std::to_string(100 + i), 0, 1)] = antwort(1000 + i);
    // Two equally old entries at 5: the identity that sorts first goes; 1.5 and missing count 0.
    cache[planning_cache_kennung("K100", 0, 1)] = antwort(5);
    cache[planning_cache_kennung("K101", 0, 1)] = antwort(5);
    meta(kPlanungTermineSchluessel, planning_termine_cache_text(cache));
    // The 129th entry forces one eviction. K100 and K101 share the lowest time, 5, so only K100
    // goes.
    ASSERT_TRUE(planning_termine_cache_schreiben(db(), "NEU", 0, 1, antwort(9999)));
    auto nach = *planning_termine_cache_laden(db());
    EXPECT_EQ(nach.size(), 128u);
    EXPECT_FALSE(nach.contains(planning_cache_kennung("K100", 0, 1)));
    EXPECT_TRUE(nach.contains(planning_cache_kennung("K101", 0, 1)));

    // K120 with 1.5 and K121 without a time both count as 0, which is below the 5 of K101. The two
    // writes that follow evict one entry apiece, first K120 and then K121, so K101 survives.
    auto bruch = antwort(0);
    bruch["fetchedAtMs"] = 1.5;
    nach[planning_cache_kennung("K120", 0, 1)] = bruch;
    nach[planning_cache_kennung("K121", 0, 1)].erase("fetchedAtMs");
    meta(kPlanungTermineSchluessel, planning_termine_cache_text(nach));
    ASSERT_TRUE(planning_termine_cache_schreiben(db(), "NEU2", 0, 1, antwort(9999)));
    ASSERT_TRUE(planning_termine_cache_schreiben(db(), "NEU3", 0, 1, antwort(9999)));
    nach = *planning_termine_cache_laden(db());
    EXPECT_FALSE(nach.contains(planning_cache_kennung("K120", 0, 1)));
    EXPECT_FALSE(nach.contains(planning_cache_kennung("K121", 0, 1)));
    EXPECT_TRUE(nach.contains(planning_cache_kennung("K101", 0, 1)));
}

TEST_F(Planungscache, AchtMebibyteGrenzeAufsByteGenau) {
    // One entry whose stored text is exactly the limit, then one byte more.
    const std::string rahmen = planning_termine_cache_text(
        {{planning_cache_kennung("A", 0, 1), {{"fetchedAtMs", 1}, {"p", ""}}}});
    // The frame already contains the quotes of the empty string, and an 'x' needs no escaping, so
    // one character adds exactly one byte.
    const std::string fuellung(kTermincacheBytes - rahmen.size(), 'x');
    nlohmann::json gross = {{"fetchedAtMs", 1}, {"p", fuellung}};
    ASSERT_TRUE(planning_termine_cache_schreiben(db(), "A", 0, 1, gross));
    EXPECT_EQ(meta(kPlanungTermineSchluessel)->size(), kTermincacheBytes);
    gross["p"] = fuellung + "x";
    ASSERT_TRUE(planning_termine_cache_schreiben(db(), "A", 0, 1, gross));
    // One byte over the limit, the only entry is evicted and the empty object is stored; the
    // earlier answer that fitted is gone too.
    EXPECT_EQ(meta(kPlanungTermineSchluessel), "{}");
}

TEST_F(Planungscache, VerwerfenNachKalendern) {
    // The last two keys are no full identities: one is an array of two elements, the other does
    // not parse. They stay together with C, which makes three.
    Termincache cache{{planning_cache_kennung("A", 0, 1), 1},
                      {planning_cache_kennung("A", 5, 9), 2},
                      {planning_cache_kennung("B", 0, 1), 3},
                      {planning_cache_kennung("C", 0, 1), 4},
                      {"[\"A\",0]", 5},
                      {"kaputt", 6}};
    planning_termine_cache_verwerfen(cache, {"A", "B"});
    EXPECT_EQ(cache.size(), 3u);
    EXPECT_TRUE(cache.contains(planning_cache_kennung("C", 0, 1)));
    EXPECT_TRUE(cache.contains("kaputt"));
}

}  // namespace
}  // namespace kelvo::app
