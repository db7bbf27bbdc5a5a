/*
 * Checks how the account is chosen, how account and folder settings are kept, and how addresses
 * and colours typed as text are read. The fixture gives each of its tests a new store in memory,
 * so no setting carries over from one to the next. The data directory test uses files instead,
 * because the function under test opens its own connection.
 */
#include "app/konten/konto_sicht.hpp"

#include <gtest/gtest.h>

#include "app/mail/ordner/favoriten.hpp"
#include "core/docs.hpp"
#include "platform/testdata/testordner.hpp"
#include "store/konten.hpp"
#include "store/mail/assistenz.hpp"
#include "store/mail/ordner.hpp"

namespace kelvo::app {
namespace {

class KontoSichtTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto s = store::store_open_in_memory();
        ASSERT_TRUE(s) << s.error().text();
        // The optional is filled only here, since opening can fail. A failed assertion above ends
        // the setup, and the test body does not run on an empty optional.
        db.emplace(std::move(*s));
    }
    std::optional<store::Store> db;
};

TEST_F(KontoSichtTest, HauptkontoWirdNichtGetrimmt) {
    struct Fall {
        const char* name;
        std::optional<std::string> hauptkonto;
        std::string sicht;
        std::optional<std::string> standard;
    };
    // The order matters: all cases share one store and nothing removes ms_konto again, so the case
    // without a value must come first.
    const std::vector<Fall> faelle{
        {"fehlt", std::nullopt, "", std::nullopt},
        {"drei Leerzeichen", "   ", "", std::nullopt},
        {"Leerraum drumherum bleibt", " k1 ", " k1 ", " k1 "},
        {"normal", "k1", "k1", "k1"},
    };
    for (const auto& f : faelle) {
        if (f.hauptkonto) {
            ASSERT_TRUE(store::store_set_meta(*db, "ms_konto", *f.hauptkonto));
        }
        // Blank text counts as no main account, yet a name with spaces around it keeps them. The
        // view gives "" where hauptkonto_text gives no value.
        EXPECT_EQ(hauptkonto_sicht(*db)->konto, f.sicht) << f.name;
        EXPECT_EQ(hauptkonto_text(*db).value(), f.standard) << f.name;
    }
}

TEST_F(KontoSichtTest, GegebenesKontoBleibtWieEsIst) {
    ASSERT_TRUE(store::store_set_meta(*db, "ms_konto", "haupt"));
    // A main account is stored, and still the given empty string wins over it.
    EXPECT_EQ(konto_waehlen(*db, std::string())->konto, "");
    EXPECT_EQ(konto_waehlen(*db, std::string(" b "))->konto, " b ");
    EXPECT_EQ(konto_waehlen(*db, std::nullopt)->konto, "haupt");
}

TEST_F(KontoSichtTest, Eingeklappt) {
    ASSERT_TRUE(store::store_set_meta(*db, "ms_konto", "k"));
    ASSERT_TRUE(store::store_add_account(*db, "k", "k", "k", "graph"));
    // Nothing has been stored under the setting yet, which reads as not collapsed.
    EXPECT_FALSE(postfach_eingeklappt_lesen(*db).value());
    for (const auto* wert : {"Ja", "nein", "ja "}) {
        ASSERT_TRUE(store::store_set_account_setting(*db, "k", "postfach_eingeklappt", wert));
        EXPECT_FALSE(postfach_eingeklappt_lesen(*db).value()) << wert;
    }
    ASSERT_TRUE(postfach_eingeklappt_setzen(*db, true));
    EXPECT_TRUE(postfach_eingeklappt_lesen(*db).value());
    ASSERT_TRUE(postfach_eingeklappt_setzen(*db, false));
    EXPECT_EQ(store::store_get_account_setting(*db, "k", "postfach_eingeklappt").value(), "nein");
}

