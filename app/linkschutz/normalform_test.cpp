/*
 * Runs a table of links through link_normalform and link_hash and compares canonical form, refusal
 * text and digest with values that other implementations produced. A second test pins the length
 * limit. The table is read from the source tree, so the run needs KELVO_SOURCE_DIR in its
 * environment.
 */
#include "app/linkschutz/normalform.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <map>

namespace kelvo::app {
namespace {

// High nibble first and in capitals, since the result is compared as text with the table's
// digests: the byte 0x0A gives "0A".
std::string hex(const core::Sha256& h) {
    static constexpr char z[] = "0123456789ABCDEF";
    std::string s;
    for (const auto b : h) {
        s += z[b >> 4];
        s += z[b & 15];
    }
    return s;
}

// core/testdata/link_tabelle.json: the forms as Node's URL gives them, the hashes from Python's
// hashlib (written by url_tabelle_erzeugen.mjs and link_tabelle_hashes.py).
TEST(Linknormalform, WieNodeUndHashlib) {
    const char* quelle = std::getenv("KELVO_SOURCE_DIR");
    ASSERT_NE(quelle, nullptr);
    std::ifstream datei(std::string(quelle) + "/core/testdata/link_tabelle.json");
    ASSERT_TRUE(datei);
    const auto tabelle = nlohmann::json::parse(datei);
    // Keeps an empty or truncated table from passing with hardly anything compared.
    ASSERT_GT(tabelle.size(), 40u);
    const std::map<std::string, std::string_view> texte{
        {"ungueltig", kLinkUngueltig},
        {"keine_webadresse", kLinkKeineWebadresse},
        {"nur_http", kLinkNurHttp},
        {"zieldomain", kZieldomainUngueltig},
    };
    for (const auto& fall : tabelle) {
        const auto link = fall["link"].get<std::string>();
        const auto form = link_normalform(link);
        // A refused row has no form and no hash to compare. The message's *form is evaluated only
        // when the assertion fails, which is when a form exists.
        if (fall.contains("fehler")) {
            ASSERT_FALSE(form) << link << " -> " << *form;
            EXPECT_EQ(form.error(), texte.at(fall["fehler"].get<std::string>())) << link;
            continue;
        }
        ASSERT_TRUE(form) << link << ": " << form.error();
        EXPECT_EQ(*form, fall["form"].get<std::string>()) << link;
        EXPECT_EQ(hex(link_hash(*form)), fall["sha256"].get<std::string>()) << link;
    }
}

TEST(Linknormalform, LaengeGrenze) {
    const std::string anfang = "https://beispiel.de/";
    // The prefix has 20 characters, so 65,516 times 'a' reach exactly 65,536.
    const std::string genau = anfang + std::string(kLinkHoechstlaenge - anfang.size(), 'a');
    EXPECT_TRUE(link_normalform(genau));
    EXPECT_EQ(link_normalform(genau + "a").error(), kLinkUngueltig);
    // Refused before anything else, even when it is no URL at all.
    EXPECT_EQ(link_normalform(std::string(kLinkHoechstlaenge + 1, 'x')).error(), kLinkUngueltig);
}

}  // namespace
}  // namespace kelvo::app
