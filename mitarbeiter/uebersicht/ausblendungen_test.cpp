/*
 * Checks the dismissal store against a test database and the reader of its JSON input against
 * literal texts. The fixture writes through uebersicht_ausblenden at a fixed time and reads back
 * through the loader or with plain SQL, so both the stored rows and the loaded values are pinned.
 * Together the tests fix the limits, what remains after an error, the time span per kind and the
 * tidying of old rows.
 */
#include "mitarbeiter/uebersicht/ausblendungen.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

constexpr std::int64_t kJetzt = 1'800'000'000'000;

// "ä" takes two bytes in UTF-8, so umlaute(300) is 600 bytes long. The key limit tested with it
// therefore counts characters.
std::string umlaute(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += "ä";
    return s;
}

struct Ausblendungen : ::testing::Test {
    test::Ablage a;
    Ergebnis<void> ausblenden(const std::vector<Ausblendung>& e, std::int64_t jetzt = kJetzt) {
        return uebersicht_ausblenden(a.db.verbindung, e, jetzt);
    }
    std::int64_t zeilen() { return a.zahl("SELECT count(*) FROM overview_dismissed"); }
    // -1 means that there is no entry. It has to differ from 0, because AufraeumenNach35Tagen
    // stores 0 as a real value.
    std::int64_t bis(const std::string& kind, const std::string& key) {
        auto m = uebersicht_ausblendungen_laden(a.db.verbindung, kind);
        EXPECT_TRUE(m);
        const auto it = m->find(key);
        return it == m->end() ? -1 : it->second;
    }
};

TEST_F(Ausblendungen, GrenzenDerEintraegeUndSchluessel) {
    std::vector<Ausblendung> viele;
    // The number of entries is checked before the first write: 501 leave no row behind, 500 all go
    // in.
    for (int i = 0; i < 501; ++i) viele.push_back({"job", std::to_string(i), std::nullopt});
    EXPECT_EQ(ausblenden(viele).error().text, kZuVieleEintraege);
    EXPECT_EQ(zeilen(), 0);
    viele.pop_back();
    ASSERT_TRUE(ausblenden(viele));
    EXPECT_EQ(zeilen(), 500);

    struct Fall {
        Ausblendung e;
        bool gut;
    };
    // Kinds are compared exactly, so "Job" is refused just like the unknown "server".
    const std::vector<Fall> faelle = {
        {{"background", umlaute(300), std::nullopt}, true},
        {{"background", umlaute(301), std::nullopt}, false},
        {{"run", "", std::nullopt}, false},
        {{"Job", "1", std::nullopt}, false},
        {{"server", "1", std::nullopt}, false},
        {{"action", "7", std::nullopt}, true},
    };
    for (const auto& f : faelle) {
        auto r = ausblenden({f.e});
        EXPECT_EQ(r.has_value(), f.gut) << f.e.kind << " " << f.e.key.size();
        if (!f.gut) {
            EXPECT_EQ(r.error().text, kNichtAusblendbar);
        }
    }
    EXPECT_EQ(bis("background", umlaute(300)), kJetzt);
}

TEST_F(Ausblendungen, EinFehlerBehaeltDieFruherenUndRaeumtNichtAuf) {
    a.sql("INSERT INTO overview_dismissed VALUES('job','alt',1,1)");
    // "jobs" is no valid kind. The entry before it stays stored, the one after it is not reached,
    // and the old row with time 1 survives because no tidying ran.
    auto r = ausblenden(
        {{"job", "1", std::nullopt}, {"jobs", "2", std::nullopt}, {"job", "3", std::nullopt}});
    EXPECT_EQ(r.error().text, kNichtAusblendbar);
    EXPECT_EQ(bis("job", "1"), kJetzt);
    EXPECT_EQ(bis("job", "3"), -1);
    EXPECT_EQ(bis("job", "alt"), 1);
    // An empty list only tidies up.
    ASSERT_TRUE(ausblenden({}));
    EXPECT_EQ(bis("job", "alt"), -1);
    EXPECT_EQ(zeilen(), 1);
}

