/*
 * Checks the account fallback, the search for an existing task and the reading of an action's time
 * against small test stores. The first test builds its state step by step: an empty store, then
 * seeded rows, then the same store moved behind a lock, and finally that lock poisoned. The order
 * matters, because each step relies on what the one before left behind.
 */
#include "mitarbeiter/werkzeuge/nachschlagen.hpp"

#include <gtest/gtest.h>

#include "mitarbeiter/speicher/auftraege/aktionen.hpp"
#include "mitarbeiter/speicher/auftraege/auftraege.hpp"
#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"

namespace kelvo::mitarbeiter {
namespace {

TEST(Nachschlagen, KontoUndDoppelteAufgabe) {
    auto mail = store::store_open_in_memory();
    ASSERT_TRUE(mail);
    // A fresh store has no ms_konto entry in meta yet, so there is no main account to fall back
    // to.
    EXPECT_EQ(zielkonto_oder_hauptkonto(std::nullopt, *mail), std::nullopt);
    // The two tasks differ in what can match: t1 has a source mail and a title with spaces around
    // it, t2 has no source mail and can be found by its title alone.
    ASSERT_TRUE(mail->db().stapel(
        "INSERT INTO meta(key,value) VALUES('ms_konto','haupt@x.de');"
        "INSERT INTO accounts VALUES ('a','A','a@x.de','imap'),('b','B','b@x.de','imap');"
        "INSERT INTO aufgaben(id,account,titel,quelle_nachricht) VALUES"
        "('t1','a','  Rechnung Prüfen ','m7'),('t2','b','Angebot',NULL)"));
    EXPECT_EQ(zielkonto_oder_hauptkonto(std::nullopt, *mail), "haupt@x.de");
    EXPECT_EQ(zielkonto_oder_hauptkonto(std::string("a"), *mail), "a");
    EXPECT_EQ(zielkonto_oder_hauptkonto(std::string(" "), *mail), " ");
    // The store moves into the lock here, so from this point it is reached through geteilt and no
    // longer through mail.
    core::Gesperrt<store::Store> geteilt(std::in_place, std::move(*mail));
    EXPECT_EQ(zielkonto_oder_hauptkonto_geteilt(std::nullopt, geteilt), "haupt@x.de");
    auto& s = **geteilt.sperren();
    struct Fall {
        std::string konto, quelle, titel;
        std::optional<std::string> treffer;
    };
    // An empty quelle leaves the title as the only criterion. With "m7" the source mail finds t1
    // although the title differs, while "m8" matches neither way. The title of t1 searched under
    // account b finds nothing, since tasks of other accounts do not count.
    const std::vector<Fall> faelle{
        {"a", "", "rechnung prüfen", "t1"},
        {"a", "", "RECHNUNG PRÜFEN", std::nullopt},  // only ASCII letters fold
        {"a", "m7", "ganz anders", "t1"},
        {"a", "m8", "ganz anders", std::nullopt},
        {"b", "", "Rechnung prüfen", std::nullopt},
        {"b", "", " angebot ", "t2"},
    };
    for (const auto& f : faelle) {
        auto r = aufgabe_doppelt_finden(s, f.konto, f.quelle, f.titel);
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(*r, f.treffer) << f.konto << "/" << f.quelle << "/" << f.titel;
    }
    (*geteilt.sperren()).vergiften();
    // The ms_konto row is still in the store, so the missing result comes from the poisoned lock
    // and not from missing data.
    EXPECT_EQ(zielkonto_oder_hauptkonto_geteilt(std::nullopt, geteilt), std::nullopt);
}

// The time passed on insertion, 42, must come back unchanged. Once the row is gone the read has to
// report an error, so that a deleted action is not mistaken for one with some default time.
TEST(Nachschlagen, AktionszeitEinerGeloeschtenAktion) {
    test::Ablage a;
    auto id = aktion_einfuegen(a.db, 1, "mail.senden", nlohmann::json::object(), "freigabe", 42);
    ASSERT_TRUE(id);
    EXPECT_EQ(aktion_zeit_lesen(a.db, *id), 42);
    a.sql("DELETE FROM aktionen");
    EXPECT_EQ(aktion_zeit_lesen(a.db, *id).error().text, "Query returned no rows");
}

}  // namespace
}  // namespace kelvo::mitarbeiter
