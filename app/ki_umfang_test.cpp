/*
 * Checks how an account's AI level is parsed, stored and resolved against an older switch that
 * applies when the account has no level. The parser runs alone over a table of spellings. The
 * second test takes one store through unset, blank, set and cleared levels. The last writes a
 * database file, closes it, and asks maildb_direkt_oeffnen which accounts have full access.
 */
#include "app/ki_umfang.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/testdata/testordner.hpp"
#include "store/konten.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::app {
namespace {

TEST(KiUmfang, DeutenIstNachsichtigAberNieVollAusVersehen) {
    const struct {
        const char* text;
        KiUmfang erwartet;
    } faelle[] = {{"aus", KiUmfang::Aus},    {"AUS", KiUmfang::Aus},     {" Aus\t", KiUmfang::Aus},
                  {"voll", KiUmfang::Voll},  {" VOLL ", KiUmfang::Voll}, {"knopf", KiUmfang::Knopf},
                  {"ganz", KiUmfang::Knopf}, {"", KiUmfang::Knopf},      {"völl", KiUmfang::Knopf}};
    // A near miss such as "völl" must land on Knopf, not on the full level.
    for (const auto& f : faelle) EXPECT_EQ(ki_umfang_deuten(f.text), f.erwartet) << f.text;
}

TEST(KiUmfang, LesenSchreibenUndWirksamerUmfang) {
    auto s = store::test::speicher_mit_konten();
    EXPECT_EQ(*ki_umfang_lesen(s, "a"), std::nullopt);
    // Without an own level the old switch decides: absent is full, "0" is the button.
    EXPECT_EQ(*ki_umfang_wirksam(s.db(), "a"), KiUmfang::Voll);
    ASSERT_TRUE(store::store_set_meta(s, "ki_automatisch", "0"));
    EXPECT_EQ(*ki_umfang_wirksam(s.db(), "a"), KiUmfang::Knopf);

    // Blanks alone count as no level, so reading gives nullopt and not the Knopf that the parser
    // returns for unknown text.
    ASSERT_TRUE(store::store_set_account_setting(s, "a", "ki_umfang", "  \t"));
    EXPECT_EQ(*ki_umfang_lesen(s, "a"), std::nullopt);
    ASSERT_TRUE(ki_umfang_schreiben(s, "a", KiUmfang::Voll));
    EXPECT_EQ(*ki_umfang_lesen(s, "a"), KiUmfang::Voll);
    ASSERT_TRUE(ki_umfang_schreiben(s, "a", std::nullopt));
    EXPECT_EQ(*ki_umfang_lesen(s, "a"), std::nullopt);
}

TEST(KiUmfang, VollzugriffAusDerDateiNurLesend) {
    platform::test::Testordner ordner;
    {
        auto s = store::store_oeffnen(ordner / "tarvex.db");
        ASSERT_TRUE(s);
        // "frei" gets no settings row and so follows the switch; "VOLL" shows that case is ignored
        // on this path too.
        ASSERT_TRUE(s->db().stapel(
            "INSERT INTO accounts VALUES ('voll','V','v@x.de','imap'),('aus','A','a@x.de','imap'),"
            "('frei','F','f@x.de','imap'),('gross','G','g@x.de','imap');"
            "INSERT INTO account_settings VALUES ('voll','ki_umfang','voll'),"
            "('aus','ki_umfang','aus'),('gross','ki_umfang','VOLL')"));
    }
    auto set = maildb_direkt_oeffnen(ordner.pfad());
    ASSERT_TRUE(set) << set.error();
    std::sort(set->begin(), set->end());
    EXPECT_EQ(*set, (std::vector<std::string>{"frei", "gross", "voll"}));
    {
        auto s = store::store_oeffnen(ordner / "tarvex.db");
        ASSERT_TRUE(store::store_set_meta(*s, "ki_automatisch", "0"));
    }
    // With the switch at "0" only "frei" drops out; levels set on the account itself stay.
    set = maildb_direkt_oeffnen(ordner.pfad());
    ASSERT_TRUE(set);
    std::sort(set->begin(), set->end());
    EXPECT_EQ(*set, (std::vector<std::string>{"gross", "voll"}));
    // A missing store is an error, and nothing is created.
    EXPECT_FALSE(maildb_direkt_oeffnen(ordner / "fehlt"));
}

}  // namespace
}  // namespace kelvo::app
