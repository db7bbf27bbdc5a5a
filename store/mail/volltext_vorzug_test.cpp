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

// Listed mail r<von>..r<bis - 1>, each found by "rechnung".
void listen(Store& s, int von, int bis) {
    std::vector<core::Message> alle;
    for (int i = von; i < bis; ++i) {
        auto m = nachricht("r" + std::to_string(i), i);
        m.body_text = "Rechnung Nummer" + std::to_string(i) + "x";
        alle.push_back(std::move(m));
    }
    ASSERT_TRUE(store_upsert_messages_im_ganzen(s, alle));
}

// Mail that came while the list was written, found by the words of `text`.
void ankommen(Store& s, const std::string& id, const std::string& text) {
    auto m = nachricht(id, 9'000'000);
    m.body_text = text;
    ASSERT_TRUE(store_upsert_message(s, m));
}

// A backlog of listed mail with an arrival in the middle of it, more than a batch after the
// last one: without its mark the next batch leaves it to the backlog.
TEST(Volltextvorzug, MarkierteAnkunftKommtVorDemRueckstand) {
    constexpr int kListe = 3'000, kStapel = 500;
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
             ankommen(s, "n1", "Ankunft berichtigt");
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
        const auto liste = [&](int von, int bis) { listen(*s, von, bis); };
        liste(0, kListe / 2);
        ASSERT_GT(*store_volltext_anwenden(*s, kStapel, true), 0);
        ankommen(*s, "n1", "Ankunft zuerst");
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
    ankommen(*s, "n1", "Ankunft");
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

// An arrival marked while a batch of the backlog is being inserted: the batch stops taking new
// rows there, the arrival is applied next, and what the batch left out is applied by the batches
// after it, each row once. Cases: the cut in the backlog, among the notes newer than a batch
// (taken with it), and behind a row the index held before (an arrival applied ahead of the
// backlog), which stays found.
TEST(Volltextvorzug, EineMarkeSchneidetDenStapelUnterwegs) {
    // The rows left after the cut are more than a search catches up itself.
    constexpr int kAlt = 1'000, kStapel = 2'500, kSchnitt = 100;
    struct Fall {
        const char* name;
        int neu;  // rows listed after the ones already applied
        // An arrival written in the middle of them and applied ahead before the batch.
        bool vorgezogen;
    };
    const std::vector<Fall> faelle = {
        {"im Rueckstand", 6'000, false},
        {"unter den neuesten", 4'600, false},
        {"hinter einer vorgezogenen Zeile", 6'000, true},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        platform::test::Testordner ordner;
        auto s = store_open_in_data_dir(ordner.pfad());
        ASSERT_TRUE(s) << s.error().text();
        auto markierer = store_open_in_data_dir(ordner.pfad());
        ASSERT_TRUE(markierer) << markierer.error().text();
        sql(*s, "INSERT INTO accounts VALUES ('a', 'A', 'a@x.de', 'graph')");
        const auto liste = [&](int von, int bis) { listen(*s, von, bis); };
        liste(0, kAlt);
        nachziehen(*s);
        liste(kAlt, kAlt + f.neu / 4);
        if (f.vorgezogen) {
            ankommen(*s, "n0", "Vorlaeufer");
            store_volltext_vorziehen(*s, "a", std::vector<std::string>{"n0"});
        }
        liste(kAlt + f.neu / 4, kAlt + f.neu);
        ankommen(*s, "n1", "Ankunft");
        if (f.vorgezogen) {
            // The marked row and one note of the backlog.
            ASSERT_TRUE(store_volltext_anwenden(*s, 1, false));
            ASSERT_EQ(gefunden(*s, "vorlaeufer"), 1);
        }
        int zeilen = 0;
        detail::volltext_bei_jeder_zeile([&] {
            if (++zeilen == kSchnitt)
                store_volltext_vorziehen(*markierer, "a", std::vector<std::string>{"n1"});
        });
        auto rest = store_volltext_anwenden(*s, kStapel, true);
        detail::volltext_bei_jeder_zeile({});
        ASSERT_TRUE(rest) << rest.error().text();
        EXPECT_GT(*rest, 0);
        // Found at once, while the batch took only the rows before the mark.
        EXPECT_EQ(gefunden(*s, "ankunft"), 1);
        const auto genommen = gefunden(*s, "rechnung") - kAlt;
        EXPECT_GT(genommen, 0);
        EXPECT_LE(genommen, kSchnitt);
        if (f.vorgezogen) {
            EXPECT_EQ(gefunden(*s, "vorlaeufer"), 1);
        }
        // The index and its copy of the rows agree (the notes still wait).
        EXPECT_TRUE(
            s->db().stapel("INSERT INTO mail_fts(mail_fts, rank) VALUES('integrity-check', 1)"));
        nachziehen(*s);
        EXPECT_EQ(zahl(*s, "SELECT count(*) FROM volltext_notizen"), 0);
        EXPECT_TRUE(fts_stimmt(*s));
        EXPECT_EQ(gefunden(*s, "rechnung"), kAlt + f.neu);
        EXPECT_EQ(gefunden(*s, "ankunft"), 1);
        if (f.vorgezogen) {
            EXPECT_EQ(gefunden(*s, "vorlaeufer"), 1);
        }
        EXPECT_EQ(zahl(*s, "SELECT count(*) FROM volltext.inhalt"),
                  kAlt + f.neu + 1 + (f.vorgezogen ? 1 : 0));
    }
}

// A search that applies a small backlog itself finds every row committed before it, also where
// an arrival is marked while it applies them.
TEST(Volltextvorzug, DieSucheHoltIhrenRueckstandGanzNach) {
    platform::test::Testordner ordner;
    auto s = store_open_in_data_dir(ordner.pfad());
    ASSERT_TRUE(s) << s.error().text();
    auto markierer = store_open_in_data_dir(ordner.pfad());
    ASSERT_TRUE(markierer) << markierer.error().text();
    sql(*s, "INSERT INTO accounts VALUES ('a', 'A', 'a@x.de', 'graph')");
    listen(*s, 0, 1'000);
    nachziehen(*s);
    listen(*s, 1'000, 1'000 + kVolltextNachziehenHoechstens - 100);
    ankommen(*s, "n1", "Ankunft");
    int zeilen = 0;
    detail::volltext_bei_jeder_zeile([&] {
        if (++zeilen == 100)
            store_volltext_vorziehen(*markierer, "a", std::vector<std::string>{"n1"});
    });
    EXPECT_EQ(gefunden(*s, "rechnung"), 1'000 + kVolltextNachziehenHoechstens - 100);
    detail::volltext_bei_jeder_zeile({});
    EXPECT_EQ(gefunden(*s, "ankunft"), 1);
    nachziehen(*s);
    EXPECT_TRUE(fts_stimmt(*s));
}

}  // namespace
}  // namespace kelvo::store
