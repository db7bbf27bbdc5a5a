/*
 * Checks the calendar list as a whole against a prepared store, then its helpers for ids, names
 * and required arguments on their own. The list tests write accounts and meta values first and
 * then load by folder, as the tool bodies do. They pin down the order of entries, which duplicate
 * wins, where names come from, and which unreadable data is skipped or reported.
 */
#include "app/planung/kalender.hpp"

#include <gtest/gtest.h>

#include "app/planung/speicher.hpp"
#include "app/planung/test_planung.hpp"
#include "core/json.hpp"

namespace kelvo::app {
namespace {

using Planungskalender_ = test::Planungsablage;

// Only stored with the accounts; building the list reads local data and asks no server.
constexpr const char* kServer = "https://ews.example.test/EWS/Exchange.asmx";

TEST_F(Planungskalender_, EigenerKalenderZuerstDannDasGeteiltePostfach) {
    ews_konto("max@example.test", kServer, "Max Muster");
    ews_geteilt("team@example.test", "max@example.test", kServer, "Team");
    hauptkonto("max@example.test");

    auto liste = planning_kalender_auflisten(ordner);
    ASSERT_TRUE(liste) << liste.error();
    EXPECT_EQ(
        core::json::dump(*liste),
        R"({"calendars":[)"
        R"({"address":"max@example.test","id":"[\"max@example.test\",\"max@example.test\"]",)"
        R"("name":"Max Muster","parent":"max@example.test","removable":false,"shared":false},)"
        R"({"address":"team@example.test","id":"[\"max@example.test\",\"team@example.test\"]",)"
        R"("name":"Team","parent":"max@example.test","removable":false,"shared":true}]})");
    // Read back from the JSON value, the id is itself JSON text; the backslashes above come from
    // writing it inside a string.
    const auto& geteilt = (*liste)["calendars"][1];
    EXPECT_EQ(geteilt["id"], R"(["max@example.test","team@example.test"])");

    auto bereich = planning_kalender_fuer_arbeitsbereich(ordner);
    ASSERT_TRUE(bereich);
    EXPECT_EQ((*bereich)["coverage"], "configured_ews_calendars");
    EXPECT_EQ((*bereich)["liveChecked"], false);
    // Both tools must show the same calendars, as they share one loader.
    EXPECT_EQ((*bereich)["calendars"], (*liste)["calendars"]);
}

TEST_F(Planungskalender_, HinzugefuegteKalenderFolgenOhneDoppelte) {
    ews_konto("max@example.test", kServer, "Max");
    // The first row repeats the own calendar and is dropped, which leaves three entries. The
    // second row gives its fields as an array and the third has another key order and an extra
    // key; both are read all the same.
    meta(kPlanungKalenderSchluessel,
         R"([{"parent":"max@example.test","address":"max@example.test","name":"Doppelt"},)"
         R"(["max@example.test","chef@example.test","Müller, Anna"],)"
         R"({"name":"","address":"Chef@example.test","parent":"max@example.test","x":1}])");
    auto liste = planning_kalender_laden(ordner);
    ASSERT_TRUE(liste) << liste.error();
    ASSERT_EQ(liste->size(), 3u);
    EXPECT_FALSE((*liste)[0].removable);
    // The account's entry came first, so its name wins over "Doppelt".
    EXPECT_EQ((*liste)[0].name, "Max");
    EXPECT_EQ((*liste)[1].name, "Anna Müller");
    EXPECT_TRUE((*liste)[1].removable);
    EXPECT_TRUE((*liste)[1].shared);
    // Letter case makes another calendar; no name known anywhere gives the empty name.
    EXPECT_EQ((*liste)[2].address, "Chef@example.test");
    EXPECT_EQ((*liste)[2].name, "");
}

TEST_F(Planungskalender_, NamenscacheVorDemEigenenNamen) {
    ews_konto("max@example.test", kServer, "Max");
    const auto id = planungskalender_id("max@example.test", "max@example.test");
    ASSERT_TRUE(planning_name_merken(db(), id, "Max Planer"));
    ASSERT_TRUE(planning_name_merken(db(), "[\"a\",\"b\"]", "B"));
    // The map is written in key order, so the entry noted second comes first.
    EXPECT_EQ(
        meta(kPlanungNamenSchluessel),
        R"({"[\"a\",\"b\"]":"B","[\"max@example.test\",\"max@example.test\"]":"Max Planer"})");
    auto liste = planning_kalender_laden(ordner);
    ASSERT_TRUE(liste);
    EXPECT_EQ((*liste)[0].name, "Max Planer");

    // An unreadable names cache is ignored and replaced by the next entry alone.
    meta(kPlanungNamenSchluessel, "[1]");
    // The cached "Max Planer" is gone with the unreadable value, so the account's name shows
    // again.
    liste = planning_kalender_laden(ordner);
    ASSERT_TRUE(liste);
    EXPECT_EQ((*liste)[0].name, "Max");
    ASSERT_TRUE(planning_name_merken(db(), "k", "N"));
    EXPECT_EQ(meta(kPlanungNamenSchluessel), R"({"k":"N"})");
}

TEST_F(Planungskalender_, UnlesbareListeUndFremdeKonten) {
    // Another account whose settings are lost does not stop the view.
    konto("a@example.test", "A", {{"protokoll", "imap"}});
    ews_konto("max@example.test", kServer);
    // A main account of another kind gives no calendar, nor its shared mailboxes.
    konto("haupt@example.test", "H", {});  // Microsoft 365
    ews_geteilt("team@example.test", "haupt@example.test", kServer);
    hauptkonto("haupt@example.test");
    auto liste = planning_kalender_laden(ordner);
    ASSERT_TRUE(liste) << liste.error();
    ASSERT_EQ(liste->size(), 1u);
    EXPECT_EQ((*liste)[0].address, "max@example.test");

    // A single row without its name makes the whole list unreadable, and the view reports that
    // instead of leaving the row out.
    meta(kPlanungKalenderSchluessel, R"([{"parent":"a","address":"b"}])");
    EXPECT_EQ(planning_kalender_auflisten(ordner).error(),
              "Die gespeicherten Planungskalender sind unlesbar.");
}

// No accounts and nothing stored is no error, and the key keeps an empty array.
TEST_F(Planungskalender_, OhneKontenEineLeereListe) {
    auto liste = planning_kalender_auflisten(ordner);
    ASSERT_TRUE(liste);
    EXPECT_EQ(core::json::dump(*liste), R"({"calendars":[]})");
}

TEST(Planungskalenderkennung, MaskiertWieEinJsonSchreiber) {
    EXPECT_EQ(planungskalender_id("a\"b", "c\\d"), R"(["a\"b","c\\d"])");
    // Control characters are escaped, by the short form where there is one, while "ü" stays as
    // plain UTF-8.
    EXPECT_EQ(planungskalender_id("\b\t\n\f\r\x01", "ü"), "[\"\\b\\t\\n\\f\\r\\u0001\",\"ü\"]");
    // Joined without escaping, both pairs would read ["a","b","c"] and two calendars would share
    // one id.
    EXPECT_NE(planungskalender_id("a\",\"b", "c"), planungskalender_id("a", "b\",\"c"));
    // Equal addresses mean not shared, even for a calendar that can be removed; the two flags are
    // independent.
    const auto k = planungskalender_bilden({"x@e.test", "x@e.test", "X"}, true);
    EXPECT_FALSE(k.shared);
    EXPECT_TRUE(k.removable);
}

TEST(Planungsname, Bereinigen) {
    // Covers blanks inside and outside quotes, a comma with one side empty, two commas, an
    // address, and nothing left after stripping. The last case shows that the ideographic and the
    // no-break space are trimmed as well.
    const std::pair<const char*, std::optional<std::string>> faelle[] = {
        {"  \"Anna Müller\"  ", "Anna Müller"},
        {"\"\" Müller, Anna \"", "Anna Müller"},
        {"Müller, Anna, Dr.", "Müller, Anna, Dr."},
        {"Müller,", "Müller,"},
        {", Anna", ", Anna"},
        {"anna@example.test", std::nullopt},
        {"  \"\"  ", std::nullopt},
        {"\u3000Team\u00a0", "Team"},
    };
    for (const auto& [ein, aus] : faelle) EXPECT_EQ(planungsname_bereinigen(ein), aus) << ein;
}

TEST(Planungspflichtfeld, TextUnveraendertSonstDieMeldung) {
    const auto args = nlohmann::json::parse(R"({"a":" x ","b":5,"c":"  ","d":null})");
    // The blanks stay: they matter to callers such as the removal, which compares ids byte for
    // byte.
    EXPECT_EQ(pflichtfeld_text(args, "a"), " x ");
    // A number, a blank text, null and a key that does not exist are told apart nowhere in the
    // message.
    for (const char* k : {"b", "c", "d", "e"})
        EXPECT_EQ(pflichtfeld_text(args, k).error(), std::string("Das Feld „") + k + "“ fehlt.");
    // Arguments that are an array instead of an object count as a missing field.
    EXPECT_EQ(pflichtfeld_text(nlohmann::json::array(), "calendarId").error(),
              "Das Feld „calendarId“ fehlt.");
}

}  // namespace
}  // namespace kelvo::app
