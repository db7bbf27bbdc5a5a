/*
 * Runs the switch readers and writers against test stores, with a new store for each test so that
 * no setting carries over. Texts the writers never produce are put in through the store's setters
 * or plain SQL. Written rows are checked in the tables as well, which pins the stored text and not
 * just what the readers make of it.
 */
#include "app/konten/einstellungen.hpp"

#include <gtest/gtest.h>

#include "store/konten.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::app {
namespace {

using store::test::sql;
using store::test::text;

// A fresh store answers every switch's default.
TEST(Einstellungen, VorgabenOhneSchluessel) {
    auto s = store::test::speicher_mit_konten();
    // Comparing the result with a plain value also fails when it holds an error, so no separate
    // success check is needed.
    EXPECT_EQ(klick_liest_lesen(s), true);
    EXPECT_EQ(telefon_waehlt_lesen(s), false);
    EXPECT_EQ(meldungen_global_lesen(s), true);
    EXPECT_EQ(aufbewahrung_lesen(s), 0u);
}

// Only the exact texts count: "00", "false" and "" switch nothing off, only
// "1" turns dialling on.
TEST(Einstellungen, LeseregelnGenau) {
    // One text goes into all three switches; `klick` is the expectation for `klick_liest` and
    // `meldungen_an` alike, because both share the "off only at 0" rule.
    struct Fall {
        const char* text;
        bool klick;
        bool telefon;
    };
    for (const Fall& f :
         {Fall{"0", false, false}, Fall{"1", true, true}, Fall{"00", true, false},
          Fall{"false", true, false}, Fall{"", true, false}, Fall{" 1", true, false}}) {
        auto s = store::test::speicher_mit_konten();
        ASSERT_TRUE(store::store_set_meta(s, "klick_liest", f.text));
        ASSERT_TRUE(store::store_set_meta(s, "telefon_waehlt", f.text));
        ASSERT_TRUE(store::store_set_meta(s, "meldungen_an", f.text));
        EXPECT_EQ(klick_liest_lesen(s), f.klick) << f.text;
        EXPECT_EQ(meldungen_global_lesen(s), f.klick) << f.text;
        EXPECT_EQ(telefon_waehlt_lesen(s), f.telefon) << f.text;
    }
}

TEST(Einstellungen, SchalterSchreibenEinsOderNull) {
    auto s = store::test::speicher_mit_konten();
    ASSERT_TRUE(klick_liest_schreiben(s, false));
    ASSERT_TRUE(telefon_waehlt_schreiben(s, true));
    ASSERT_TRUE(meldungen_global_schreiben(s, false));
    // The inner query sorts by key, hence `meldungen_an` stands between the other two in the
    // expected text although it was written last.
    EXPECT_EQ(text(s,
                   "SELECT group_concat(key || '=' || value, ',') FROM (SELECT * FROM meta "
                   "WHERE key IN ('klick_liest','telefon_waehlt','meldungen_an') ORDER BY key)"),
              "klick_liest=0,meldungen_an=0,telefon_waehlt=1");
    EXPECT_EQ(klick_liest_lesen(s), false);
    EXPECT_EQ(telefon_waehlt_lesen(s), true);
}

// An account switch for an id that names no account fails with the store's
// text and leaves the rows as they were.
TEST(Einstellungen, MeldungProPostfach) {
    auto s = store::test::speicher_mit_konten();
    ASSERT_TRUE(meldungen_an_schreiben(s, "b", false));
    EXPECT_EQ(store::store_get_account_setting(s, "b", "meldungen_an").value(), "0");
    const auto fremd = meldungen_an_schreiben(s, "nicht-da", false);
    ASSERT_FALSE(fremd);
    EXPECT_EQ(fremd.error().kind, AppError::Kind::Store);
    EXPECT_NE(fremd.error().text().find("FOREIGN KEY"), std::string::npos) << fremd.error().text();
    // The one row is that of "b"; the refused write added none.
    EXPECT_EQ(text(s, "SELECT count(*) FROM account_settings WHERE key = 'meldungen_an'"), "1");
}

// The stored text must be a whole number that fits 32 bits. A leading plus is accepted, a trailing
// space or a minus gives 0, and 4294967296, one above the largest value, gives 0 instead of
// wrapping or being capped.
TEST(Einstellungen, AufbewahrungDesHauptkontos) {
    struct Fall {
        const char* text;
        std::uint32_t tage;
    };
    for (const Fall& f : {Fall{"+30", 30}, Fall{"30 ", 0}, Fall{"-30", 0}, Fall{"4294967296", 0},
                          Fall{"4294967295", 4294967295u}, Fall{"", 0}}) {
        auto s = store::test::speicher_mit_konten();
        // Makes "a" the main account; without this the cases expecting 0 would pass without the
        // text being read.
        ASSERT_TRUE(store::store_set_meta(s, "ms_konto", "a"));
        ASSERT_TRUE(store::store_set_account_setting(s, "a", "aufbewahrung_tage", f.text));
        EXPECT_EQ(aufbewahrung_lesen(s), f.tage) << f.text;
    }
}

// The main account and the two shared mailboxes it owns get the days; a
// mailbox shared with another account keeps its own.
TEST(Einstellungen, AufbewahrungFuerGeteiltePostfaecher) {
    auto s = store::test::speicher_mit_konten();
    sql(s,
        "INSERT INTO accounts VALUES ('t1','T','t1@x.de','ews'),('t2','T','t2@x.de','ews'),"
        "('t3','T','t3@x.de','ews')");
    // The accounts have to exist first, since the foreign key refuses a setting for an unknown
    // one. The value of `eas_haupt` is the owner's id: t1 and t2 belong to "a", t3 to "b".
    sql(s,
        "INSERT INTO account_settings VALUES ('t1','eas_haupt','a'),('t2','eas_haupt','a'),"
        "('t3','eas_haupt','b')");
    ASSERT_TRUE(store::store_set_meta(s, "ms_konto", "a"));
    ASSERT_TRUE(aufbewahrung_hauptkonto_setzen(s, 90));
    EXPECT_EQ(text(s,
                   "SELECT group_concat(account || '=' || value, ',') FROM (SELECT * FROM "
                   "account_settings WHERE key = 'aufbewahrung_tage' ORDER BY account)"),
              "a=90,t1=90,t2=90");
    EXPECT_EQ(aufbewahrung_lesen(s), 90u);

    // Without a main account the empty id names no account.
    auto ohne = store::test::speicher_mit_konten();
    // Writing and reading differ here: the write is refused, while the read finds no value and
    // answers 0.
    EXPECT_FALSE(aufbewahrung_hauptkonto_setzen(ohne, 30));
    EXPECT_EQ(aufbewahrung_lesen(ohne), 0u);
}

// The global "0" wins over every mailbox's own value, which stays stored; any text but "0"
// is on.
TEST(Einstellungen, MeldungFuerEinKonto) {
    auto s = store::test::speicher_mit_konten();
    // No row exists for "a" yet, so both levels fall to their default.
    EXPECT_TRUE(meldungen_an_fuer_konto(s, "a").value());
    ASSERT_TRUE(meldungen_an_schreiben(s, "a", true));
    ASSERT_TRUE(meldungen_global_schreiben(s, false));
    EXPECT_FALSE(meldungen_an_fuer_konto(s, "a").value());
    ASSERT_TRUE(meldungen_global_schreiben(s, true));
    EXPECT_TRUE(meldungen_an_fuer_konto(s, "a").value());
    for (const char* wert : {"no", "", "00", "false"}) {
        // Plain SQL because the writer stores only "1" or "0". The UPDATE relies on the row
        // written above; without it nothing would change and the check would pass on the default.
        store::test::sql(s, std::string("UPDATE account_settings SET value = '") + wert +
                                "' WHERE account = 'a' AND key = 'meldungen_an'");
        EXPECT_TRUE(meldungen_an_fuer_konto(s, "a").value()) << wert;
    }
    ASSERT_TRUE(meldungen_an_schreiben(s, "a", false));
    EXPECT_FALSE(meldungen_an_fuer_konto(s, "a").value());
    // "b" has no row of its own and must not be affected by the "0" of "a".
    EXPECT_TRUE(meldungen_an_fuer_konto(s, "b").value());
}

}  // namespace
}  // namespace kelvo::app
