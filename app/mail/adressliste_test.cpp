/*
 * Checks the label of single addresses case by case, then the joined line just below, at and above
 * its limit of twelve.
 */
#include "app/mail/adressliste.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvo::app {
namespace {

using core::Address;

TEST(Adressliste, Beschriften) {
    const struct {
        const char* name;
        Address adresse;
        const char* eintrag;
    } faelle[] = {
        {"ohne_name", {std::nullopt, "a@x.de"}, "a@x.de"},
        {"leerer_name", {"", "a@x.de"}, "a@x.de"},
        {"name_nur_leerraum", {" \t\u00a0", "a@x.de"}, "a@x.de"},
        {"name_gleich_adresse", {" a@x.de ", "a@x.de"}, "a@x.de"},
        {"name_anders_geschrieben", {"A@x.de", "a@x.de"}, "A@x.de <a@x.de>"},
        {"name_getrimmt", {"  Eva Muster ", "eva@x.de"}, "Eva Muster <eva@x.de>"},
        {"adresse_unveraendert", {"Eva", " eva@x.de "}, "Eva < eva@x.de >"},
    };
    for (const auto& f : faelle) {
        EXPECT_EQ(adressen_beschriften({f.adresse}, 12), std::vector<std::string>{f.eintrag})
            << f.name;
    }
}

TEST(Adressliste, HoechstensZwoelf) {
    std::vector<Address> dreizehn;
    // a0@x to a12@x, one more than the line shows.
    for (int i = 0; i < 13; ++i) dreizehn.push_back({std::nullopt, "a" + std::to_string(i) + "@x"});
    EXPECT_EQ(adressen_beschriften(dreizehn, 12).size(), 12u);
    EXPECT_EQ(adressen_beschriften(dreizehn, 0).size(), 0u);

    const std::string zeile = adressliste_text(dreizehn);
    EXPECT_TRUE(zeile.starts_with("a0@x, a1@x, ")) << zeile;
    // a11@x is the twelfth entry; a12@x is the one only counted.
    EXPECT_TRUE(zeile.ends_with("a11@x und 1 weitere")) << zeile;

    // Exactly twelve is the border at which the line still ends with an address and has no tail.
    std::vector<Address> zwoelf(dreizehn.begin(), dreizehn.end() - 1);
    EXPECT_TRUE(adressliste_text(zwoelf).ends_with(", a11@x"));
    EXPECT_EQ(adressliste_text({}), "");
    EXPECT_EQ(adressliste_text({{"Eva", "e@x"}, {std::nullopt, "b@x"}}), "Eva <e@x>, b@x");
}

}  // namespace
}  // namespace kelvo::app
