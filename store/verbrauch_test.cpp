/*
 * Checks the booking and evaluation of token usage against real SQLite stores. The first two tests
 * open the same directory twice, so that one connection writes while the other books without
 * waiting. The remaining tests take a store from speicher_mit_konten, fill it through buchen where
 * they need rows, and compare exact sums, group order and filter results.
 */
#include "store/verbrauch.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/testdata/testordner.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::store {
namespace {

using test::speicher_mit_konten;

// A failed ASSERT_TRUE leaves only this function, which must return void for it; the calling test
// runs on, marked as failed.
void buchen(Store& s, std::string konto, std::string anlass, std::string modell, std::uint32_t ein,
            std::uint32_t aus, std::int64_t wann, std::optional<std::int64_t> gespraech = {}) {
    auto r =
        store_record_llm_verbrauch(s, LlmVerbrauch{std::move(konto), std::move(anlass),
                                                   std::move(modell), ein, aus, wann, gespraech});
    ASSERT_TRUE(r) << r.error().text();
}

// A sync pass holds tarvex.db's write lock for a whole page: the co-worker's
// rows are refused at once instead of waiting for it, none of them stored,
// and go in together once the writer is done.
TEST(Verbrauch, OhneWartenNebenEinemSchreiber) {
    platform::test::Testordner ordner;
    auto s = store_open_in_data_dir(ordner.pfad());
    // A second connection to the same database file; a single connection would not be locked out
    // by its own transaction.
    auto schreiber = store_open_in_data_dir(ordner.pfad());
    ASSERT_TRUE(s && schreiber);
    const std::vector<LlmVerbrauch> zeilen{{"", "desktop-agent", "m", 10, 5, 100, 7},
                                           {"", "themenrouting", "m", 1, 1, 110, std::nullopt}};
    // Takes the write lock without changing a row, so the later count of 0 speaks for the refused
    // batch alone.
    ASSERT_TRUE(schreiber->db().stapel("BEGIN IMMEDIATE"));
    auto belegt = store_record_llm_verbrauch_ohne_warten(*s, zeilen);
    ASSERT_FALSE(belegt);
    EXPECT_TRUE(belegt.error().belegt()) << belegt.error().text();
    ASSERT_TRUE(schreiber->db().stapel("COMMIT"));
    EXPECT_EQ(test::text(*s, "SELECT count(*) FROM llm_verbrauch"), "0");
    // The connection waits for other writers again as before.
    EXPECT_EQ(test::text(*s, "PRAGMA busy_timeout"), "5000");

    ASSERT_TRUE(store_record_llm_verbrauch_ohne_warten(*s, zeilen));
    EXPECT_EQ(test::text(*s,
                         "SELECT group_concat(anlass||'/'||coalesce(conversation_id,'-'),' ') "
                         "FROM llm_verbrauch"),
              "desktop-agent/7 themenrouting/-");
}

// A sync pass leaves thousands of pages in the log for its own copier; a booking beside it does
// not copy them into the database inside its commit (a step would wait for that), an ordinary
// write still does.
TEST(Verbrauch, OhneWartenKopiertKeinFremdesLog) {
    platform::test::Testordner ordner;
    auto s = store_open_in_data_dir(ordner.pfad());
    auto schreiber = store_open_in_data_dir(ordner.pfad());
    ASSERT_TRUE(s && schreiber);
    const auto pruefpunkt = test::text(*s, "PRAGMA wal_autocheckpoint");
    // With a value of 0 the ordinary booking at the end would not copy the log either, and the
    // test could not show the difference.
    ASSERT_NE(pruefpunkt, "0");
    ASSERT_TRUE(schreiber->db().stapel(
        "PRAGMA wal_autocheckpoint = 0; CREATE TABLE gross (b BLOB); BEGIN; "
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
        "INSERT INTO gross SELECT randomblob(4000) FROM n; COMMIT"));
    const auto datei = ordner / "tarvex.db";
    // Pages in the log reach the main file only when they are copied, so its size shows whether a
    // commit did that.
    const auto vorher = std::filesystem::file_size(datei);
    const std::vector<LlmVerbrauch> zeilen{{"", "desktop-agent", "m", 10, 5, 100, 7}};
    ASSERT_TRUE(store_record_llm_verbrauch_ohne_warten(*s, zeilen));
    EXPECT_EQ(std::filesystem::file_size(datei), vorher);
    EXPECT_EQ(test::text(*s, "SELECT count(*) FROM llm_verbrauch"), "1");
    EXPECT_EQ(test::text(*s, "PRAGMA wal_autocheckpoint"), pruefpunkt);
    buchen(*s, "", "desktop-agent", "m", 1, 1, 200);
    EXPECT_GT(std::filesystem::file_size(datei), vorher);
}

TEST(Verbrauch, LeeresFenster) {
    auto s = speicher_mit_konten();
    auto b = store_llm_verbrauch_auswerten(s, VerbrauchsFilter{0, 100, {}, {}, {}});
    ASSERT_TRUE(b) << b.error().text();
    EXPECT_EQ(b->totals, TokenUsageTotals{});
    EXPECT_TRUE(b->rows.empty());
    EXPECT_FALSE(b->rowsTruncated);
    EXPECT_FALSE(b->conversationTrackingFirstRecordMs);
    EXPECT_EQ(store_sum_llm_verbrauch(s, 0).value(), VerbrauchSumme{});
    // Pins the field names and their order, and that an empty optional is written as null.
    EXPECT_EQ(core::json::to_json(*b),
              R"({"totals":{"inputTokens":0,"outputTokens":0,"totalTokens":0,"calls":0,)"
              R"("zeroTokenCalls":0,"unassignedCalls":0,"firstRecordedAtMs":null,)"
              R"("lastRecordedAtMs":null},"rows":[],"rowsTruncated":false,)"
              R"("conversationTrackingFirstRecordMs":null})");
}

TEST(Verbrauch, SummenGruppenUndFilter) {
    auto s = speicher_mit_konten();
    buchen(s, "a", "chat", "m1", 10, 5, 100, 7);
    buchen(s, "A", "chat", "m1", 1, 1, 110);
    buchen(s, "a", "kurz", "M1", 0, 0, 120);
    buchen(s, "b", "chat", "m1", 0, 5, 130, 8);
    buchen(s, "a", "chat", "m1", 100, 100, 200);  // outside [100, 200)
    // The overload without a conversation; at time 50 the call lies before the window and must not
    // show in the sums.
    ASSERT_TRUE(store_record_llm_verbrauch(s, "c", "x", "m", 1, 2, 50));
    EXPECT_EQ(test::text(s, "SELECT quote(conversation_id) FROM llm_verbrauch WHERE konto='c'"),
              "NULL");

    auto b = store_llm_verbrauch_auswerten(s, VerbrauchsFilter{100, 200, {}, {}, {}}).value();
    // Input is 10+1+0+0 = 11 and output 5+1+0+5 = 11; one call has no tokens, two have no
    // conversation.
    EXPECT_EQ(b.totals, (TokenUsageTotals{11, 11, 22, 4, 1, 2, 100, 130}));
    const std::vector<VerbrauchGruppe> gruppen{
        {"a", "chat", "m1", 10, 5, 15, 1},
        {"b", "chat", "m1", 0, 5, 5, 1},
        {"A", "chat", "m1", 1, 1, 2, 1},  // case keeps groups apart
        {"a", "kurz", "M1", 0, 0, 0, 1},  // no tokens: last
    };
    EXPECT_EQ(b.rows, gruppen);
    EXPECT_EQ(b.conversationTrackingFirstRecordMs, 100);

    struct Fall {
        const char* name;
        VerbrauchsFilter filter;
        std::int64_t aufrufe;
        std::int64_t ohne_gespraech;
    };
    // The numbers are the calls and those without a conversation. Account A also finds a, at 100,
    // 110 and 120; model m1 leaves out M1 at 120, so 100, 110 and 130 remain.
    const Fall faelle[] = {
        {"Konto ohne Gross/Klein", {100, 200, {}, std::string("A"), {}}, 3, 2},
        {"Modell exakt", {100, 200, {}, {}, std::string("m1")}, 3, 1},
        {"Gespraech", {100, 200, 7, {}, {}}, 1, 0},
        {"ein Zeitpunkt", {110, 111, {}, {}, {}}, 1, 1},
    };
    for (const auto& f : faelle) {
        auto r = store_llm_verbrauch_auswerten(s, f.filter).value();
        EXPECT_EQ(r.totals.calls, f.aufrufe) << f.name;
        EXPECT_EQ(r.totals.unassignedCalls, f.ohne_gespraech) << f.name;
    }
    auto einzeln = store_llm_verbrauch_auswerten(s, VerbrauchsFilter{110, 111, {}, {}, {}}).value();
    EXPECT_EQ(einzeln.totals.firstRecordedAtMs, einzeln.totals.lastRecordedAtMs);

    // There is no upper bound here: the times 120, 130 and 200 give input 0+0+100 and output
    // 0+5+100.
    EXPECT_EQ(store_sum_llm_verbrauch(s, 120).value(), (VerbrauchSumme{100, 105, 3}));
    // Bookings at 100 and 200 join in a/chat as 10+100 and 5+100; the call at 50 is too early.
    EXPECT_EQ(store_llm_verbrauch_nach_konto_anlass(s, 100).value(),
              (std::vector<VerbrauchKontoAnlass>{{"a", "chat", 110, 105, 2},
                                                 {"b", "chat", 0, 5, 1},
                                                 {"A", "chat", 1, 1, 1},
                                                 {"a", "kurz", 0, 0, 1}}));
}

TEST(Verbrauch, HoechstensZweihundertGruppen) {
    for (int gruppen : {200, 250}) {
        auto s = speicher_mit_konten();
        // One transaction for the whole loop spares a commit per row; it works because a single
        // booking opens no transaction of its own.
        ASSERT_TRUE(s.db().stapel("BEGIN"));
        for (int i = 0; i < gruppen; ++i)
            buchen(s, "a", "anlass-" + std::to_string(i), "m", static_cast<std::uint32_t>(i), 0, 1);
        ASSERT_TRUE(s.db().stapel("COMMIT"));
        auto b = store_llm_verbrauch_auswerten(s, VerbrauchsFilter{0, 10, {}, {}, {}}).value();
        // With 250 groups, 200 rows remain while the totals still count 250 calls; the largest
        // input is 249, since i starts at 0.
        EXPECT_EQ(b.rows.size(), 200u);
        EXPECT_EQ(b.rowsTruncated, gruppen > 200);
        EXPECT_EQ(b.totals.calls, gruppen);
        EXPECT_EQ(b.rows.front().inputTokens, gruppen - 1);  // largest first
    }
}

}  // namespace
}  // namespace kelvo::store
