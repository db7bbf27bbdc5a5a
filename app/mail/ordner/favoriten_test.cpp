/*
 * Checks the favourites list and the marks and positions of folders against a test store, reading
 * the rows back with SQL. Each test builds its own store and sets the main account by inserting
 * `ms_konto` before the calls that name no account.
 */
#include "app/mail/ordner/favoriten.hpp"

#include <gtest/gtest.h>

#include "store/test_speicher.hpp"

namespace kelvo::app {
namespace {

TEST(Favoriten, ReiheGrenzenUndOrdner) {
    auto s = store::test::speicher_mit_konten();
    auto leer = favoriten_reihe_lesen(s);
    ASSERT_TRUE(leer);
    EXPECT_TRUE(leer->empty());

    // Both limits are met exactly: 200 keys of 400 bytes pass, while a 201st key or a 401st byte
    // is refused.
    std::vector<std::string> voll(200, std::string(400, 'x'));
    ASSERT_TRUE(favoriten_reihe_schreiben(s, voll));
    voll.push_back("y");
    EXPECT_EQ(favoriten_reihe_schreiben(s, voll).error().text(),
              "Ablage: Mehr als 200 Favoriten sind keine Favoriten mehr.");
    EXPECT_EQ(favoriten_reihe_schreiben(s, {std::string(401, 'x')}).error().text(),
              "Ablage: Eine Ordnerkennung ist zu lang.");
    ASSERT_TRUE(favoriten_reihe_schreiben(s, {"a/inbox", " b "}));
    EXPECT_EQ(*favoriten_reihe_lesen(s), (std::vector<std::string>{"a/inbox", " b "}));
    // `{}` is valid JSON but no list, so reading answers the empty list and not an error.
    store::test::sql(s, "UPDATE meta SET value = '{}' WHERE key = 'favoriten_reihe'");
    EXPECT_TRUE(favoriten_reihe_lesen(s)->empty());

    // Mark and position are separate columns of one row per folder.
    store::test::sql(s, "INSERT INTO meta(key, value) VALUES ('ms_konto', 'a')");
    ASSERT_TRUE(ordner_favorit_setzen(s, std::nullopt, "inbox", true));
    // Writing positions keeps the mark of `inbox` at 1 and creates the row of `sent` with mark 0.
    ASSERT_TRUE(ordner_reihenfolge_setzen(s, {"sent", "inbox"}));
    EXPECT_EQ(store::test::text(s,
                                "SELECT group_concat(folder || ':' || favorit || ':' || "
                                "ifnull(rang, '-'), ' ') FROM (SELECT * FROM folder_settings "
                                "ORDER BY folder)"),
              "inbox:1:1 sent:0:0");
    EXPECT_FALSE(ordner_favorit_setzen(s, "unbekannt", "inbox", true));
}

// A blank account means the main account, one with blanks around it the trimmed id; an id
// listed twice keeps its later position. Keys count in UTF-8 bytes.
TEST(Favoriten, OrdnerreihenfolgeEinesKontos) {
    auto s = store::test::speicher_mit_konten();
    store::test::sql(s, "INSERT INTO meta(key, value) VALUES ('ms_konto', 'a')");
    ASSERT_TRUE(ordner_reihenfolge_fuer_konto_setzen(s, "  ", {"x"}));
    // `y` gets 0, `z` gets 1, then `y` again gets 2, hence `b/y=2 b/z=1`.
    ASSERT_TRUE(ordner_reihenfolge_fuer_konto_setzen(s, " b ", {"y", "z", "y"}));
    EXPECT_EQ(store::test::text(s,
                                "SELECT group_concat(account || '/' || folder || '=' || rang, ' ') "
                                "FROM (SELECT * FROM folder_settings ORDER BY account, folder)"),
              "a/x=0 b/y=2 b/z=1");
    std::string umlaute;
    // Each ä takes two bytes, so 200 of them fill the 400 allowed and one more letter is too much.
    for (int i = 0; i < 200; ++i) umlaute += "\xc3\xa4";
    EXPECT_TRUE(favoriten_reihe_schreiben(s, {umlaute}));
    EXPECT_FALSE(favoriten_reihe_schreiben(s, {umlaute + "x"}));
}

}  // namespace
}  // namespace kelvo::app