TEST_F(Ausblendungen, ZeitraumJeArt) {
    struct Fall {
        Ausblendung e;
        std::int64_t erwartet;
    };
    // `until` counts for background alone and is capped at the time of the call: 5 s ahead becomes
    // kJetzt, 5 s back stays as sent. Jobs and runs get kJetzt whatever was sent.
    const std::vector<Fall> faelle = {
        {{"background", "zukunft", kJetzt + 5'000}, kJetzt},
        {{"background", "vergangen", kJetzt - 5'000}, kJetzt - 5'000},
        {{"background", "ohne", std::nullopt}, kJetzt},
        {{"job", "4", kJetzt - 5'000}, kJetzt},
        {{"run", "r-1", 17}, kJetzt},
    };
    for (const auto& f : faelle) {
        ASSERT_TRUE(ausblenden({f.e}));
        EXPECT_EQ(bis(f.e.kind, f.e.key), f.erwartet) << f.e.key;
    }
    // A smaller `until` later keeps the larger one but renews the time of the dismissal.
    ASSERT_TRUE(ausblenden({{"background", "g", kJetzt - 100}}));
    ASSERT_TRUE(ausblenden({{"background", "g", kJetzt - 900}}, kJetzt + 50));
    EXPECT_EQ(bis("background", "g"), kJetzt - 100);
    EXPECT_EQ(a.zahl("SELECT zeit FROM overview_dismissed WHERE key='g'"), kJetzt + 50);
}

TEST_F(Ausblendungen, AufraeumenNach35Tagen) {
    // The fourth column is the time that ages a row. Exactly at the limit it stays, one
    // millisecond older it goes. The third column, 0 here, is what bis() returns.
    a.sql("INSERT INTO overview_dismissed VALUES('job','genau',0," +
          std::to_string(kJetzt - kAusblendungAufbewahrenMs) + "),('job','aelter',0," +
          std::to_string(kJetzt - kAusblendungAufbewahrenMs - 1) + ")");
    ASSERT_TRUE(ausblenden({{"action", "1", std::nullopt}}));
    EXPECT_EQ(bis("job", "genau"), 0);
    EXPECT_EQ(bis("job", "aelter"), -1);
    auto leer = uebersicht_ausblendungen_laden(a.db.verbindung, "run");
    ASSERT_TRUE(leer);
    EXPECT_TRUE(leer->empty());
}

TEST(AusblendungenLesen, BeideFormenUndFalscheWerte) {
    // Objects and arrays may be mixed in one list, unknown members are ignored, and a missing
    // `until` reads the same as null.
    auto gut = ausblendungen_lesen(json::parse(
        R"([{"kind":"background","key":"x","until":5,"extra":1},["run","r"],["job","3",null],{"kind":"action","key":"2","until":null}])"));
    ASSERT_TRUE(gut);
    ASSERT_EQ(gut->size(), 4u);
    EXPECT_EQ((*gut)[0].until, 5);
    EXPECT_EQ((*gut)[1].kind, "run");
    EXPECT_FALSE((*gut)[2].until);
    EXPECT_FALSE((*gut)[3].until);
    // Wrong types are refused, not converted: a numeric key, a text or fractional `until`, and
    // 2^64-1, which does not fit a signed 64-bit integer.
    for (const char* falsch :
         {R"({"kind":"job","key":"1"})", R"([{"kind":"job"}])", R"([["job"]])", R"([["job",1]])",
          R"([{"kind":"job","key":"1","until":"5"}])", R"([["job","1",1.5]])",
          R"([["job","1",2,3]])", R"([{"kind":"job","key":"1","until":18446744073709551615}])",
          R"([7])"})
        EXPECT_EQ(ausblendungen_lesen(json::parse(falsch)).error().text, kEintraegeUngueltig)
            << falsch;
}

}  // namespace
}  // namespace kelvo::mitarbeiter
