/*
 * Runs random and fixed writes on a real SQLite file and compares what the change counters tell
 * with what the tables hold. The helpers read the counters, ask which rows moved since a count,
 * and write through a second process. The first test pins counters and moved ids for each write,
 * the second the rebuilding of dropped markers, the third a window carried on from round to round
 * against a full read. Writes must go through either connection only while no transaction of the
 * test is open.
 */
#include "mitarbeiter/speicher/zeilenfolge.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"
#include "mitarbeiter/speicher/zeilenvorrat.hpp"

namespace kelvo::mitarbeiter {
namespace {

using store::Zeile;

// A failed read marks the test as failed but still returns a value-initialised state, so callers
// can index the result without a check.
Zaehlerstand zaehler(test::Ablage& a) {
    auto z = zaehler_lesen(a.db.verbindung);
    EXPECT_TRUE(z && *z);
    return z && *z ? **z : Zaehlerstand{};
}

// The current counter of the kind is the upper end of the range asked for. Kinds are numbered from
// 1 and counters from 0, hence the minus one. The ids are sorted so that cases can list them in
// ascending order, whatever order the query gives.
std::vector<std::int64_t> bewegt(test::Ablage& a, Zeilenstandtabelle art, std::int64_t seit) {
    auto b =
        bewegte_zeilen(a.db.verbindung, art, seit, zaehler(a)[static_cast<std::size_t>(art) - 1]);
    EXPECT_TRUE(b && *b);
    auto ids = b && *b ? **b : std::vector<std::int64_t>{};
    std::ranges::sort(ids);
    return ids;
}

// The statement stands in double quotes for the shell, so it must hold no double quote, dollar
// sign or backtick; single quotes are fine. The timeout lets the other process wait up to five
// seconds for a lock. A failed assertion leaves only this helper, and the calling test goes on.
void fremd(test::Ablage& a, const std::string& sql) {
    const auto befehl = "sqlite3 -cmd '.timeout 5000' '" +
                        (a.ordner.pfad() / "mitarbeiter.db").string() + "' \"" + sql + "\"";
    ASSERT_EQ(std::system(befehl.c_str()), 0) << sql;
}

// Every kind of write, here or by another process, raises its kind's counter alone, gives the
// row the counter's value as its marker, and the rows written since a count are told: a deleted
// one too, and both ids of a row whose id changed.
TEST(Zeilenfolge, JedesSchreibenZaehltSeineArtUndNenntSeineZeilen) {
    test::Ablage a;
    a.sql(
        "INSERT INTO arbeit(id,art,inhalt,status,zeit) VALUES(1,'chat','{}','wartet',1),"
        "(2,'chat','{}','wartet',1);"
        "INSERT INTO aktionen(id,arbeit,werkzeug,argumente,status,zeit) VALUES(1,1,'w','{}','x',1),"
        "(2,1,'w','{}','x',1),(3,2,'w','{}','x',1);"
        "INSERT INTO nachrichten(id,rolle,text,zeit) VALUES(1,'nutzer','a',1),(2,'nutzer','b',1)");
    struct Fall {
        const char* name;
        Zeilenstandtabelle art;
        std::string sql;
        bool anderer_prozess;
        std::vector<std::int64_t> ids;
    };
    // The cases build on each other, so their order matters. The update names 4 because the case
    // before inserted it, and replacing action 3 moves it to job 1, so no action points to job 2
    // when that is deleted. The last message gets id 8 because an earlier case renumbered 2 to 7.
    const std::vector<Fall> faelle{
        {"neu",
         Zeilenstandtabelle::aktionen,
         "INSERT INTO aktionen(id,arbeit,werkzeug,argumente,status,zeit) "
         "VALUES(4,1,'w','{}','x',1)",
         false,
         {4}},
        {"geändert",
         Zeilenstandtabelle::aktionen,
         "UPDATE aktionen SET status='y' WHERE arbeit=1",
         false,
         {1, 2, 4}},
        {"gelöscht", Zeilenstandtabelle::aktionen, "DELETE FROM aktionen WHERE id=2", false, {2}},
        {"ersetzt",
         Zeilenstandtabelle::aktionen,
         "INSERT OR REPLACE INTO aktionen(id,arbeit,werkzeug,argumente,status,zeit) "
         "VALUES(3,1,'w','{}','z',1)",
         false,
         {3}},
        {"neue Nummer",
         Zeilenstandtabelle::nachrichten,
         "UPDATE nachrichten SET id=7 WHERE id=2",
         false,
         {2, 7}},
        {"gelöscht und wieder",
         Zeilenstandtabelle::arbeit,
         "DELETE FROM arbeit WHERE id=2; INSERT INTO arbeit(id,art,inhalt,status,zeit) "
         "VALUES(2,'chat','{}','fehler',1)",
         false,
         {2}},
        {"anderer Prozess",
         Zeilenstandtabelle::arbeit,
         "UPDATE arbeit SET status='erledigt' WHERE id=1; DELETE FROM arbeit WHERE id=2",
         true,
         {1, 2}},
        {"anderer Prozess, Nachricht",
         Zeilenstandtabelle::nachrichten,
         "INSERT INTO nachrichten(rolle,text,zeit) VALUES('nutzer','c',1)",
         true,
         {8}},
    };
    for (const auto& f : faelle) {
        // Taken anew for each case, so the rows of earlier cases lie at or below this count and
        // must not be told again.
        const auto vorher = zaehler(a);
        if (f.anderer_prozess)
            fremd(a, f.sql);
        else
            a.sql(f.sql);
        const auto nachher = zaehler(a);
        const auto stelle = static_cast<std::size_t>(f.art) - 1;
        // One statement may write several rows, so the own counter must only grow, by no fixed
        // amount; the others must stay exactly equal.
        for (std::size_t k = 0; k < nachher.size(); ++k)
            if (k == stelle)
                EXPECT_GT(nachher[k], vorher[k]) << f.name;
            else
                EXPECT_EQ(nachher[k], vorher[k]) << f.name;
        EXPECT_EQ(bewegt(a, f.art, vorher[stelle]), f.ids) << f.name;
        // No marker may run ahead of its counter, since a reader takes the counter as the point up
        // to which it has seen the writes.
        EXPECT_EQ(a.zahl("SELECT max(stand) FROM zeilenstaende WHERE tabelle=" +
                         std::to_string(stelle + 1)) <= nachher[stelle],
                  true)
            << f.name;
    }
    // A count beyond what the deleted ids are kept for, or one the counter went back from, is
    // not told.
    const auto jetzt = zaehler(a)[0];
    auto weit = bewegte_zeilen(a.db.verbindung, Zeilenstandtabelle::arbeit,
                               jetzt - kZeilenfolgeHorizont - 1, jetzt);
    // Two levels of answer: the outer one says the query worked, the empty inner one that the
    // moved rows cannot be told. That differs from an empty list, which would mean nothing moved.
    ASSERT_TRUE(weit);
    EXPECT_FALSE(*weit);
    auto zurueck = bewegte_zeilen(a.db.verbindung, Zeilenstandtabelle::arbeit, jetzt + 1, jetzt);
    ASSERT_TRUE(zurueck);
    EXPECT_FALSE(*zurueck);
}

// A file whose markers an older version dropped, written to meanwhile, opened again: every row
// has a marker beyond the horizon of any count seen before, so no kept list is continued.
TEST(Zeilenfolge, DateiOhneMarkenWirdGanzNeuGezaehlt) {
    test::Ablage a;
    a.sql("INSERT INTO arbeit(id,art,inhalt,status,zeit) VALUES(1,'chat','{}','wartet',1)");
    const auto vorher = zaehler(a);
    std::string sql;
    // The triggers go before the table: the DELETE and INSERT that follow would otherwise fire
    // them with their table gone. Without them these writes are counted nowhere.
    for (const auto& [nummer, tabelle] : kZeilenstandTabellen)
        for (const char* art : {"neu", "aendern", "weg"})
            sql += "DROP TRIGGER zeilenstand_" + std::string(tabelle) + "_" + art + ";";
    fremd(a, sql +
                 "DROP TABLE zeilenstaende; DELETE FROM arbeit; INSERT INTO "
                 "arbeit(id,art,inhalt,status,zeit) VALUES(5,'chat','{}','wartet',1)");
    // A second connection rebuilds the markers while the first stays open; the checks below read
    // through the first one.
    auto db = mitarbeiter_db_oeffnen(a.ordner.pfad());
    ASSERT_TRUE(db) << db.error().text;
    // Each kind must refuse its old count, also those whose tables this test never filled.
    for (std::size_t k = 0; k < vorher.size(); ++k) {
        auto b = bewegte_zeilen(a.db.verbindung, kZeilenstandTabellen[k].first, vorher[k],
                                zaehler(a)[k]);
        ASSERT_TRUE(b);
        EXPECT_FALSE(*b) << k;
    }
    EXPECT_GT(a.zahl("SELECT min(stand) FROM zeilenstaende WHERE tabelle=1"), vorher[0]);
    // A second open changes nothing.
    const auto danach = zaehler(a);
    // If each open numbered the rows afresh, lists kept under the old counts would be thrown away
    // every time.
    ASSERT_TRUE(mitarbeiter_db_oeffnen(a.ordner.pfad()));
    EXPECT_EQ(zaehler(a), danach);
}

// A window of the three newest actions of conversation 1 whose tool is set, each keyed by its
// marker and its job's: over many random writes (rows joining, leaving by a delete, another
// conversation or an empty tool, rows below the end, a full window losing rows, jobs written
// under an action, by another process too) the window continued is the one read whole.
TEST(Zeilenfolge, FortgeschriebenesFensterIstDasGanzGelesene) {
    test::Ablage a;
    a.sql(
        "INSERT INTO arbeit(id,art,inhalt,status,zeit) VALUES(1,'chat','{}','wartet',1),"
        "(2,'chat','{}','wartet',1),(3,'chat','{}','wartet',1)");
    // The key joins the action's marker and its job's, so a change to either gives another key. A
    // missing marker is NULL and stays distinct through the type put in front. The job's id goes
    // along as the reference, 0 where there is none.
    const auto zeile = [](const Zeile& z) {
        std::string s;
        schluessel_spalte(s, z, 1);
        schluessel_spalte(s, z, 2);
        return Markenfenster::Zeile{*z.i64(0), std::make_shared<const std::string>(std::move(s)),
                                    z.i64(3).value_or(0)};
    };
    // The outer joins keep an action whose job or marker is missing. The fifth column, index 4,
    // tells whether a row reread by id still belongs to the window. In the whole read ?2 is the
    // row limit, so there the WHERE clause decides that, not this column.
    const std::string spalten =
        "SELECT x.id,zx.stand,zj.stand,x.arbeit,x.gespraech=?2 AND x.werkzeug!='' FROM aktionen x "
        "LEFT JOIN zeilenstaende zx ON zx.tabelle=2 AND zx.id=x.id LEFT JOIN zeilenstaende zj ON "
        "zj.tabelle=1 AND zj.id=x.arbeit";
    const Markenfenster::Leser leser{
        .limit = 3,
        .art = Zeilenstandtabelle::aktionen,
        .bezugsart = Zeilenstandtabelle::arbeit,
        .ganz = spalten + " WHERE x.gespraech=?1 AND x.werkzeug!='' ORDER BY x.id DESC LIMIT ?2",
        .nachlesen = spalten + " WHERE x.id IN (SELECT value FROM json_each(?1))",
        .zeile = zeile,
        .dabei = 4};
    // The yardstick uses the same statement and the same row function as the window, so a
    // difference can come only from how the window is continued.
    const auto ganz = [&] {
        auto r = kontext::mit_art::alle_zeilen(
            a.db.verbindung, leser.ganz,
            [&](const Zeile& z) {
                return std::expected<Markenfenster::Zeile, store::StoreError>(zeile(z));
            },
            1, 3);
        EXPECT_TRUE(r);
        return r ? *r : std::vector<Markenfenster::Zeile>{};
    };
    // Lives through all rounds, since the state it carries from one read to the next is what is
    // tested.
    Markenfenster fenster;
    const auto text = [](const std::vector<Markenfenster::Zeile>& z) {
        std::string s;
        for (const auto& x : z)
            s += std::to_string(x.id) + "/" + (x.schluessel ? *x.schluessel : std::string("-")) +
                 "/" + std::to_string(x.bezug) + " ";
        return s;
    };
    // The fixed seed lets a failing round be repeated.
    std::mt19937 zufall(5);
    std::int64_t naechste = 1;
    for (int runde = 0; runde < 300; ++runde) {
        // Reaches up to two ids past the highest one given out: with naechste at 5 it draws 1 to
        // 6, while 5 and 6 do not exist yet. Such writes touch no row.
        const auto id = std::to_string(zufall() % (naechste + 1) + 1);
        // Job 4 is not among the seeded ones, so an action may point to a job that does not exist
        // until case 7 inserts it.
        const auto job = std::to_string(zufall() % 4 + 1);
        std::string sql;
        switch (zufall() % 9) {
            case 0:
            case 1:
                // Ids are never reused. About a quarter of the rows get an empty tool and a
                // quarter conversation 2, so some inserts must leave the window as it is.
                sql =
                    "INSERT INTO aktionen(id,arbeit,werkzeug,argumente,status,zeit,gespraech) "
                    "VALUES(" +
                    std::to_string(naechste++) + "," + job + ",'" + (zufall() % 4 ? "w" : "") +
                    "','{}','x',1," + (zufall() % 4 ? "1" : "2") + ")";
                break;
            case 2:
                sql = "DELETE FROM aktionen WHERE id=" + id;
                break;
            case 3:
                // Swaps conversations 1 and 2, so a row leaves the window or comes back at its old
                // place by id.
                sql = "UPDATE aktionen SET gespraech=3-gespraech WHERE id=" + id;
                break;
            case 4:
                sql =
                    "UPDATE aktionen SET werkzeug=CASE werkzeug WHEN '' THEN 'w' ELSE '' END "
                    "WHERE id=" +
                    id;
                break;
            case 5:
                sql = "UPDATE aktionen SET status=status||'.',arbeit=" + job + " WHERE id=" + id;
                break;
            case 6:
                // The action row itself is not written here; only the job's marker can show that
                // its key is out of date.
                sql = "UPDATE arbeit SET status=status||'.' WHERE id=" + job;
                break;
            case 7:
                // The job keeps its id but gets a new marker, so its actions' keys must change
                // although the id they point to does not.
                sql = "DELETE FROM arbeit WHERE id=" + job +
                      "; INSERT INTO arbeit(id,art,inhalt,status,zeit) VALUES(" + job +
                      ",'chat','{}','neu',1)";
                break;
            default:
                break;  // nothing new
        }
        if (!sql.empty()) {
            if (zufall() % 8 == 0)
                fremd(a, sql);
            else
                a.sql(sql);
        }
        // Now and then the window is read after several rounds.
        if (zufall() % 3 == 0) continue;
        // Both reads see one snapshot. It has to be committed before the next round, as SQLite
        // does not nest BEGIN.
        auto t = store::Transaktion::beginnen(a.db.verbindung);
        ASSERT_TRUE(t);
        auto fort = fenster.lesen(a.db, leser);
        ASSERT_TRUE(fort) << fort.error().text;
        EXPECT_EQ(text(**fort), text(ganz())) << runde;
        ASSERT_TRUE(t->commit());
    }
}

}  // namespace
}  // namespace kelvo::mitarbeiter
