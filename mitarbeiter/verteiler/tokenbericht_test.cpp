/*
 * Books calls into the ledger of a test folder and checks what the report makes of them: bounds,
 * filters, totals, notes and the wording of refusals. Bookings go through a store opened on the
 * folder, reports through the runtime on that same folder, so a report sees what was booked before
 * it. The time of the call is passed in as a fixed instant, which makes "this month" and the upper
 * bound exact.
 */
#include "mitarbeiter/verteiler/tokenbericht.hpp"

#include <gtest/gtest.h>

#include "core/json.hpp"
#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"
#include "store/store.hpp"
#include "store/verbrauch.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

// 2024-03-15T12:00:00Z.
constexpr std::int64_t kJetzt = 1'710'504'000'000;

struct Tokenbericht : ::testing::Test {
    test::Ablage ablage;
    // Must come after `ablage`, whose folder it opens.
    app::Betrieb b = test::leserbetrieb(ablage.ordner.pfad());
    // Opens the store afresh for each booking and releases it on return. An ASSERT in here leaves
    // only this helper; the calling test goes on and fails later at its totals.
    void buchen(std::string konto, std::string anlass, std::string modell, std::uint32_t ein,
                std::uint32_t aus, std::int64_t wann, std::optional<std::int64_t> gespraech) {
        auto s = store::store_open_in_data_dir(ablage.ordner.pfad());
        ASSERT_TRUE(s);
        ASSERT_TRUE(store::store_record_llm_verbrauch(
            *s,
            {std::move(konto), std::move(anlass), std::move(modell), ein, aus, wann, gespraech}));
    }
    Ergebnis<json> bericht(std::string_view argumente, std::int64_t jetzt = kJetzt) {
        return tokenverbrauch_auswerten(ablage.db, b, json::parse(argumente), jetzt);
    }
    // Returns a fixed text on success, so that a case wrongly accepted shows up as a mismatch and
    // no missing error is read.
    std::string fehler(std::string_view argumente) {
        auto r = bericht(argumente);
        return r ? "kein Fehler" : r.error().text;
    }
};

TEST_F(Tokenbericht, OhneArgumenteDiesesMonats) {
    // The first call has tokens and a conversation, the second has neither and falls on the very
    // millisecond of the report. It must count, which gives two calls, one unassigned and one
    // without tokens.
    buchen("", "desktop-agent", "qwen3", 10, 5, kJetzt - 1000, 1);
    buchen("", "desktop-agent", "qwen3", 0, 0, kJetzt, std::nullopt);
    // February is outside "this month".
    buchen("a@x.de", "vergleich", "qwen3", 99, 99, 1'709'000'000'000, std::nullopt);
    auto r = bericht("{}");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["scope"], "profile");
    EXPECT_EQ((*r)["source"], "local_kelvo_usage_ledger");
    EXPECT_EQ((*r)["timeZone"], "Europe/Berlin");
    EXPECT_EQ((*r)["fromLocal"], "2024-03-01T00:00:00+01:00");
    // Noon UTC is 13:00 in Berlin, and the exclusive end lies one millisecond later.
    EXPECT_EQ((*r)["toLocalExclusive"], "2024-03-15T13:00:00.001+01:00");
    EXPECT_EQ(core::json::dump((*r)["usage"]["totals"]),
              R"({"calls":2,"firstRecordedAtMs":1710503999000,"inputTokens":10,)"
              R"("lastRecordedAtMs":1710504000000,"outputTokens":5,"totalTokens":15,)"
              R"("unassignedCalls":1,"zeroTokenCalls":1})");
    const auto& notes = (*r)["notes"];
    // Four standing notes and the one on calls without tokens.
    ASSERT_EQ(notes.size(), 5U);
    EXPECT_TRUE(notes[0].get<std::string>().starts_with("Gezählt sind nur"));
    EXPECT_TRUE(notes[3].get<std::string>().starts_with("Kosten und Restguthaben"));
    EXPECT_TRUE(notes[4].get<std::string>().starts_with("Aufrufe ohne positive Tokenzahlen"));
    EXPECT_EQ(core::json::dump((*r)["filters"]), R"({"account":null,"model":null})");
}

TEST_F(Tokenbericht, GespraechUndFilter) {
    buchen("", "desktop-agent", "qwen3", 10, 5, 1000, 1);
    buchen("", "desktop-agent", "qwen3", 7, 7, 2000, 2);
    buchen("A@X.de", "vergleich", "qwen3", 3, 3, 3000, std::nullopt);
    // Of the three calls only the one booked for conversation 1 may count, the current one in the
    // test database. Without a period this scope reaches back to the epoch, hence 01:00 local
    // time.
    auto g = bericht(R"({"scope":"conversation"})");
    ASSERT_TRUE(g) << g.error();
    EXPECT_EQ((*g)["usage"]["totals"]["calls"], 1);
    EXPECT_EQ((*g)["usage"]["conversationTrackingFirstRecordMs"], 1000);
    EXPECT_EQ((*g)["fromLocal"], "1970-01-01T01:00:00+01:00");
    EXPECT_TRUE((*g)["notes"][4].get<std::string>().starts_with("Gesprächswerte"));
    // The account matches regardless of case, while the filter is echoed as typed. The model is
    // compared exactly, so "QWEN3" further down finds nothing.
    auto k = bericht(R"({"period":"all","account":"a@x.DE"})");
    ASSERT_TRUE(k);
    EXPECT_EQ((*k)["usage"]["totals"]["calls"], 1);
    EXPECT_EQ((*k)["fromLocal"], "1970-01-01T01:00:00+01:00");
    EXPECT_EQ(core::json::dump((*k)["filters"]), R"({"account":"a@x.DE","model":null})");
    auto m = bericht(R"({"period":"all","model":"QWEN3"})");
    ASSERT_TRUE(m);
    EXPECT_EQ((*m)["usage"]["totals"]["calls"], 0);
    // With no calls there is no first instant, and null keeps that apart from the epoch, 0.
    EXPECT_TRUE((*m)["usage"]["totals"]["firstRecordedAtMs"].is_null());
    EXPECT_TRUE((*m)["notes"].back().get<std::string>().starts_with("Für diesen Filter"));
}