TEST_F(KontoSichtTest, OrdnerreihenfolgeOhneTransaktion) {
    ASSERT_TRUE(store::store_set_meta(*db, "ms_konto", "k"));
    ASSERT_TRUE(store::store_add_account(*db, "k", "k", "k", "graph"));
    // This first order also creates the rows. The trigger set up below fires on UPDATE, so the
    // second order must meet rows that already exist.
    ASSERT_TRUE(ordner_reihenfolge_setzen(*db, {"a", "b", "c"}));
    auto marken = store::store_list_folder_settings(*db, "k");
    ASSERT_TRUE(marken);
    EXPECT_EQ(marken->at("a").rang, 0);
    EXPECT_EQ(marken->at("b").rang, 1);
    EXPECT_EQ(marken->at("c").rang, 2);

    // The store fails on b: a has its new position, c keeps its old one.
    ASSERT_TRUE(db->db().stapel(
        "CREATE TEMP TRIGGER kein_b BEFORE UPDATE ON main.folder_settings WHEN NEW.folder = 'b' "
        "BEGIN SELECT RAISE(ABORT, 'b gesperrt'); END;"));
    // The refused folder stands in the middle, so the result shows what happens both before and
    // after the failure.
    const auto r = ordner_reihenfolge_setzen(*db, {"c", "b", "a"});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, AppError::Kind::Store);
    marken = store::store_list_folder_settings(*db, "k");
    // c was written first and went from 2 to 0. The write for b was aborted, so b stays at 1. a
    // was not reached and still has its 0 from the first order, which leaves a and c with the same
    // rank: the part already written is not rolled back.
    EXPECT_EQ(marken->at("c").rang, 0);
    EXPECT_EQ(marken->at("a").rang, 0);
    EXPECT_EQ(marken->at("b").rang, 1);
    // An empty order succeeds even while the trigger is in place, as there is no folder to write.
    EXPECT_TRUE(ordner_reihenfolge_setzen(*db, {}));
}

TEST(HauptkontoAusDatenordner, LiestDasHauptkonto) {
    const platform::test::Testordner testordner;
    const auto ordner = testordner / "TARVEX";
    EXPECT_EQ(hauptkonto_aus_datenordner_lesen(ordner).value(), std::nullopt);
    {
        auto s = store::store_oeffnen(ordner / "tarvex.db");
        ASSERT_TRUE(s);
        ASSERT_TRUE(store::store_set_meta(*s, "ms_konto", "  "));
    }
    // Two spaces are stored by now, but blank text still gives no main account.
    EXPECT_EQ(hauptkonto_aus_datenordner_lesen(ordner).value(), std::nullopt);
    {
        auto s = store::store_oeffnen(ordner / "tarvex.db");
        ASSERT_TRUE(store::store_set_meta(*s, "ms_konto", "ich@x"));
    }
    EXPECT_EQ(hauptkonto_aus_datenordner_lesen(ordner).value(), "ich@x");
}

TEST(Adresstext, Spitzklammern) {
    struct Fall {
        const char* text;
        std::string adresse;
        std::optional<std::string> name;
    };
    // The brackets count only when the first "<" comes before the first ">". In "a > b <c>" the
    // order is reversed and in "Max <mx" the closing one is missing, so the whole text is the
    // address and there is no name. Quotes around a name are removed, and so are spaces inside the
    // brackets.
    const std::vector<Fall> faelle{
        {"Max Muster <mx>", "mx", "Max Muster"},
        {"  mx@x  ", "mx@x", std::nullopt},
        {"Max <>", "", "Max"},
        {"a > b <c>", "a > b <c>", std::nullopt},
        {"Max <mx", "Max <mx", std::nullopt},
        {"\"Muster, Max\" <m@x>", "m@x", "Muster, Max"},
        {"<m@x>", "m@x", std::nullopt},
        {"<  m@x  >", "m@x", std::nullopt},
    };
    for (const auto& f : faelle) {
        EXPECT_EQ(core::adresse_aus_spitzklammern(f.text), f.adresse) << f.text;
        EXPECT_EQ(core::name_aus_adresstext(f.text), f.name) << f.text;
    }
    EXPECT_EQ(core::adresse_aus_text("  "), std::nullopt);
    // Here an empty address means no result at all, even though a name is present;
    // adresse_aus_spitzklammern above returns "" for the same text.
    EXPECT_EQ(core::adresse_aus_text("Max <>"), std::nullopt);
    EXPECT_EQ(core::adresse_aus_text("\"Max\" <m@x>"), (core::Address{"Max", "m@x"}));
}

TEST(IstHexFarbe, Faelle) {
    // The entry with the two-byte character is seven bytes long like a valid colour, so a check of
    // the length alone would accept it. "A0b1C2#" has the right characters, but the "#" is at the
    // wrong end.
    const std::vector<std::pair<std::string, bool>> faelle{
        {"#A0b1C2", true},  {"#A0b1C", false},        {"#GG0000", false},
        {"A0b1C2#", false}, {"#A0b1\xc3\xa4", false}, {"#000000", true}};
    for (const auto& [text, gut] : faelle) EXPECT_EQ(ist_hex_farbe(text), gut) << text;
}

}  // namespace
}  // namespace kelvo::app
