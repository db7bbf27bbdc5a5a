/*
 * Pins the exact wording for five kinds, one per factory; the last case goes through the free
 * function suchfehler_text, which must give the same as text().
 */
#include "search/suchfehler.hpp"

#include <gtest/gtest.h>

namespace kelvo::search {
namespace {

TEST(Suchfehler, DisplayTexts) {
    EXPECT_EQ(SearchError::text_fehler("x").text(), "Volltextindex: x");
    EXPECT_EQ(SearchError::vektor("x").text(), "Vektorindex: x");
    EXPECT_EQ(SearchError::dimension(64, 3).text(), "Falsche Vektorlänge: erwartet 64, bekommen 3");
    EXPECT_EQ(SearchError::io("x").text(), "Ein-/Ausgabe: x");
    EXPECT_EQ(suchfehler_text(SearchError::dir("x")), "Indexverzeichnis: x");
}

}  // namespace
}  // namespace kelvo::search