TEST_F(Tokenbericht, Grenzen) {
    const std::string umstellung =
        "Diese Ortszeit ist wegen der Zeitumstellung nicht eindeutig. Bitte eine eindeutige "
        "Datumsgrenze wählen.";
    const std::string ungueltig = "Bitte eine gültige lokale Datumsgrenze angeben.";
    // On 2024-03-31 Berlin skips from 02:00 to 03:00, so 02:30 does not exist; on 2024-10-27 it
    // occurs twice. The other rows cover the form, the calendar, the order of the bounds and
    // missing or unwanted arguments.
    const std::vector<std::pair<std::string_view, std::string>> faelle = {
        {R"({"period":"custom","fromLocal":"2024-03-31T02:30","toLocal":"2024-04-01"})",
         umstellung},
        {R"({"period":"custom","fromLocal":"2024-10-27T02:30:00","toLocal":"2024-11-01"})",
         umstellung},
        {R"({"period":"custom","fromLocal":"2024-02-30","toLocal":"2024-04-01"})", ungueltig},
        {R"({"period":"custom","fromLocal":"2024-03-01 10:00","toLocal":"2024-04-01"})", ungueltig},
        {R"({"period":"custom","fromLocal":"2024-03-01","toLocal":"2024-03-01"})",
         "Das Ende muss nach dem Beginn liegen."},
        {R"({"period":"custom","toLocal":"2024-03-01"})", "Der Beginn fehlt."},
        {R"({"period":"custom","fromLocal":"2024-03-01"})", "Das Ende fehlt."},
        {R"({"period":"month","fromLocal":"2024-03-01"})",
         "Für eigene Datumsgrenzen bitte period=custom verwenden."},
        {R"({"fromLocal":"2024-03-01"})",
         "Für eigene Datumsgrenzen bitte period=custom verwenden."},
        {R"({"timeZone":"Mars/Olymp"})", "Die Zeitzone ist ungültig."},
        // Which of two bad arguments is named first.
        {R"({"period":"custom","fromLocal":"2024-02-30"})", ungueltig},
        {R"({"timeZone":"Mars/Olymp","period":"custom"})", "Die Zeitzone ist ungültig."},
        {R"({"period":"today","toLocal":"2024-02-30"})",
         "Für eigene Datumsgrenzen bitte period=custom verwenden."},
    };
    for (const auto& [a, erwartet] : faelle) EXPECT_EQ(fehler(a), erwartet) << a;
    // The bare dates of both change days are unique midnights.
    auto r = bericht(R"({"period":"custom","fromLocal":"2024-03-31","toLocal":"2024-10-27"})");
    ASSERT_TRUE(r) << r.error();
    // On both days the clocks change only after midnight, so the March bound still has the winter
    // offset and the October one the summer offset.
    EXPECT_EQ((*r)["fromLocal"], "2024-03-31T00:00:00+01:00");
    EXPECT_EQ((*r)["toLocalExclusive"], "2024-10-27T00:00:00+02:00");
    // Only the first 41 characters, the length of the expected text, are compared; what the schema
    // check adds after them is left open.
    EXPECT_EQ(fehler(R"({"period":"weekly"})").substr(0, 41),
              "Werkzeugargumente passen nicht zum Schema");
}

TEST_F(Tokenbericht, HoechstensZweihundertGruppen) {
    auto s = store::store_open_in_data_dir(ablage.ordner.pfad());
    ASSERT_TRUE(s);
    // Each account forms a group of its own, so 250 groups meet the limit of 200. The rows are
    // cut, yet the total must still count all 250 calls.
    for (int i = 0; i < 250; ++i)
        ASSERT_TRUE(store::store_record_llm_verbrauch(
            *s, {"k" + std::to_string(i), "anlass", "m", 1, 1, 1000, std::nullopt}));
    auto r = bericht(R"({"period":"all"})");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["usage"]["rows"].size(), 200U);
    EXPECT_EQ((*r)["usage"]["rowsTruncated"], true);
    EXPECT_EQ((*r)["usage"]["totals"]["calls"], 250);
    // Each call has tokens, so no other conditional note applies and the one on truncation is
    // last.
    EXPECT_TRUE((*r)["notes"].back().get<std::string>().starts_with("Die Aufschlüsselung"));
}

}  // namespace
}  // namespace kelvo::mitarbeiter
