#include "app/pim/kalenderfarben.hpp"

#include <gtest/gtest.h>

#include "store/test_speicher.hpp"

namespace kelvo::app {
namespace {

std::string gespeichert(store::Store& s) {
    return store::test::text(
        s, "SELECT ifnull(max(value), '-') FROM meta WHERE key = 'kalender_farben'");
}

// Key and colour are trimmed, the colour lower-cased; blank or none removes the key; a bad
// colour or an empty key writes nothing.
TEST(Kalenderfarben, SchreibenUndEntfernen) {
    auto s = store::test::speicher_mit_konten();
    EXPECT_TRUE(kalender_farben_lesen(s)->empty());
    ASSERT_TRUE(kalender_farbe_schreiben(s, " a@x.de ", " #A1B2C3 "));
    ASSERT_TRUE(kalender_farbe_schreiben(s, "b@x.de", "#000000"));
    EXPECT_EQ(gespeichert(s), R"({"a@x.de":"#a1b2c3","b@x.de":"#000000"})");
    auto kurz = kalender_farbe_schreiben(s, "a@x.de", "#abc");
    ASSERT_FALSE(kurz);
    EXPECT_EQ(kurz.error().text(), "„#abc“ ist keine Farbe der Form #rrggbb.");
    EXPECT_EQ(kalender_farbe_schreiben(s, " \t", "#000000").error().text(),
              "Kein Kalender genannt.");
    EXPECT_EQ(gespeichert(s), R"({"a@x.de":"#a1b2c3","b@x.de":"#000000"})");
    ASSERT_TRUE(kalender_farbe_schreiben(s, "a@x.de", "   "));
    ASSERT_TRUE(kalender_farbe_schreiben(s, "fehlt@x.de", std::nullopt));
    EXPECT_EQ(gespeichert(s), R"({"b@x.de":"#000000"})");
    // A map with a value that is no string reads as empty; the next change replaces it.
    store::test::sql(s, R"(UPDATE meta SET value = '{"b@x.de":1}' WHERE key = 'kalender_farben')");
    EXPECT_TRUE(kalender_farben_lesen(s)->empty());
    ASSERT_TRUE(kalender_farbe_schreiben(s, "c@x.de", "#ffffff"));
    EXPECT_EQ(gespeichert(s), R"({"c@x.de":"#ffffff"})");
}

}  // namespace
}  // namespace kelvo::app
