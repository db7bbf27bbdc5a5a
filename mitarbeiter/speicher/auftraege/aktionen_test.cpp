/*
 * Compares two readers of the same database: handle `a`, which may pass over settled rows on later
 * passes, and `frisch`, whose cleared datenordner makes it look at the rows afresh. Six actions of
 * one job are set up, then a list of changes is applied one after another, and after each change
 * both handles must give the same text. The changes pile up in one database, so a case depends on
 * those before it and their order matters.
 */
#include "mitarbeiter/speicher/auftraege/aktionen.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"

namespace kelvo::mitarbeiter {
namespace {

// Flattens a result into one line per action, so that a mismatch prints as readable text. An error
// is recorded as a test failure with its message and gives an empty string, so two failing loads
// compare equal but still fail the test.
std::string liste(const Ergebnis<std::vector<UnbestaetigteAktion>>& r) {
    EXPECT_TRUE(r) << (r ? "" : r.error().text);
    std::string s;
    if (r)
        for (const auto& u : *r)
            s += std::to_string(u.id) + "/" + std::to_string(u.gespraech) + "/" + u.status + "/" +
                 u.werkzeug + "/" + u.argumente + "/" + u.ergebnis + "\n";
    return s;
}

// The receipts' pass passes over the rows it found nothing to settle in while their markers stay:
// after every kind of change, by this connection, another one or another process, it gets the
// rows a pass that keeps nothing gets.
TEST(UnbestaetigteAktionen, UebergangeneZeilenKommenNachJederAenderungWieder) {
    test::Ablage a;
    auto frisch = mitarbeiter_db_oeffnen(a.ordner.pfad());
    ASSERT_TRUE(frisch);
    frisch->datenordner.clear();  // keeps nothing
    const std::string werkzeuge = R"(["mail.senden"])";
    // Runs the SQL in the sqlite3 command line tool, a separate process that waits up to 5000 ms
    // for a lock. The statement stands in double quotes for the shell, so it may hold single
    // quotes but no bare double quote. A failed assertion leaves only this lambda, and the test
    // goes on.
    const auto fremd = [&](const std::string& sql) {
        const auto befehl = "sqlite3 -cmd '.timeout 5000' '" +
                            (a.ordner.pfad() / "mitarbeiter.db").string() + "' \"" + sql + "\"";
        ASSERT_EQ(std::system(befehl.c_str()), 0);
    };
    a.sql(
        "INSERT INTO arbeit(id,art,inhalt,status,zeit,gespraech) VALUES(1,'chat','{}','wartet',1,"
        "1)");
    // Odd ids get 'mail.senden', the one tool in `werkzeuge`, and even ids 'kalender.anlegen'.
    // They all start as settled with a confirmed receipt.
    for (int i = 1; i <= 6; ++i)
        a.sql(
            "INSERT INTO aktionen(id,arbeit,werkzeug,argumente,status,ergebnis,zeit,gespraech) "
            "VALUES(" +
            std::to_string(i) + ",1,'" + (i % 2 ? "mail.senden" : "kalender.anlegen") +
            "','{}','erledigt','{\"receipt\":{\"state\":\"confirmed\"}}'," + std::to_string(i) +
            ",1)");
    struct Fall {
        const char* was;
        std::function<void()> aendern;
    };
    // The lambdas hold `a`, `frisch` and `fremd` by reference and work on what earlier cases left:
    // id 2 is queued in one case and settled again in a later one.
    const std::vector<Fall> faelle{
        {"nothing changed", [] {}},
        {"a confirmed receipt is open again",
         [&] {
             a.sql(
                 "UPDATE aktionen SET ergebnis='{\"receipt\":{\"state\":\"running\"}}' WHERE id=1");
         }},
        {"queued by its state", [&] { a.sql("UPDATE aktionen SET status='queued' WHERE id=2"); }},
        {"queued in its result",
         [&] { a.sql("UPDATE aktionen SET ergebnis='{\"eingereiht\":1}' WHERE id=4"); }},
        {"settled again", [&] { a.sql("UPDATE aktionen SET status='erledigt' WHERE id=2"); }},
        {"another connection opens one",
         [&] {
             ASSERT_TRUE(
                 frisch->verbindung.stapel("UPDATE aktionen SET status='waiting_user' WHERE id=6"));
         }},
        {"another process opens one",
         [&] { fremd("UPDATE aktionen SET status='ausgang_pruefen' WHERE id=3"); }},
        {"another process renames the tool",
         [&] { fremd("UPDATE aktionen SET werkzeug='mail.senden' WHERE id=4"); }},
        {"an id used again with other bytes",
         [&] {
             // Deleting first frees id 5, so the new row has the old id but an open status and an
             // empty result. Whatever was kept about id 5 must not hide it.
             a.sql("DELETE FROM aktionen WHERE id=5");
             a.sql(
                 "INSERT INTO aktionen(id,arbeit,werkzeug,argumente,status,ergebnis,zeit,"
                 "gespraech) VALUES(5,1,'mail.senden','{}','queued','{}',5,1)");
         }},
        {"a row without a marker",
         [&] {
             a.sql(
                 "INSERT INTO aktionen(id,arbeit,werkzeug,argumente,status,ergebnis,zeit,"
                 "gespraech) VALUES(7,1,'mail.senden','{}','erledigt','{}',7,1)");
             // Takes the markers of an older row and of the new one, so both cases of a missing
             // marker are met.
             a.sql("DELETE FROM zeilenstaende WHERE tabelle=2 AND id IN (1,7)");
         }},
        {"its result no JSON any more",
         [&] { a.sql("UPDATE aktionen SET ergebnis='x' WHERE id=6"); }},
        {"more to settle than one pass takes",
         [&] {
             // The recursion counts from 100 to 699 and so adds 600 queued rows.
             a.sql(
                 "WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i+1 FROM n WHERE i<699) "
                 "INSERT INTO aktionen(id,arbeit,werkzeug,argumente,status,ergebnis,zeit,"
                 "gespraech) SELECT i,1,'mail.senden','{}','queued','{}',i,1 FROM n");
         }},
        {"the first of them settled: the rest comes",
         [&] {
             // Settles ids 100 to 599 and the low ids, which leaves the 100 rows from 600 to 699
             // to come up.
             a.sql(
                 "UPDATE aktionen SET status='erledigt',ergebnis='{\"receipt\":{\"state\":"
                 "\"confirmed\"}}' WHERE id<600");
         }},
        {"every row settled", [&] {
             a.sql(
                 "UPDATE aktionen SET status='erledigt',ergebnis='{\"receipt\":{\"state\":"
                 "\"confirmed\"}}'");
         }}};
    for (const auto& f : faelle) {
        f.aendern();
        // Twice: the second pass stands on what the first one kept.
        for (int mal = 0; mal < 2; ++mal)
            EXPECT_EQ(liste(unbestaetigte_aktionen_laden(a.db, werkzeuge)),
                      liste(unbestaetigte_aktionen_laden(*frisch, werkzeuge)))
                << f.was << ", pass " << mal + 1;
    }
}

}  // namespace
}  // namespace kelvo::mitarbeiter
