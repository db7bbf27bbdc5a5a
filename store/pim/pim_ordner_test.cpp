/*
 * Checks the folder operations: sort order, upsert, refusal of empty ids, pruning and deleting.
 * Task and note folders run through the same order test, each with a fresh store. Some checks read
 * or write the tables with plain SQL, where the public functions cannot produce or show the state
 * in question.
 */
#include "store/pim/pim_ordner.hpp"

#include <gtest/gtest.h>

#include "store/pim/aufgaben.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::store {
namespace {

using core::PimOrdner;
using test::speicher_mit_konten;
using test::sql;
using test::zahl;

const PimTabelle tabellen[] = {PimTabelle::aufgabenordner, PimTabelle::notizordner};

// The check is EXPECT because ASSERT needs a function that returns void. After a failed listing
// the loop runs over an empty list, so the caller still gets a value to compare.
std::vector<std::string> ids(Store& s, PimTabelle t) {
    auto liste = store_list_pim_ordner(s, t, "a");
    EXPECT_TRUE(liste);
    std::vector<std::string> r;
    for (const auto& o : liste.value_or(std::vector<PimOrdner>{})) r.push_back(o.id);
    return r;
}

TEST(PimOrdner, ReihenfolgeNachRangNameUndKennung) {
    for (auto t : tabellen) {
        auto s = speicher_mit_konten();
        for (auto [id, name] :
             {std::pair{"x", "Beta"}, {"c", "Alpha"}, {"b", "Alpha"}, {"d", "Zeta"}})
            ASSERT_TRUE(store_upsert_pim_ordner(s, t, PimOrdner{id, "a", name, false}));
        // No folder has a position yet, so the name decides, and the id between the two called
        // "Alpha".
        EXPECT_EQ(ids(s, t), (std::vector<std::string>{"b", "c", "x", "d"}));
        // A repeated id ends at its last position; unlisted folders keep theirs.
        ASSERT_TRUE(store_reorder_pim_ordner(s, t, "a", std::vector<std::string>{"d", "x", "d"}));
        // The positions are x 1 and d 2, since the second d overwrites its 0; b and c have none
        // and follow by name and id.
        EXPECT_EQ(ids(s, t), (std::vector<std::string>{"x", "d", "b", "c"}));
        // An upsert keeps the position.
        ASSERT_TRUE(store_upsert_pim_ordner(s, t, PimOrdner{"d", "a", "Neu", true}));
        auto liste = store_list_pim_ordner(s, t, "a").value();
        // Index 1 is the place d had before the upsert; only the name and the flag are new.
        EXPECT_EQ(liste[1], (PimOrdner{"d", "a", "Neu", true}));
    }
}

TEST(PimOrdner, StandardAlsZahlUngleichNull) {
    auto s = speicher_mit_konten();
    // Written as plain SQL because the upsert takes a bool and could not store a 2.
    sql(s, "INSERT INTO notizordner (id, account, name, standard) VALUES ('n', 'a', 'N', 2)");
    EXPECT_TRUE(store_list_notizordner(s, "a").value()[0].standard);
}

TEST(PimOrdner, LeereKennungNenntDieTabelle) {
    auto s = speicher_mit_konten();
    struct Fall {
        PimTabelle tabelle;
        const char* text;
    };
    const Fall faelle[] = {
        {PimTabelle::aufgabenordner, "Beschädigter Datensatz: aufgabenordner ohne Kennung"},
        {PimTabelle::notizordner, "Beschädigter Datensatz: notizordner ohne Kennung"},
        {PimTabelle::kontaktordner, "Beschädigter Datensatz: Kontaktordner ohne Kennung"},
    };
    for (const auto& f : faelle) {
        auto r = store_upsert_pim_ordner(s, f.tabelle, PimOrdner{"", "a", "x", false});
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().text(), f.text);
    }
}

TEST(PimOrdner, AusduennenLaesstAufgabenStehen) {
    auto s = speicher_mit_konten();
    for (auto id : {"A", "B", "C"})
        ASSERT_TRUE(store_upsert_aufgabenordner(s, PimOrdner{id, "a", id, false}));
    // Shares its id with a folder pruned below, but belongs to another account and must survive.
    ASSERT_TRUE(store_upsert_aufgabenordner(s, PimOrdner{"B", "b", "B", false}));
    ASSERT_TRUE(store_upsert_aufgabe(s, core::Task{"t", "a", "T", {}, false, {}, "B", {}}));

    // An empty list keeps everything, so all three folders are still there for the next call.
    EXPECT_EQ(store_prune_aufgabenordner(s, "a", std::vector<std::string>{}).value(), 0);
    // B and C go, which makes 2; "fehlt" names no folder and changes nothing.
    EXPECT_EQ(store_prune_aufgabenordner(s, "a", std::vector<std::string>{"A", "fehlt"}).value(),
              2);
    EXPECT_EQ(ids(s, PimTabelle::aufgabenordner), (std::vector<std::string>{"A"}));
    EXPECT_EQ(zahl(s, "SELECT COUNT(*) FROM aufgabenordner WHERE account = 'b'"), 1);
    // The folder B is gone, yet the task still names it, and the count per folder, taken from the
    // tasks, still shows it.
    EXPECT_EQ(test::text(s, "SELECT ordner FROM aufgaben"), "B");
    EXPECT_EQ(store_count_aufgaben_by_ordner(s, "a").value(),
              (std::vector<OrdnerAnzahl>{{"B", 1}}));

    EXPECT_TRUE(store_delete_aufgabenordner(s, "a", "A").value());
    EXPECT_FALSE(store_delete_aufgabenordner(s, "a", "A").value());
}

// More kept ids than SQLite takes parameters in one statement.
TEST(PimOrdner, AusduennenMitSehrLangerBehalteliste) {
    auto s = speicher_mit_konten();
    ASSERT_TRUE(store_upsert_notizordner(s, PimOrdner{"geht", "a", "", false}));
    // Its id is the last of the 40000 built below, so it survives only if the list is taken over
    // to its end.
    ASSERT_TRUE(store_upsert_notizordner(s, PimOrdner{"n-39999", "a", "", false}));
    std::vector<std::string> behalten;
    for (int i = 0; i < 40000; ++i) behalten.push_back("n-" + std::to_string(i));
    auto r = store_prune_notizordner(s, "a", behalten);
    ASSERT_TRUE(r) << r.error().text();
    // Only "geht" is removed; the kept ids without a folder do not count.
    EXPECT_EQ(*r, 1);
    EXPECT_EQ(ids(s, PimTabelle::notizordner), (std::vector<std::string>{"n-39999"}));
    EXPECT_TRUE(store_delete_notizordner(s, "a", "n-39999").value());
}

}  // namespace
}  // namespace kelvo::store
