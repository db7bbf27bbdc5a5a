/*
 * Checks the task queries against a fresh store per test. `aufgabe` builds a task of account "a",
 * `schreiben` stores it, and `ids` reduces a result to its ids so that an order can be compared at
 * a glance. `reihe_anlegen` lays down one shared set of six tasks, from which the tests for order,
 * open counts and the overview derive their numbers. Raw SQL is used where a test needs a stored
 * state or a column that the task functions do not give directly.
 */
#include "store/pim/aufgaben.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "store/pim/pim_bestand.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::store {
namespace {

using core::Task;
using test::speicher_mit_konten;
using test::sql;
using test::zahl;

// The title is derived from the id, so two tasks built with different ids also differ in their
// title.
Task aufgabe(std::string id, std::optional<std::int64_t> faellig = {}, bool erledigt = false,
             std::optional<std::string> quelle = {}, std::string ordner = "") {
    Task t;
    t.id = std::move(id);
    t.account = "a";
    t.title = "Aufgabe " + t.id;
    t.due_at = faellig;
    t.completed = erledigt;
    t.source_message = std::move(quelle);
    t.collection = std::move(ordner);
    return t;
}

std::vector<std::string> ids(const std::vector<Task>& v) {
    std::vector<std::string> r;
    for (const auto& t : v) r.push_back(t.id);
    return r;
}

// ASSERT_TRUE needs a function returning void and leaves only this helper; after a failed write
// the calling test is marked as failed but runs on.
void schreiben(Store& s, const Task& t) {
    auto r = store_upsert_aufgabe(s, t);
    ASSERT_TRUE(r) << r.error().text();
}

// Open with due time (by time, ties by id), open without, then completed.
void reihe_anlegen(Store& s) {
    // The two tasks due at 200 are written with b before a, so only the sort by id can bring them
    // into the expected order. The completed task due at 1 would come first if the due time were
    // compared before completion.
    schreiben(s, aufgabe("zu-spaet", 100));
    schreiben(s, aufgabe("b-gleich", 200));
    schreiben(s, aufgabe("a-gleich", 200));
    schreiben(s, aufgabe("ohne-zeit"));
    schreiben(s, aufgabe("erledigt-frueh", 1, true));
    schreiben(s, aufgabe("erledigt-ohne", {}, true));
}

TEST(Aufgaben, HinUndZurueck) {
    auto s = speicher_mit_konten();
    Task t = aufgabe("t", 5, true, "m1", "liste");
    t.extensions = {{"graph.aufgabenliste", "L"}};
    schreiben(s, t);
    EXPECT_EQ(store_get_aufgabe(s, "a", "t").value(), t);
    Task ohne = aufgabe("ohne");
    schreiben(s, ohne);
    // quote() writes a real NULL as the word NULL and an empty text as two quote marks, which
    // shows that absent optionals are stored as NULL.
    EXPECT_EQ(test::text(s,
                         "SELECT quote(faellig_ms) || quote(quelle_nachricht) FROM aufgaben "
                         "WHERE id='ohne'"),
              "NULLNULL");
    EXPECT_EQ(store_get_aufgabe(s, "a", "ohne").value(), ohne);
    // An id is looked up within its account only: "t" exists in "a" and is not found through "b".
    EXPECT_FALSE(store_get_aufgabe(s, "b", "t").value().has_value());

    // An empty source text is no source; damaged extensions read as empty.
    sql(s, "UPDATE aufgaben SET quelle_nachricht = '', extensions = 'x' WHERE id = 't'");
    auto gelesen = store_get_aufgabe(s, "a", "t").value();
    ASSERT_TRUE(gelesen);
    EXPECT_FALSE(gelesen->source_message);
    EXPECT_TRUE(gelesen->extensions.empty());

    auto leer = store_upsert_aufgabe(s, aufgabe(""));
    ASSERT_FALSE(leer);
    // The upsert supplies only the words after the colon; the part before it comes from the error
    // kind.
    EXPECT_EQ(leer.error().text(), "Beschädigter Datensatz: Aufgabe ohne Kennung");
}

TEST(Aufgaben, Reihenfolgen) {
    auto s = speicher_mit_konten();
    reihe_anlegen(s);
    EXPECT_EQ(ids(store_list_aufgaben(s, "a", 100).value()),
              (std::vector<std::string>{"zu-spaet", "a-gleich", "b-gleich", "ohne-zeit",
                                        "erledigt-frueh", "erledigt-ohne"}));
    // The limit is applied after sorting, so these are the two most urgent tasks and not the first
    // two written.
    EXPECT_EQ(ids(store_list_aufgaben(s, "a", 2).value()),
              (std::vector<std::string>{"zu-spaet", "a-gleich"}));
    EXPECT_TRUE(store_list_aufgaben(s, "a", 0).value().empty());
    EXPECT_EQ(ids(store_list_open_aufgaben(s, "a", 100).value()),
              (std::vector<std::string>{"zu-spaet", "a-gleich", "b-gleich", "ohne-zeit"}));
}

TEST(Aufgaben, AusEinerMailOffeneZuerst) {
    auto s = speicher_mit_konten();
    // "fertig" is due before "offen" and still comes last, as completion is compared first. The
    // task of m2 is due at 1 and would show up near the front if the mail were not filtered.
    schreiben(s, aufgabe("fertig", 1, true, "m1"));
    schreiben(s, aufgabe("offen-ohne", {}, false, "m1"));
    schreiben(s, aufgabe("offen", 50, false, "m1"));
    schreiben(s, aufgabe("andere-mail", 1, false, "m2"));
    EXPECT_EQ(ids(store_list_aufgaben_of_nachricht(s, "a", "m1").value()),
              (std::vector<std::string>{"offen", "offen-ohne", "fertig"}));
}

TEST(Aufgaben, OffenUndUeberfaellig) {
    auto s = speicher_mit_konten();
    // Run before any task exists, this covers the sum over no rows, which must read as 0.
    EXPECT_EQ(store_count_open_aufgaben(s, "a", 200).value(), (OffeneAufgaben{0, 0}));
    reihe_anlegen(s);
    // Due exactly now is not overdue; completed tasks never count.
    EXPECT_EQ(store_count_open_aufgaben(s, "a", 200).value(), (OffeneAufgaben{4, 1}));
    // One millisecond later both tasks due at 200 have passed as well: 100, 200 and 200 make
    // three. The task without a due time is open but never overdue.
    EXPECT_EQ(store_count_open_aufgaben(s, "a", 201).value(), (OffeneAufgaben{4, 3}));
}

TEST(Aufgaben, VerschiebenLoeschenUndZaehlenJeOrdner) {
    auto s = speicher_mit_konten();
    schreiben(s, aufgabe("t1"));
    schreiben(s, aufgabe("t2", {}, false, {}, "F"));
    schreiben(s, aufgabe("t3"));
    // The spaces around F must be gone in the stored value, or t1 and t2 would be counted as two
    // folders below.
    EXPECT_TRUE(store_move_aufgabe(s, "a", "t1", " F ").value());
    EXPECT_EQ(test::text(s, "SELECT ordner FROM aufgaben WHERE id = 't1'"), "F");
    EXPECT_FALSE(store_move_aufgabe(s, "a", "fehlt", "F").value());
    EXPECT_EQ(store_count_aufgaben_by_ordner(s, "a").value(),
              (std::vector<OrdnerAnzahl>{{"F", 2}}));  // the standard folder is left out
    EXPECT_TRUE(store_delete_aufgabe(s, "a", "t3").value());
    // The row is already gone, so the second delete reports false rather than an error.
    EXPECT_FALSE(store_delete_aufgabe(s, "a", "t3").value());
}

TEST(Aufgaben, BestandDesKontos) {
    auto s = speicher_mit_konten();
    EXPECT_EQ(store_count_pim_overview(s, "a", 0).value(), (PimBestand{}));
    reihe_anlegen(s);
    sql(s,
        "INSERT INTO kontakte (id, account) VALUES ('k1','a'), ('k2','a'), ('k3','b');"
        "INSERT INTO termine (id, account, beginn_ms, ende_ms) VALUES ('t','a',1,2);"
        "INSERT INTO notizen (id, account, erstellt_ms, geaendert_ms) VALUES ('n','a',1,1), "
        "('n2','a',1,1), ('n3','a',1,1)");
    // In the order of the expected value: two contacts, as k3 belongs to "b"; one appointment;
    // four open tasks; one overdue at 150, the one due at 100; three notes.
    EXPECT_EQ(store_count_pim_overview(s, "a", 150).value(), (PimBestand{2, 1, 4, 1, 3}));
}

}  // namespace
}  // namespace kelvo::store
