/*
 * Checks how contacts are matched with forms of address and own addresses, first on values built
 * in memory and then through a test store. The helpers build a contact of account "a" and single
 * entries, so each case names just what it varies. The store tests also pin which account is used
 * when none, an empty one or another one is given.
 */
#include "app/pim/kontakt_sicht.hpp"

#include <gtest/gtest.h>

#include "store/mail/adressen.hpp"
#include "store/pim/kontakte.hpp"
#include "store/store.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::app {
namespace {

// The account "a" matches the one the store tests query, so the same contact can be saved there
// and found again.
core::Contact kontakt(std::vector<std::string> adressen) {
    core::Contact k;
    k.id = "k1";
    k.account = "a";
    k.display_name = "Anna";
    k.emails = std::move(adressen);
    k.extensions = {{"x", "y"}};
    return k;
}

// wann defaults to 1, as it matters just where a case wants one entry to be newer than another.
store::AnredeEintrag eintrag(std::string adresse, store::Anrede anrede,
                             store::AnredeHerkunft herkunft, std::int64_t wann = 1) {
    return {std::move(adresse), anrede, herkunft, wann};
}

TEST(AnredeFuerKontakt, ErsteAdresseMitFormEntscheidet) {
    using enum store::Anrede;
    using enum store::AnredeHerkunft;
    struct Fall {
        std::string name;
        std::vector<std::string> adressen;
        std::vector<store::AnredeEintrag> anreden;
        std::string anrede;
        bool gesetzt;
    };
    // In "erste_gewinnt" the second address has the newer entry (9 against 1), and that one was
    // set rather than inferred. The first address still decides, so neither age nor origin counts.
    const Fall faelle[] = {
        {"ohne_adressen", {}, {eintrag("a@x.de", du, gesetzt)}, "", false},
        {"nur_zweite", {"a@x.de", "b@x.de"}, {eintrag("b@x.de", sie, gesetzt)}, "sie", true},
        {"erste_gewinnt",
         {"a@x.de", "b@x.de"},
         {eintrag("a@x.de", du, erschlossen, 1), eintrag("b@x.de", sie, gesetzt, 9)},
         "du",
         false},
        {"spitze_klammern", {"Anna <A@X.de>"}, {eintrag("a@x.de", du, gesetzt)}, "du", true},
    };
    for (const auto& f : faelle) {
        // The empty set of own addresses is why binIch must be false in each case.
        auto d = anrede_fuer_kontakt(kontakt(f.adressen), anredeverzeichnis_bauen(f.anreden), {});
        EXPECT_EQ(d.anrede, f.anrede) << f.name;
        EXPECT_EQ(d.anredeGesetzt, f.gesetzt) << f.name;
        EXPECT_FALSE(d.binIch) << f.name;
    }
    // Own addresses compare trimmed and lower-cased, not normalised.
    const std::unordered_set<std::string> eigen = {"a@x.de"};
    EXPECT_TRUE(anrede_fuer_kontakt(kontakt({" A@X.DE "}), {}, eigen).binIch);
    EXPECT_FALSE(anrede_fuer_kontakt(kontakt({"Anna <a@x.de>"}), {}, eigen).binIch);
}

TEST(EigeneAdressen, KontenUndGespeicherteVereint) {
    auto s = store::test::speicher_mit_konten();
    // The same address comes from the accounts and, in other spelling, from the stored own
    // addresses; the result must hold it once.
    store::test::sql(s, "INSERT INTO accounts VALUES ('ich@x.de', 'I', 'ich@x.de', 'imap')");
    ASSERT_TRUE(store::store_add_eigene_adresse(s, "  ICH@X.DE ", 1));
    // Lower-casing has to reach beyond ASCII here: Ä becomes ä.
    ASSERT_TRUE(store::store_add_eigene_adresse(s, "ÄRGER@X.DE", 1));
    auto r = eigene_adressen_sammeln(s);
    ASSERT_TRUE(r);
    // "a" and "b" have no "@".
    EXPECT_EQ(*r, (std::vector<std::string>{"ich@x.de", "ärger@x.de"}));
}

TEST(KontaktZuAdresse, KontoWieGegebenSonstHauptkonto) {
    auto s = store::test::speicher_mit_konten();
    ASSERT_TRUE(store::store_upsert_kontakt(s, kontakt({"anna@x.de"})));
    ASSERT_TRUE(store::store_set_anrede(s, "a", "anna@x.de", store::Anrede::du, 1));

    // The display name and the capitals are normalised away before the lookup.
    auto r = kontakt_zu_adresse_ermitteln(s, "a", "Anna <ANNA@x.de>");
    ASSERT_TRUE(r && *r);
    EXPECT_EQ((*r)->anrede, "du");
    EXPECT_EQ((*r)->name, "Anna");
    // value() throws on an error, so these lines also show that text which is no address counts as
    // not found, not as a failure.
    EXPECT_FALSE(kontakt_zu_adresse_ermitteln(s, "a", "kein-adresse").value());
    EXPECT_FALSE(kontakt_zu_adresse_ermitteln(s, "a", "b@x.de").value());
    // An empty account is no account, not the main one.
    EXPECT_FALSE(kontakt_zu_adresse_ermitteln(s, "", "anna@x.de").value());
    // No main account is stored yet, which gives an empty result as well. Once the meta key is set
    // below, the same call finds the contact.
    EXPECT_FALSE(kontakt_zu_adresse_ermitteln(s, std::nullopt, "anna@x.de").value());
    EXPECT_TRUE(anreden_laden(s, "").value().empty());

    ASSERT_TRUE(store::store_set_meta(s, "ms_konto", "a"));
    EXPECT_TRUE(kontakt_zu_adresse_ermitteln(s, std::nullopt, "anna@x.de").value());
    EXPECT_EQ(anreden_laden(s, std::nullopt).value().size(), 1u);
    // The entries belong to one account; "b" sees none of those of "a".
    EXPECT_TRUE(anreden_laden(s, "b").value().empty());
}

TEST(AnredenDtos, Zeilen) {
    using store::Anrede;
    using store::AnredeHerkunft;
    EXPECT_EQ(anreden_dtos({}), std::vector<AnredeDto>{});
    // The time of the entry is not carried into the view.
    EXPECT_EQ(anreden_dtos({{"a@x.de", Anrede::du, AnredeHerkunft::erschlossen, 1},
                            {"b@x.de", Anrede::sie, AnredeHerkunft::gesetzt, 2}}),
              (std::vector<AnredeDto>{{"a@x.de", "du", false}, {"b@x.de", "sie", true}}));
}

}  // namespace
}  // namespace kelvo::app
