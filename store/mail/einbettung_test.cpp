/*
 * Checks the embedding queue's behaviour through its public functions, on stores that each test
 * creates for itself, so no test depends on rows left by another. Entries are queued, failed, read
 * in batches or deleted by the store calls, and the outcome is compared either with what those
 * calls return or with the raw table row read by SQL. Two of the tests use no fixed expectation
 * but a second route to the same result: queuing one by one against queuing at once, and paging
 * against a single sorted query. Times are small made-up numbers passed in by the caller, which
 * makes age and ties exact.
 */
#include "store/mail/einbettung.hpp"

#include <gtest/gtest.h>

#include "store/test_speicher.hpp"

namespace kelvo::store {
namespace {

using test::speicher_mit_konten;

// Keeps the batch's order, so one comparison checks both which entries were chosen and how they
// were sorted.
std::vector<std::string> schluessel(const std::vector<EmbedQueueEntry>& v) {
    std::vector<std::string> r;
    for (const auto& e : v) r.push_back(e.doc_key);
    return r;
}

TEST(Einbettung, ErneutesEinreihenGibtEinenFrischenAnfang) {
    auto s = speicher_mit_konten();
    ASSERT_TRUE(store_enqueue_embedding(s, "a/1", "a", "alt", 10));
    EXPECT_EQ(store_record_embed_failure(s, "a/1", "erster").value(), 1u);
    EXPECT_EQ(store_record_embed_failure(s, "a/1", "zweiter").value(), 2u);
    EXPECT_EQ(test::text(s, "SELECT last_error FROM embed_queue"), "zweiter");

    // The account of an existing entry stays.
    ASSERT_TRUE(store_enqueue_embedding(s, "a/1", "b", "neu", 20));
    // quote() turns a NULL error into the text NULL; without it the NULL would make the whole
    // concatenation NULL and hide the other columns.
    EXPECT_EQ(test::text(s,
                         "SELECT account || '|' || text || '|' || enqueued_at || '|' || attempts "
                         "|| '|' || quote(last_error) FROM embed_queue"),
              "a|neu|20|0|NULL");
    EXPECT_EQ(store_count_embed_queue(s).value(), 1);
}

// Many entries queued at once leave the queue as each queued on its own, in order: new keys,
// a key queued before (failed, another account: a fresh start, its row and account kept), a
// key twice in one call, and more entries than one statement takes.
TEST(Einbettung, VieleAufEinmalWieJedeFuerSich) {
    struct Fall {
        const char* name;
        std::vector<std::pair<std::string, std::string>> eintraege;  // key, text
    };
    std::vector<std::pair<std::string, std::string>> viele;
    // 230 entries over 170 keys: i = 170 to 229 queue v/0 to v/59 a second time, so v/0 has to end
    // with the text t170 while v/60 keeps t60.
    for (int i = 0; i < 230; ++i)
        viele.emplace_back("v/" + std::to_string(i % 170), "t" + std::to_string(i));
    const std::vector<Fall> faelle = {
        {"neue", {{"a/1", "eins"}, {"a/2", "zwei"}}},
        {"schon eingereiht", {{"a/alt", "neu"}, {"a/3", "drei"}}},
        {"zweimal", {{"a/4", "erst"}, {"a/alt", "dazwischen"}, {"a/4", "dann"}}},
        {"mehr als eine Anweisung", viele},
        {"keine", {}},
    };
    // The whole table as one string in row order. The rowid is part of it, so an entry that was
    // deleted and inserted again instead of updated in place would show as a difference.
    const auto stand = [](Store& s) {
        return test::text(s,
                          "SELECT group_concat(z, ';') FROM (SELECT rowid || '|' || doc_key || '|' "
                          "|| account || '|' || text || '|' || enqueued_at || '|' || attempts || "
                          "'|' || quote(last_error) AS z FROM embed_queue ORDER BY rowid)");
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        auto einzeln = speicher_mit_konten();
        auto zusammen = speicher_mit_konten();
        // Both stores start with the same failed row under account b. The entries below come with
        // account a, so a call that overwrote the account or kept the attempts would be noticed.
        for (auto* s : {&einzeln, &zusammen}) {
            ASSERT_TRUE(store_enqueue_embedding(*s, "a/alt", "b", "alt", 5));
            ASSERT_TRUE(store_record_embed_failure(*s, "a/alt", "fehlgeschlagen"));
        }
        std::vector<Einreihung> reihe;
        for (const auto& [k, t] : f.eintraege) {
            ASSERT_TRUE(store_enqueue_embedding(einzeln, k, "a", t, 40));
            // The key is copied, but account and text are views: they point into the literal and
            // into f.eintraege, which outlives reihe.
            reihe.push_back({k, "a", t});
        }
        ASSERT_TRUE(store_enqueue_embeddings(zusammen, reihe, 40));
        EXPECT_EQ(stand(zusammen), stand(einzeln));
    }
}

TEST(Einbettung, StapelNachAlterUnterDerGrenze) {
    auto s = speicher_mit_konten();
    ASSERT_TRUE(store_enqueue_embedding(s, "neu", "a", "t", 30));
    ASSERT_TRUE(store_enqueue_embedding(s, "alt", "a", "t", 10));
    ASSERT_TRUE(store_enqueue_embedding(s, "mitte", "b", "t", 20));
    ASSERT_TRUE(store_enqueue_embedding(s, "ausgereizt", "a", "t", 1));
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(store_record_embed_failure(s, "mitte", "x"));
    // Three failures reach the ceiling of 3 used below, so this entry is left out although its
    // time, 1, is the oldest; mitte with two failures still qualifies.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(store_record_embed_failure(s, "ausgereizt", "x"));

    auto stapel = store_next_embed_batch(s, 10, 3);
    ASSERT_TRUE(stapel);
    EXPECT_EQ(schluessel(*stapel), (std::vector<std::string>{"alt", "mitte", "neu"}));
    // Two attempts, queued at 20, row 3 because it was the third entry inserted; the failures
    // changed neither its time nor its row.
    EXPECT_EQ((*stapel)[1], (EmbedQueueEntry{"mitte", "b", "t", 2, 20, 3}));
    EXPECT_EQ(schluessel(store_next_embed_batch(s, 2, 3).value()),
              (std::vector<std::string>{"alt", "mitte"}));
    // After a place: a later time, or the same time and a later row.
    ASSERT_TRUE(store_enqueue_embedding(s, "gleichzeitig", "a", "t", 20));
    // The place is that of mitte itself, which is therefore excluded. gleichzeitig shares its time
    // 20 but was inserted later, so it follows by row, ahead of neu at 30.
    EXPECT_EQ(schluessel(store_next_embed_batch(s, 10, 3, EmbedQueuePlatz{20, 3}).value()),
              (std::vector<std::string>{"gleichzeitig", "neu"}));
    // Resting at the ceiling, but still counted and still there.
    EXPECT_EQ(store_count_embed_queue(s).value(), 5);
    EXPECT_TRUE(store_embed_queue_contains(s, "ausgereizt").value());
}

// Walking the queue batch by batch from each batch's last place gives the rows of one plain
// sort by time and row, under each ceiling, with attempts mixed and times shared.
TEST(Einbettung, StapelweiseWieEineSortierung) {
    auto s = speicher_mit_konten();
    for (int i = 0; i < 300; ++i) {
        const std::string key = "a/" + std::to_string(i);
        // Times run from 0 to 10, so at least 27 rows share each one. A batch of 7 thus ends in
        // the middle of a time, where only the row number tells which entries come next. Attempts
        // run from 0 to 4.
        ASSERT_TRUE(store_enqueue_embedding(s, key, "a", "t", (i * 37) % 11));
        for (int f = 0; f < (i * 13) % 5; ++f) ASSERT_TRUE(store_record_embed_failure(s, key, "x"));
    }
    // Ceiling 0 admits nothing, 1 and 3 admit a part, 5 admits all. The last value does not fit a
    // signed 32-bit integer and must still act as a large ceiling.
    for (const std::uint32_t decke : {0u, 1u, 3u, 5u, 4'000'000'000u}) {
        SCOPED_TRACE(decke);
        // group_concat over no rows is NULL; coalesce makes it the empty text that the loop below
        // yields under ceiling 0.
        const auto erwartet =
            test::text(s,
                       "SELECT coalesce(group_concat(doc_key, ','), '') FROM (SELECT doc_key FROM "
                       "embed_queue WHERE attempts < " +
                           std::to_string(decke) + " ORDER BY enqueued_at, rowid)");
        std::string gelesen;
        std::optional<EmbedQueuePlatz> platz;
        for (;;) {
            auto stapel = store_next_embed_batch(s, 7, decke, platz);
            ASSERT_TRUE(stapel);
            if (stapel->empty()) break;
            for (const auto& e : *stapel) gelesen += (gelesen.empty() ? "" : ",") + e.doc_key;
            // Time and row must come from the same last entry: with the time alone, the next batch
            // would repeat or skip rows that share it.
            platz = EmbedQueuePlatz{stapel->back().enqueued_at, stapel->back().zeile};
        }
        EXPECT_EQ(gelesen, erwartet);
    }
}

// Rows embedded earlier go once their vectors are saved; a row queued anew
// since (a new time) and a key that is gone stay as they are.
TEST(Einbettung, EingebetteteZeilenNurMitIhrerZeit) {
    auto s = speicher_mit_konten();
    ASSERT_TRUE(store_enqueue_embedding(s, "a/1", "a", "t", 10));
    ASSERT_TRUE(store_enqueue_embedding(s, "a/2", "a", "t", 10));
    ASSERT_TRUE(store_enqueue_embedding(s, "a/2", "a", "neu", 30));
    // a/2 now carries time 30, so the pair with 10 no longer matches its row, and a/weg was not
    // queued at all. Only a/1 is removed, hence the answer 1.
    const std::vector<std::pair<std::string, std::int64_t>> eingebettet{
        {"a/1", 10}, {"a/2", 10}, {"a/weg", 10}};
    EXPECT_EQ(store_delete_embedded_entries(s, eingebettet).value(), 1);
    EXPECT_EQ(test::text(s, "SELECT group_concat(doc_key || ':' || text) FROM embed_queue"),
              "a/2:neu");
}

TEST(Einbettung, LoeschenUndFehlerOhneEintrag) {
    auto s = speicher_mit_konten();
    ASSERT_TRUE(store_enqueue_embedding(s, "a/1", "a", "t", 1));
    EXPECT_EQ(store_delete_embed_queue_entry(s, "a/1").value(), 1);
    // Deleting a key that is gone is a success with 0 rows, whereas recording a failure for it
    // below is an error.
    EXPECT_EQ(store_delete_embed_queue_entry(s, "a/1").value(), 0);
    EXPECT_FALSE(store_embed_queue_contains(s, "a/1").value());
    auto fehler = store_record_embed_failure(s, "a/1", "x");
    ASSERT_FALSE(fehler);
    EXPECT_EQ(fehler.error().kind, StoreError::Kind::Db);
}

TEST(Einbettung, KoepfeSeitenweiseMitErsterZeile) {
    auto s = speicher_mit_konten();
    struct Fall {
        const char* schluessel;
        const char* text;
        const char* kopf;
    };
    // The keys ascend, so the table's order is also the page order compared at the end. Only the
    // line feed ends a head: in k5 the carriage return before it stays.
    const Fall faelle[] = {
        {"k1", "Betreff\nText", "Betreff"},   {"k2", "ohne Umbruch", "ohne Umbruch"},
        {"k3", "\nmit Umbruch vorn", ""},     {"k4", "", ""},
        {"k5", "Zeile\r\nweiter", "Zeile\r"},
    };
    for (const auto& f : faelle)
        ASSERT_TRUE(store_enqueue_embedding(s, f.schluessel, "a", f.text, 1));

    std::vector<EmbedQueueHead> alle;
    std::string nach;
    // Five entries at two per page come as 2, 2 and 1; the fourth page is empty and ends the loop.
    for (;;) {
        auto seite = store_page_embed_queue_heads(s, nach, 2);
        ASSERT_TRUE(seite);
        if (seite->empty()) break;
        EXPECT_LE(seite->size(), 2u);
        nach = seite->back().doc_key;
        alle.insert(alle.end(), seite->begin(), seite->end());
    }
    // Has to stop the test on a mismatch, since the loop below uses the same index for faelle.
    ASSERT_EQ(alle.size(), std::size(faelle));
    for (std::size_t i = 0; i < alle.size(); ++i) {
        EXPECT_EQ(alle[i], (EmbedQueueHead{faelle[i].schluessel, faelle[i].kopf}))
            << faelle[i].schluessel;
    }
}

}  // namespace
}  // namespace kelvo::store
