/*
 * Manages two tables: embed_queue, the texts waiting to be embedded, and embed_texte, the checksum
 * of the text last recorded per key. A batch read neither claims nor removes rows, so an entry
 * comes up again until it is deleted or its failures reach the caller's maximum. Deleting finished
 * entries compares the enqueue time, which is how a text renewed in the meantime stays queued.
 */
#include "store/mail/einbettung.hpp"

#include <limits>

#include "core/sha256.hpp"
#include "core/versuch.hpp"

namespace kelvo::store {

#define KELVO_EINREIHEN_SQL "INSERT INTO embed_queue (doc_key, account, text, enqueued_at) VALUES "
// Enqueuing a known key replaces its text and time and clears its failures, so an entry that had
// used up its attempts is handed out again. The single and the grouped insert share this clause
// and thus renew alike.
#define KELVO_EINREIHEN_ERNEUERN_SQL                             \
    " ON CONFLICT(doc_key) DO UPDATE SET text = excluded.text, " \
    "enqueued_at = excluded.enqueued_at, attempts = 0, last_error = NULL"

std::expected<void, StoreError> store_enqueue_embedding(Store& store, std::string_view doc_key,
                                                        std::string_view account,
                                                        std::string_view text,
                                                        std::int64_t enqueued_at) {
    KELVO_SCHRITT(store.db().ausfuehren(KELVO_EINREIHEN_SQL
                                        "(?1, ?2, ?3, ?4)" KELVO_EINREIHEN_ERNEUERN_SQL,
                                        doc_key, account, GeliehenerText{text}, enqueued_at));
    return {};
}

namespace {

// Rows a statement of `store_enqueue_embeddings` takes at most.
constexpr std::size_t kEinreihungenJeAnweisung = 100;

// For n = 2 the values read "(?,?,?,?),(?,?,?,?)". The placeholders carry no numbers and are
// filled from left to right, so each row must bind its values in the column order of
// KELVO_EINREIHEN_SQL. A full group of 100 rows takes 400 parameters.
std::string einreihen_sql(std::size_t n) {
    std::string sql = KELVO_EINREIHEN_SQL;
    for (std::size_t k = 0; k < n; ++k) sql += k == 0 ? "(?,?,?,?)" : ",(?,?,?,?)";
    return sql + KELVO_EINREIHEN_ERNEUERN_SQL;
}

}  // namespace

std::expected<void, StoreError> store_enqueue_embeddings(Store& store,
                                                         std::span<const Einreihung> eintraege,
                                                         std::int64_t enqueued_at) {
    return gruppenweise_ausfuehren<kEinreihungenJeAnweisung>(
        store.db(), [](std::size_t n) { return einreihen_sql(n); }, eintraege,
        [&](const Einreihung& e, const auto& binde) {
            binde(e.doc_key, e.account, GeliehenerText{e.text}, enqueued_at);
        });
}

// `nach` is the place of the last entry already seen, and the batch starts strictly behind it:
// after time 500 and row 7 come (500, 8) and (501, 2), but not (500, 6). The two inner selects
// cover these cases, same time with a higher row and any later time. With attempts 0 and 2 present
// and a maximum of 3, `v` yields 0, 2 and a closing NULL that matches no row. Entries at or above
// `max_attempts` stay in the table but are not returned.
std::expected<std::vector<EmbedQueueEntry>, StoreError> store_next_embed_batch(
    Store& store, std::uint32_t limit, std::uint32_t max_attempts,
    const std::optional<EmbedQueuePlatz>& nach) {
    // The order is chosen on the order index alone (time and row number): a
    // sort that carried the rows would read the whole backlog's texts for
    // every batch. The index leads with the attempts, so each attempts value
    // present (found by seeks, `v`) is read in order from the batch's place
    // on, at most `limit` rows each; one range over all of them sorted the
    // whole backlog's keys for every batch (20 ms at 100,000).
    KELVO_VERSUCH(
        auto a,
        store.db().vorbereiten(
            "WITH RECURSIVE v(n) AS (SELECT (SELECT attempts FROM embed_queue WHERE attempts < ?2 "
            "ORDER BY attempts LIMIT 1) UNION ALL SELECT (SELECT attempts FROM embed_queue WHERE "
            "attempts > v.n AND attempts < ?2 ORDER BY attempts LIMIT 1) FROM v WHERE v.n IS NOT "
            "NULL), k(r, e) AS (SELECT x.rowid, x.enqueued_at FROM v JOIN embed_queue AS x ON "
            "x.rowid IN (SELECT * FROM (SELECT rowid FROM embed_queue WHERE attempts = v.n AND "
            "enqueued_at = ?3 AND rowid > ?4 ORDER BY rowid LIMIT ?1) UNION ALL SELECT * FROM "
            "(SELECT rowid FROM embed_queue WHERE attempts = v.n AND enqueued_at > ?3 ORDER BY "
            "enqueued_at, rowid LIMIT ?1)) ORDER BY 2, 1 LIMIT ?1) SELECT q.doc_key, q.account, "
            "q.text, q.attempts, q.enqueued_at, q.rowid FROM k JOIN embed_queue AS q ON q.rowid = "
            "k.r ORDER BY k.e, k.r"));
    // Without a place both bounds are the smallest 64-bit value, so the same statement also serves
    // the first batch.
    const std::int64_t ab = nach ? nach->enqueued_at : std::numeric_limits<std::int64_t>::min();
    const std::int64_t ab_zeile = nach ? nach->zeile : std::numeric_limits<std::int64_t>::min();
    return a.binden(limit, max_attempts, ab, ab_zeile)
        .alle([](const Zeile& z) -> std::expected<EmbedQueueEntry, StoreError> {
            EmbedQueueEntry e;
            KELVO_VERSUCH(e.doc_key, z.text(0));
            KELVO_VERSUCH(e.account, z.text(1));
            KELVO_VERSUCH(e.text, z.text(2));
            KELVO_VERSUCH(e.attempts, z.u32(3));
            KELVO_VERSUCH(e.enqueued_at, z.i64(4));
            // The row number goes out with the entry because, together with the time, it forms the
            // place for the next call.
            KELVO_VERSUCH(e.zeile, z.i64(5));
            return e;
        });
}

// Each pair holds the key and the enqueue time the entry was read with. If a text read at 100 was
// renewed at 160, the delete for 100 hits nothing and the new text waits for its turn; this relies
// on a renewal carrying a different time. The answer counts the rows really removed, which can be
// fewer than the pairs given.
std::expected<std::int64_t, StoreError> store_delete_embedded_entries(
    Store& store, std::span<const std::pair<std::string, std::int64_t>> eintraege) {
    if (eintraege.empty()) return 0;
    KELVO_VERSUCH(auto t, Transaktion::beginnen(store.db()));
    std::int64_t weg = 0;
    for (const auto& [key, zeit] : eintraege) {
        KELVO_VERSUCH(auto n, store.db().ausfuehren(
                                  "DELETE FROM embed_queue WHERE doc_key = ?1 AND enqueued_at = ?2",
                                  key, zeit));
        weg += n;
    }
    KELVO_SCHRITT(t.commit());
    return weg;
}

// Leaves the enqueue time alone, so the entry keeps its place in the order within a batch. Returns
// the count after the increase, for the caller to hold against its maximum.
std::expected<std::uint32_t, StoreError> store_record_embed_failure(Store& store,
                                                                    std::string_view doc_key,
                                                                    std::string_view error_text) {
    KELVO_SCHRITT(store.db().ausfuehren(
        "UPDATE embed_queue SET attempts = attempts + 1, last_error = ?2 WHERE doc_key = ?1",
        doc_key, error_text));
    KELVO_VERSUCH(auto a,
                  store.db().vorbereiten("SELECT attempts FROM embed_queue WHERE doc_key = ?1"));
    KELVO_VERSUCH(auto n, a.binden(doc_key).erste([](const Zeile& z) { return z.u32(0); }));
    // The update of an unknown key changes no row and reports no error, so a key that has left the
    // queue first shows here.
    if (!n) return std::unexpected(StoreError::db("Die Abfrage lieferte keine Zeile"));
    return *n;
}

// Unlike store_delete_embedded_entries this ignores the enqueue time and removes a renewed entry
// too.
std::expected<std::int64_t, StoreError> store_delete_embed_queue_entry(Store& store,
                                                                       std::string_view doc_key) {
    return store.db().ausfuehren("DELETE FROM embed_queue WHERE doc_key = ?1", doc_key);
}

// The sum is stored and looked up by equality, so another length or hash would leave the recorded
// rows unfindable.
std::string einbettungstext_summe(std::string_view text) {
    // Half of the digest: 128 bits keep two texts apart as well.
    return core::sha256_hex(text).substr(0, 32);
}

// Each key keeps only its latest sum, while several keys may share one;
// store_keys_of_embedded_text finds them all by it. The whole span is written in one transaction.
std::expected<void, StoreError> store_record_embedded_texts(
    Store& store, std::span<const EingebetteterText> texte) {
    if (texte.empty()) return {};
    KELVO_VERSUCH(auto t, Transaktion::beginnen(store.db()));
    for (const auto& e : texte)
        KELVO_SCHRITT(store.db().ausfuehren(
            "INSERT INTO embed_texte (doc_key, account, summe) VALUES (?1, ?2, ?3) ON "
            "CONFLICT(doc_key) DO UPDATE SET account = excluded.account, summe = excluded.summe",
            e.doc_key, e.account, e.summe));
    KELVO_SCHRITT(t.commit());
    return {};
}

std::expected<std::vector<std::string>, StoreError> store_keys_of_embedded_text(
    Store& store, std::string_view summe) {
    KELVO_VERSUCH(auto a, store.db().vorbereiten(
                              "SELECT doc_key FROM embed_texte WHERE summe = ?1 ORDER BY doc_key"));
    return a.binden(summe).alle([](const Zeile& z) { return z.text(0); });
}

std::expected<void, StoreError> store_forget_embedded_text(Store& store, std::string_view doc_key) {
    KELVO_SCHRITT(store.db().ausfuehren("DELETE FROM embed_texte WHERE doc_key = ?1", doc_key));
    return {};
}

// For account "a" and key "a/m1" the id starts at position 1 + 2 = 3, as substr counts from 1,
// giving "m1". Cutting by the account's length rather than searching for "/" keeps accounts and
// ids that contain a slash intact.
std::expected<std::int64_t, StoreError> store_forget_embedded_texts_of_gone_mail(Store& store) {
    // A key is the account and the mail's id joined with "/".
    return store.db().ausfuehren(
        "DELETE FROM embed_texte WHERE NOT EXISTS (SELECT 1 FROM messages AS m WHERE m.account "
        "= embed_texte.account AND m.id = substr(embed_texte.doc_key, length(embed_texte.account) "
        "+ 2))");
}

std::expected<bool, StoreError> store_embed_queue_contains(Store& store, std::string_view doc_key) {
    KELVO_VERSUCH(auto a,
                  store.db().vorbereiten("SELECT COUNT(*) FROM embed_queue WHERE doc_key = ?1"));
    KELVO_VERSUCH(auto n, a.binden(doc_key).erste([](const Zeile& z) { return z.i64(0); }));
    return n.value_or(0) > 0;
}

// An empty optional means the key is not queued.
std::expected<std::optional<std::int64_t>, StoreError> store_embed_queue_enqueued_at(
    Store& store, std::string_view doc_key) {
    KELVO_VERSUCH(auto a,
                  store.db().vorbereiten("SELECT enqueued_at FROM embed_queue WHERE doc_key = ?1"));
    return a.binden(doc_key).erste([](const Zeile& z) { return z.i64(0); });
}

// Pages by key: `after` is the last key of the previous page and is itself excluded, so deletions
// between calls do not shift the pages. For the text "ab" the appended line feed is found at 3,
// and 3 - 1 = 2 characters are returned; a text that begins with a line feed yields an empty head.
std::expected<std::vector<EmbedQueueHead>, StoreError> store_page_embed_queue_heads(
    Store& store, std::string_view after, std::uint32_t limit) {
    // A line feed is appended first, so a text without one yields all of it.
    KELVO_VERSUCH(auto a,
                  store.db().vorbereiten(
                      "SELECT doc_key, substr(text, 1, instr(text || char(10), char(10)) "
                      "- 1) FROM embed_queue WHERE doc_key > ?1 ORDER BY doc_key LIMIT ?2"));
    return a.binden(after, limit)
        .alle([](const Zeile& z) -> std::expected<EmbedQueueHead, StoreError> {
            EmbedQueueHead h;
            KELVO_VERSUCH(h.doc_key, z.text(0));
            KELVO_VERSUCH(h.erste_zeile, z.text(1));
            return h;
        });
}

// Counts entries whose attempts are used up as well, so it can stay above zero while
// store_next_embed_batch returns nothing.
std::expected<std::int64_t, StoreError> store_count_embed_queue(Store& store) {
    KELVO_VERSUCH(auto a, store.db().vorbereiten("SELECT COUNT(*) FROM embed_queue"));
    KELVO_VERSUCH(auto n, a.binden().erste([](const Zeile& z) { return z.i64(0); }));
    return n.value_or(0);
}

}  // namespace kelvo::store
