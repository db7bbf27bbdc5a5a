/*
 * Checks the colours of mail categories against a test store: a palette colour derived from the
 * name when nothing is chosen, a chosen colour kept in one JSON object in the `meta` row
 * `kategorie_farben`, and the list that merges both. The tests first make some categories known,
 * then write choices, then compare the merged list and the raw stored text.
 */
#include "app/mail/kategorie_farben.hpp"

#include <gtest/gtest.h>

#include "store/mail/adressen.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::app {
namespace {

TEST(KategorieFarben, PaletteWahlUndVergessen) {
    auto s = store::test::speicher_mit_konten();
    EXPECT_EQ(palettenfarbe("abc"), "#d97fb8");
    EXPECT_EQ(palettenfarbe(""), "#d96a6a");
    // "abc" and "Rot" become known without a colour; "Blau" below exists through its colour choice
    // alone, so the list has to draw on both sources.
    ASSERT_TRUE(store::store_record_kategorien_bekannt(s, {"abc", "Rot"}, 1));

    ASSERT_TRUE(kategorie_farbe_schreiben(s, " Rot ", "#112233"));
    ASSERT_TRUE(kategorie_farbe_schreiben(s, "Blau", "#0000ff"));
    auto blank = kategorie_farbe_schreiben(s, "  ", "#000000");
    ASSERT_FALSE(blank);
    EXPECT_EQ(blank.error().text(), "Ablage: Eine Kategorie braucht einen Namen.");
    EXPECT_EQ(store::test::text(s, "SELECT value FROM meta WHERE key = 'kategorie_farben'"),
              R"({"Blau":"#0000ff","Rot":"#112233"})");

    auto liste = kategorie_farben_laden(s);
    ASSERT_TRUE(liste);
    EXPECT_EQ(*liste,
              (std::vector<KategorieFarbeDto>{
                  {"Blau", "#0000ff", true}, {"Rot", "#112233", true}, {"abc", "#d97fb8", false}}));

    // Forgetting removes the choice, not the category; the name is exact.
    ASSERT_TRUE(kategorie_farbe_entfernen(s, " Rot"));
    // The call above also succeeds although " Rot" matches no entry, so success does not prove a
    // removal; the reloaded list does.
    ASSERT_TRUE(kategorie_farbe_entfernen(s, "Rot"));
    liste = kategorie_farben_laden(s);
    ASSERT_TRUE(liste);
    EXPECT_EQ((*liste)[1], (KategorieFarbeDto{"Rot", std::string(palettenfarbe("Rot")), false}));

    // An unreadable map counts as empty.
    store::test::sql(s, "UPDATE meta SET value = '[1]' WHERE key = 'kategorie_farben'");
    liste = kategorie_farben_laden(s);
    ASSERT_TRUE(liste);
    // The two left are the known "abc" and "Rot"; "Blau" lived in the map alone and goes with it.
    EXPECT_EQ(liste->size(), 2u);
}

// Names in byte order; a stored colour of an unknown category is listed too.
TEST(KategorieFarben, ReihenfolgeUndPalette) {
    auto s = store::test::speicher_mit_konten();
    EXPECT_EQ(palettenfarbe("Privat"), "#d96a6a");
    EXPECT_EQ(palettenfarbe("Rechnung"), "#5fc2b8");
    EXPECT_EQ(palettenfarbe("\xc3\x84"), "#6fbf73");
    ASSERT_TRUE(store::store_record_kategorien_bekannt(s, {"zu", "Rechnung", "\xc3\x84rger"}, 1));
    ASSERT_TRUE(kategorie_farbe_schreiben(s, "  Projekt ", "#010203"));
    ASSERT_TRUE(kategorie_farbe_schreiben(s, "alt", "#040506"));
    ASSERT_TRUE(kategorie_farbe_schreiben(s, "Zeit", "#070809"));
    auto liste = kategorie_farben_laden(s);
    ASSERT_TRUE(liste);
    std::string namen;
    for (const auto& k : *liste) namen += k.name + (k.gewaehlt ? "+" : "-") + " ";
    // Byte order puts capitals (P, R, Z) before small letters (a, z), and the umlaut last because
    // its first byte is 0xC3.
    EXPECT_EQ(namen, "Projekt+ Rechnung- Zeit+ alt+ zu- \xc3\x84rger- ");
    ASSERT_TRUE(kategorie_farbe_entfernen(s, "  Projekt "));
    // "Projekt" is still there: writing trimmed the name, removing compares it untrimmed.
    EXPECT_EQ(store::test::text(s, "SELECT value FROM meta WHERE key = 'kategorie_farben'"),
              R"({"Projekt":"#010203","Zeit":"#070809","alt":"#040506"})");
}

}  // namespace
}  // namespace kelvo::app
