/*
 * Runs the note operations against a store that already holds accounts: writing, reading back,
 * listing, searching, moving, deleting and counting. Each test builds its own store, so no rows
 * carry over from one to the next. Rows go in through `schreiben`, and lists are reduced to their
 * ids through `ids`, so those checks look at order and membership only.
 */
#include "store/pim/notizen.hpp"

#include <gtest/gtest.h>

#include "store/test_speicher.hpp"

namespace kelvo::store {
namespace {

using core::Note;
using test::notiz;
using test::speicher_mit_konten;

std::vector<std::string> ids(const std::vector<Note>& v) {
    std::vector<std::string> r;
    for (const auto& n : v) r.push_back(n.id);
    return r;
}

// A failed ASSERT_TRUE returns from this helper only: the test is marked as failed, but its body
// runs on.
void schreiben(Store& s, const Note& n) {
    auto r = store_upsert_notiz(s, n);
    ASSERT_TRUE(r) << r.error().text();
}

TEST(Notizen, UeberschreibenBehaeltDieErstellzeit) {
    auto s = speicher_mit_konten();
    schreiben(s, notiz("n", 10, "Alt", "alt", "<p>alt</p>"));
    Note neu = notiz("n", 20, "Neu", "neu", "<p>neu</p>");
    neu.erstellt_ms = 999;
    neu.ordner = "F";
    schreiben(s, neu);
    Note erwartet = neu;
    // The second write brings 999, yet the row must keep the 1 of the first write; the other
    // fields come from the second note.
    erwartet.erstellt_ms = 1;
    EXPECT_EQ(store_get_notiz(s, "a", "n").value(), erwartet);
    EXPECT_FALSE(store_get_notiz(s, "b", "n").value().has_value());

    auto leer = store_upsert_notiz(s, notiz("", 1, "Titel"));
    ASSERT_FALSE(leer);
    EXPECT_EQ(leer.error().text(),
              "Beschädigter Datensatz: Notiz ohne Kennung — ein Titel ist keine Kennung");
}

TEST(Notizen, ListeUndSuche) {
    auto s = speicher_mit_konten();
    schreiben(s, notiz("b", 5, "Ärger im Büro"));
    schreiben(s, notiz("a", 5, "Einkauf", "Milch und ärger"));
    schreiben(s, notiz("c", 5, "Nur formatiert", "", "<b>ärger</b>"));
    schreiben(s, notiz("neu", 9, "Neueste"));
    // Three notes share change time 5 and were written as b, a, c, so their order here can come
    // only from the id.
    EXPECT_EQ(ids(store_list_notizen(s, "a", 10).value()),
              (std::vector<std::string>{"neu", "a", "b", "c"}));
    struct Fall {
        const char* suche;
        std::uint32_t limit;
        std::vector<std::string> erwartet;
    };
    // "ärger" finds b by its title and a by its text; c has the word in its html alone. With limit
    // 1 only a is left, as it comes before b in list order.
    const Fall faelle[] = {
        {"ärger", 10, {"a", "b"}},  // title or plain text, never html
        {" ÄRGER ", 1, {"a"}},     {"milch", 10, {"a"}},
        {"", 2, {"neu", "a"}},     {"   ", 10, {"neu", "a", "b", "c"}},
        {"ärger", 0, {}},
    };
    for (const auto& f : faelle) {
        auto r = store_search_notizen(s, "a", f.suche, f.limit);
        ASSERT_TRUE(r) << r.error().text();
        EXPECT_EQ(ids(*r), f.erwartet) << "'" << f.suche << "' " << f.limit;
    }
}

TEST(Notizen, VerschiebenLoeschenZaehlen) {
    auto s = speicher_mit_konten();
    schreiben(s, notiz("n1", 1));
    schreiben(s, notiz("n2", 1));
    ASSERT_TRUE(store_upsert_aufgabe(s, core::Task{"t", "a", "T", {}, false, {}, "", {}}));
    // The folder id is stored as "G", without the tab and blank; n2 stays in the standard folder
    // and so is missing from the count per folder.
    EXPECT_TRUE(store_move_notiz(s, "a", "n1", "\tG ").value());
    EXPECT_FALSE(store_move_notiz(s, "a", "fehlt", "G").value());
    EXPECT_EQ(store_count_notizen_by_ordner(s, "a").value(), (std::vector<OrdnerAnzahl>{{"G", 1}}));
    EXPECT_EQ(store_count_notizen_aufgaben(s, "a").value(), (NotizenAufgaben{2, 1}));
    EXPECT_EQ(store_count_notizen_aufgaben(s, "b").value(), (NotizenAufgaben{0, 0}));
    EXPECT_TRUE(store_delete_notiz(s, "a", "n1").value());
    EXPECT_FALSE(store_delete_notiz(s, "a", "n1").value());
}

}  // namespace
}  // namespace kelvo::store
