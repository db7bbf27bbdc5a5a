// Mail marked to go ahead of the full-text index's backlog: found after the next batch while the
// backlog still waits, as it stands then, and once in the end.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/testdata/testordner.hpp"
#include "store/mail/fts_suche.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/mail/test_volltext.hpp"
#include "store/mail/volltext.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::store {
namespace {

using test::fts_stimmt;
using test::gefunden;
using test::nachricht;
using test::nachziehen;
using test::sql;
using test::zahl;

// A backlog of listed mail with an arrival in the middle of it, more than a batch after the
// last one: without its mark the next batch leaves it to the backlog.
TEST(Volltextvorzug, MarkierteAnkunftKommtVorDemRueckstand) {
    constexpr int kListe = 3'000, kStapel = 500;
    const auto neu = [](Store& s, const std::string& id, const std::string& text) {
        auto m = nachricht(id, 9'000'000);
        m.body_text = text;
        ASSERT_TRUE(store_upsert_message(s, m));
    };
    const std::vector<std::string> ankunft{"n1"};
    struct Fall {
        const char* name;
        // After the arrival was written: the mark and what else happens before the batch.
        std::function<void(Store&)> danach;
        // Searches and their hits after one batch, and once the backlog is through.
        std::vector<std::pair<const char*, std::int64_t>> nach_dem_stapel;
        std::vector<std::pair<const char*, std::int64_t>> am_ende;
    };
    const std::vector<Fall> faelle = {
        {"markiert",
         [&](Store& s) { store_volltext_vorziehen(s, "a", ankunft); },
         {{"ankunft", 1}},
         {{"ankunft", 1}}},
        {"nicht markiert", [](Store&) {}, {{"ankunft", 0}}, {{"ankunft", 1}}},
        {"markiert und danach geaendert",
         [&](Store& s) {
             store_volltext_vorziehen(s, "a", ankunft);
             neu(s, "n1", "Ankunft berichtigt");
         },
         {{"berichtigt", 1}, {"zuerst", 0}},
         {{"berichtigt", 1}, {"zuerst", 0}}},
        {"markiert und geloescht",
         [&](Store& s) {
             store_volltext_vorziehen(s, "a", ankunft);
             ASSERT_TRUE(store_delete_message(s, "a", "n1"));
         },
         {{"ankunft", 0}},
         {{"ankunft", 0}}},
        {"zweimal markiert",
         [&](Store& s) {
             store_volltext_vorziehen(s, "a", ankunft);
             store_volltext_vorziehen(s, "a", ankunft);
         },
         {{"ankunft", 1}},
         {{"ankunft", 1}}},
        {"fremdes Konto und unbekannte Id",
         [](Store& s) {
             const std::vector<std::string> ids{"n1", "gibt-es-nicht"};
             store_volltext_vorziehen(s, "b", ids);
         },
         {{"ankunft", 0}},
         {{"ankunft", 1}}},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        platform::test::Testordner ordner;
        auto s = store_open_in_data_dir(ordner.pfad());
        ASSERT_TRUE(s) << s.error().text();
        sql(*s, "INSERT INTO accounts VALUES ('a', 'A', 'a@x.de', 'graph')");
        const auto liste = [&](int von, int bis) {
            std::vector<core::Message> alle;
            for (int i = von; i < bis; ++i) {
                auto m = nachricht("r" + std::to_string(i), i);
                m.body_text = "Rechnung Nummer" + std::to_string(i) + "x";
                alle.push_back(std::move(m));
            }
            ASSERT_TRUE(store_upsert_messages_im_ganzen(*s, alle));
        };
        liste(0, kListe / 2);
        ASSERT_GT(*store_volltext_anwenden(*s, kStapel, true), 0);
        neu(*s, "n1", "Ankunft zuerst");
        liste(kListe / 2, kListe);
        f.danach(*s);
        ASSERT_GT(*store_volltext_anwenden(*s, kStapel, true), kVolltextNachziehenHoechstens);
        for (const auto& [frage, treffer] : f.nach_dem_stapel)
            EXPECT_EQ(gefunden(*s, frage), treffer) << frage;
        nachziehen(*s);
        EXPECT_EQ(zahl(*s, "SELECT count(*) FROM volltext_notizen"), 0);
        EXPECT_TRUE(fts_stimmt(*s));
        EXPECT_EQ(gefunden(*s, "rechnung"), kListe);
        for (const auto& [frage, treffer] : f.am_ende)
            EXPECT_EQ(gefunden(*s, frage), treffer) << frage;
    }
}

// A batch of the marked rows that cannot be written (another connection holds the index file
// past the wait) keeps them marked: the next batch takes them first.
TEST(Volltextvorzug, MarkeBleibtWennDerStapelScheitert) {
    platform::test::Testordner ordner;
    auto s = store_open_in_data_dir(ordner.pfad());
    ASSERT_TRUE(s) << s.error().text();
    sql(*s, "INSERT INTO accounts VALUES ('a', 'A', 'a@x.de', 'graph')");
    std::vector<core::Message> alle;
    for (int i = 0; i < 3'000; ++i) alle.push_back(nachricht("r" + std::to_string(i), i));
    ASSERT_TRUE(store_upsert_messages_im_ganzen(*s, alle));
    ASSERT_GT(*store_volltext_anwenden(*s, 1, true), 0);
    auto m = nachricht("n1", 9'000'000);
    m.body_text = "Ankunft";
    ASSERT_TRUE(store_upsert_message(*s, m));
    // More than a batch after it: not taken ahead without its mark.
    ASSERT_TRUE(store_upsert_message(*s, nachricht("r3000", 3'000)));
    ASSERT_TRUE(store_upsert_message(*s, nachricht("r3001", 3'001)));
    const std::vector<std::string> ankunft{"n1"};
    store_volltext_vorziehen(*s, "a", ankunft);
    {
        auto andere = store_open_in_data_dir(ordner.pfad());
        ASSERT_TRUE(andere) << andere.error().text();
        sql(*andere, "BEGIN IMMEDIATE; UPDATE volltext.stand SET value = value WHERE key = 'bis'");
        sql(*s, "PRAGMA busy_timeout = 0");
        EXPECT_FALSE(store_volltext_anwenden(*s, 1, true));
        sql(*andere, "ROLLBACK");
    }
    ASSERT_GT(*store_volltext_anwenden(*s, 1, true), kVolltextNachziehenHoechstens);
    EXPECT_EQ(gefunden(*s, "ankunft"), 1);
}

}  // namespace
}  // namespace kelvo::store
