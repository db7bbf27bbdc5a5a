/*
 * Tests the list, page and text queries against a store filled through `store_upsert_message`.
 * Each test makes a store of its own and picks times and ids so that the expected order follows
 * from them alone.
 */
#include "store/seiten.hpp"

#include <gtest/gtest.h>

#include "store/test_speicher.hpp"

namespace kelvo::store {
namespace {

using test::nachricht;
using test::speicher_mit_konten;
using test::sql;

// The inbox holds m1000 to m1119 at times 5000 to 5119, so the newest is m1119. Starting at 1000
// keeps all ids four digits long.
TEST(Seiten, SeiteMitGesamtzahl) {
    auto s = speicher_mit_konten();
    for (int i = 0; i < 120; ++i)
        ASSERT_TRUE(store_upsert_message(s, nachricht("m" + std::to_string(1000 + i), 5000 + i)));
    // Time 1 makes this the oldest message of the account, and its folder keeps it out of the
    // inbox count.
    ASSERT_TRUE(store_upsert_message(s, nachricht("anderswo", 1, "archiv")));
    struct Fall {
        std::uint32_t limit, offset;
        std::size_t zeilen;
        const char* erste;
    };
    // Offset 100 skips m1119 down to m1020, so the page starts at m1019 and has the last 20 rows.
    // Offset 150 and limit 0 give no rows, yet the total must stay 120.
    const Fall faelle[] = {
        {50, 0, 50, "m1119"}, {50, 100, 20, "m1019"}, {50, 150, 0, ""}, {0, 0, 0, ""}};
    for (const auto& f : faelle) {
        auto p = store_messages_page(s, "a", std::string("inbox"), f.limit, f.offset);
        ASSERT_TRUE(p) << p.error().text();
        EXPECT_EQ(p->total, 120);
        ASSERT_EQ(p->rows.size(), f.zeilen) << f.offset;
        if (f.zeilen) {
            EXPECT_EQ(p->rows.front().id, f.erste);
        }
    }
    // Without a folder the archived message counts too: 120 + 1, and it comes last.
    auto konto = store_messages_page(s, "a", std::nullopt, 200, 0);
    EXPECT_EQ(konto->total, 121);
    EXPECT_EQ(konto->rows.back().id, "anderswo");
    EXPECT_EQ(store_messages_page(s, "b", std::nullopt, 10, 0)->total, 0);
}

// All five share time 7 and go in unsorted, so only the id can order them. The offsets 0, 2 and 4
// give pages of two, two and one.
TEST(Seiten, GleicheZeitOrdnetNachIdAbsteigendOhneLueckenUndDoppel) {
    auto s = speicher_mit_konten();
    for (auto id : {"a", "c", "b", "e", "d"})
        ASSERT_TRUE(store_upsert_message(s, nachricht(id, 7)));
    std::vector<std::string> gesehen;
    for (std::uint32_t off = 0; off < 5; off += 2) {
        auto seite = store_messages_page(s, "a", std::string("inbox"), 2, off);
        for (auto& r : seite->rows) gesehen.push_back(r.id);
    }
    EXPECT_EQ(gesehen, (std::vector<std::string>{"e", "d", "c", "b", "a"}));
}

TEST(Seiten, ListenformKuerztDenTextUndLaesstHtmlWeg) {
    auto s = speicher_mit_konten();
    auto m = nachricht("m", 1);
    std::string lang;
    for (int i = 0; i < 200; ++i) lang += "ä";  // 160 characters are 320 bytes
    m.body_text = lang;
    m.body_html = "<b>x</b>";
    ASSERT_TRUE(store_upsert_message(s, m));
    auto liste = store_list_folder_messages(s, "a", "inbox", 10);
    ASSERT_TRUE(liste);
    ASSERT_EQ(liste->size(), 1u);
    // The stored body has 400 bytes. A cut at 160 bytes instead of characters would leave 160
    // here, not 320.
    EXPECT_EQ(liste->front().body_text->size(), 320u);
    EXPECT_EQ(liste->front().body_html, std::nullopt);
    auto voll = store_list_recent_messages_full(s, "a", 10);
    EXPECT_EQ(voll->front().body_text, lang);
    EXPECT_EQ(voll->front().body_html, "<b>x</b>");
    EXPECT_EQ(store_list_recent_messages(s, "a", 10)->front().body_text->size(), 320u);
    EXPECT_TRUE(store_list_recent_messages(s, "a", 0)->empty());
}

// The 1003 ids make three chunks. The 1000 stored ones give a row each, "fehlt" gives none, the
// second "999" falls in the same chunk as the first, and "5" is found in the first and the third:
// 1001 rows.
TEST(Seiten, TexteNachIds) {
    auto s = speicher_mit_konten();
    std::vector<std::string> ids;
    for (int i = 0; i < 1000; ++i) {
        auto m = nachricht(std::to_string(i), i);
        // An empty name and a missing one must both end in the address as label; the missing body
        // must come back as empty text.
        if (i == 1) m.from.name = "";
        if (i == 2) m.from.name = std::nullopt;
        if (i == 3) m.body_text = std::nullopt;
        ASSERT_TRUE(store_upsert_message(s, m));
        ids.push_back(std::to_string(i));
    }
    ids.push_back("fehlt");
    ids.push_back("999");  // twice in the last chunk: one row
    ids.push_back("5");    // again in another chunk: a second row
    auto texte = store_get_message_texts_by_ids(s, "a", ids);
    ASSERT_TRUE(texte) << texte.error().text();
    EXPECT_EQ(texte->size(), 1001u);
    auto finde = [&](const std::string& id) {
        return *std::find_if(texte->begin(), texte->end(), [&](auto& t) { return t.id == id; });
    };
    EXPECT_EQ(finde("0").from_label, "Absender");
    EXPECT_EQ(finde("1").from_label, "absender@x.de");
    EXPECT_EQ(finde("2").from_label, "absender@x.de");
    EXPECT_EQ(finde("3").body_text, "");
    EXPECT_EQ(finde("4"), (MailText{"4", "inbox", "Betreff 4", "Text von 4", "Absender", 4}));
    // The same ids under another account find nothing, so the account filter holds beside the IN
    // list.
    EXPECT_TRUE(store_get_message_texts_by_ids(s, "b", ids)->empty());

    // Message i was received at time i, so "999" is the newest.
    auto neueste = store_list_recent_message_texts(s, "a", 3);
    ASSERT_EQ(neueste->size(), 3u);
    EXPECT_EQ(neueste->front().id, "999");
}

}  // namespace
}  // namespace kelvo::store
