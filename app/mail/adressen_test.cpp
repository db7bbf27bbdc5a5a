/*
 * Runs the address functions on test stores and checks their return values and, where they write,
 * the rows left in the tables. Expected times, totals and counts follow from the few records each
 * test inserts.
 */
#include "app/mail/adressen.hpp"

#include <gtest/gtest.h>

#include "app/laufzeit/sperren.hpp"
#include "store/test_speicher.hpp"
#include "store/verbrauch.hpp"

namespace kelvo::app {
namespace {

using store::test::text;
using store::test::zahl;

TEST(Adressen, EigeneAdressenGetrimmtKleinErsteZeitBleibt) {
    auto s = store::test::speicher_mit_konten();
    ASSERT_TRUE(eigene_adressen_aendern(s, {"  Ich@X.de "}, true, 5));
    ASSERT_TRUE(eigene_adressen_aendern(s, {"ich@x.de"}, true, 9));
    EXPECT_EQ(text(s, "SELECT adresse || ':' || wann_ms FROM eigene_adressen"), "ich@x.de:5");
    ASSERT_TRUE(eigene_adressen_aendern(s, {"ich@x.de"}, false, 0));
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM eigene_adressen"), 0);
}

TEST(Adressen, AnredeSpeichern) {
    auto s = store::test::speicher_mit_konten();
    // A text that is no address gives a successful result holding false, which is why it compares
    // equal to false.
    EXPECT_EQ(anrede_speichern(s, std::string_view("a"), "keine adresse", store::Anrede::du, 1),
              false);
    EXPECT_EQ(anrede_speichern(s, std::string_view("a"), "Anna <Anna@X.de>", store::Anrede::du, 1),
              true);
    EXPECT_EQ(anrede_speichern(s, std::string_view("a"), "anna@x.de", store::Anrede::sie, 2), true);
    EXPECT_EQ(text(s, "SELECT anrede || ':' || wann_ms FROM anreden WHERE account='a'"), "sie:2");
}

TEST(Adressen, VerbrauchSeitEinerZeit) {
    auto s = store::test::speicher_mit_konten();
    ASSERT_TRUE(store::store_record_llm_verbrauch(s, "a", "assist", "m", 10, 2, 100));
    ASSERT_TRUE(store::store_record_llm_verbrauch(s, "a", "einbettung", "e", 50, 0, 200));
    auto alles = verbrauch_laden(s, 0);
    ASSERT_TRUE(alles);
    // The totals are 10 + 50 and 2 + 0 tokens from two calls. Comparing the JSON text also fixes
    // the order of the rows.
    EXPECT_EQ(
        core::json::to_json(*alles),
        R"({"eingabeToken":60,"ausgabeToken":2,"aufrufe":2,"zeilen":[)"
        R"({"konto":"a","anlass":"einbettung","eingabeToken":50,"ausgabeToken":0,"aufrufe":1},)"
        R"({"konto":"a","anlass":"assist","eingabeToken":10,"ausgabeToken":2,"aufrufe":1}]})");
    // One past the later record's time of 200, so both fall out and an empty report results, not
    // an error.
    auto spaeter = verbrauch_laden(s, 201);
    ASSERT_TRUE(spaeter);
    EXPECT_EQ(*spaeter, VerbrauchDto{});
}

TEST(Adressen, BekannteNamenHoechstens20000) {
    auto s = store::test::speicher_mit_konten();
    // Ten recipients more than the limit, so that the cut shows.
    store::test::sql(s,
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                     "20010) INSERT INTO gesendet_an (schluessel, adresse, anzahl, zuletzt_ms) "
                     "SELECT 'p' || i || '@x.de', 'p' || i || '@x.de', 1, i FROM n");
    auto namen = bekannte_namen_laden(s);
    ASSERT_TRUE(namen) << namen.error().text();
    EXPECT_EQ(namen->size(), 20'000u);
}

TEST(BekannteNamen, VergifteteVerbindung) {
    auto s = store::store_open_in_memory();
    ASSERT_TRUE(s);
    core::Gesperrt<store::Store> speicher(std::in_place, std::move(*s));
    EXPECT_TRUE(bekannte_namen_auftrag(speicher).value().empty());
    // The guard is a temporary and gone at the end of the statement, so the next sperren() meets
    // the poisoned state and not a lock still held here.
    speicher.sperren()->vergiften();
    EXPECT_EQ(bekannte_namen_auftrag(speicher).error(), kKernUnklar);
}

}  // namespace
}  // namespace kelvo::app
