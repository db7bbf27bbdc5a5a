/*
 * Checks the address forms against a fresh store per test, mostly through account "a". The tests
 * write through the two upserts and read back through `lesen`, so each expectation covers the SQL
 * and the row reader together. They cover address spellings, the precedence between inferences and
 * the user's choice, and the order of the list. The last one also feeds words straight to the row
 * reader without using the table.
 */
#include "store/pim/anreden.hpp"

#include <gtest/gtest.h>

#include "store/test_speicher.hpp"

namespace kelvo::store {
namespace {

using test::speicher_mit_konten;
using test::sql;
using test::zahl;

// A failed read is recorded by the EXPECT and then returned as an empty optional, so a test goes
// on after an error instead of throwing at value().
std::optional<AnredeEintrag> lesen(Store& s, std::string_view adresse) {
    auto r = store_get_anrede(s, "a", adresse);
    EXPECT_TRUE(r);
    return r.value_or(std::nullopt);
}

TEST(Anreden, SchreibweisenTreffenDieselbeZeile) {
    auto s = speicher_mit_konten();
    EXPECT_TRUE(store_set_anrede(s, "a", "Anna <ANNA@X.de>", Anrede::du, 10).value());
    // The entry carries the normalised address, without the display name and in lower case, rather
    // than the text given to the setter.
    EXPECT_EQ(lesen(s, "anna@x.de"),
              (AnredeEintrag{"anna@x.de", Anrede::du, AnredeHerkunft::gesetzt, 10}));
    EXPECT_TRUE(lesen(s, " ANNA@x.DE "));
    EXPECT_FALSE(lesen(s, "ohne-at"));
    EXPECT_FALSE(store_set_anrede(s, "a", "ohne-at", Anrede::sie, 1).value());
    EXPECT_FALSE(store_record_erschlossene_anrede(s, "a", "ohne-at", Anrede::sie, 1).value());
    EXPECT_FALSE(store_delete_anrede(s, "a", "ohne-at").value());
    // Three calls with "ohne-at" came before; the count of one shows that none of them left a row
    // behind.
    EXPECT_EQ(zahl(s, "SELECT COUNT(*) FROM anreden"), 1);
    // The same address under another account finds nothing, because the account is part of the
    // key.
    EXPECT_FALSE(store_get_anrede(s, "b", "anna@x.de").value());
}

// Each case writes `vorher` (if any), then records an inference at time 20.
TEST(Anreden, ErschlossenesUeberstimmtNurAeltereErschlossene) {
    struct Vorher {
        bool gesetzt;
        Anrede anrede;
        std::int64_t wann;
    };
    struct Fall {
        const char* name;
        std::optional<Vorher> vorher;
        bool geaendert;
        AnredeEintrag danach;
    };
    // The new inference is always du at 20, and every earlier entry is sie, so a change is visible
    // in the form as well as in the time. The case with equal times fixes the boundary: 20 against
    // 20 still replaces.
    const Fall faelle[] = {
        {"neu", std::nullopt, true, {"x@y.de", Anrede::du, AnredeHerkunft::erschlossen, 20}},
        {"aelter erschlossen",
         Vorher{false, Anrede::sie, 10},
         true,
         {"x@y.de", Anrede::du, AnredeHerkunft::erschlossen, 20}},
        {"gleich alt erschlossen",
         Vorher{false, Anrede::sie, 20},
         true,
         {"x@y.de", Anrede::du, AnredeHerkunft::erschlossen, 20}},
        {"neuer erschlossen",
         Vorher{false, Anrede::sie, 30},
         false,
         {"x@y.de", Anrede::sie, AnredeHerkunft::erschlossen, 30}},
        {"vom Nutzer gesetzt",
         Vorher{true, Anrede::sie, 10},
         false,
         {"x@y.de", Anrede::sie, AnredeHerkunft::gesetzt, 10}},
    };
    for (const auto& f : faelle) {
        auto s = speicher_mit_konten();
        if (f.vorher) {
            auto r = f.vorher->gesetzt
                         ? store_set_anrede(s, "a", "x@y.de", f.vorher->anrede, f.vorher->wann)
                         : store_record_erschlossene_anrede(s, "a", "x@y.de", f.vorher->anrede,
                                                            f.vorher->wann);
            // The preparing write must itself have stored a row; otherwise a case could pass
            // without the earlier entry it is about.
            ASSERT_TRUE(r && *r) << f.name;
        }
        EXPECT_EQ(store_record_erschlossene_anrede(s, "a", "x@y.de", Anrede::du, 20).value(),
                  f.geaendert)
            << f.name;
        EXPECT_EQ(lesen(s, "x@y.de"), f.danach) << f.name;
    }
}

TEST(Anreden, NutzerwahlGewinntImmer) {
    auto s = speicher_mit_konten();
    ASSERT_TRUE(store_record_erschlossene_anrede(s, "a", "x@y.de", Anrede::du, 50).value());
    // The choice at 10 is older than the inference at 50 and still replaces it, which an upsert
    // comparing times would refuse.
    EXPECT_TRUE(store_set_anrede(s, "a", "x@y.de", Anrede::sie, 10).value());
    EXPECT_EQ(lesen(s, "x@y.de"),
              (AnredeEintrag{"x@y.de", Anrede::sie, AnredeHerkunft::gesetzt, 10}));
    EXPECT_TRUE(store_delete_anrede(s, "a", "X@Y.de").value());
    // The second delete finds no row and reports false without an error.
    EXPECT_FALSE(store_delete_anrede(s, "a", "x@y.de").value());
}

TEST(Anreden, ListeUndNachsichtigeWoerter) {
    auto s = speicher_mit_konten();
    // Written in the reverse of the expected order, so that insertion order cannot pass for
    // sorting by address.
    ASSERT_TRUE(store_set_anrede(s, "a", "z@y.de", Anrede::sie, 1));
    ASSERT_TRUE(store_set_anrede(s, "a", "b@y.de", Anrede::du, 2));
    auto liste = store_list_anreden(s, "a");
    ASSERT_TRUE(liste);
    ASSERT_EQ(liste->size(), 2u);
    EXPECT_EQ((*liste)[0].adresse, "b@y.de");

    // Rows written outside these operations: the words are read leniently.
    struct Fall {
        const char* anrede;
        const char* herkunft;
        Anrede a;
        AnredeHerkunft h;
    };
    const Fall faelle[] = {
        {" DU ", "Erschlossen", Anrede::du, AnredeHerkunft::erschlossen},
        {"ihr", "irgendwas", Anrede::sie, AnredeHerkunft::gesetzt},
    };
    // A bare connection without tables is enough: the SELECT only hands its bound words back as a
    // row in the column order that the reader expects.
    auto v = Verbindung::oeffnen(":memory:");
    ASSERT_TRUE(v);
    for (const auto& f : faelle) {
        auto a = v->vorbereiten_einmalig("SELECT 'x@y.de', ?1, ?2, 5");
        ASSERT_TRUE(a);
        auto e = a->binden(f.anrede, f.herkunft).erste(store_read_anrede_row);
        // Two layers are checked, the result of the query and then the optional row, hence the
        // double dereference below.
        ASSERT_TRUE(e && *e);
        EXPECT_EQ(**e, (AnredeEintrag{"x@y.de", f.a, f.h, 5})) << f.anrede;
    }
}

}  // namespace
}  // namespace kelvo::store
