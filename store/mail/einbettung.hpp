#pragma once

// The queue of texts that still need a vector embedding: one row per
// document key (account id and message id joined with "/"), replaced when the
// same document is queued again. The embedding worker takes the oldest
// entries in batches, deletes an entry once its vector is saved and counts
// failed attempts; entries at the caller's ceiling rest until queued anew.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/fehler.hpp"
#include "store/store.hpp"

namespace kelvo::store {

struct EmbedQueueEntry {
    std::string doc_key;
    std::string account;
    std::string text;
    std::uint32_t attempts = 0;
    // When it was queued (again): tells the row embedded from one queued anew since.
    std::int64_t enqueued_at = 0;
    // The row's number, kept when the entry is queued anew: the order's tie-break.
    std::int64_t zeile = 0;

    friend bool operator==(const EmbedQueueEntry&, const EmbedQueueEntry&) = default;
};

// A place in the queue's order (time queued, then row): a batch starts after it.
struct EmbedQueuePlatz {
    std::int64_t enqueued_at = 0;
    std::int64_t zeile = 0;
};

// A queue entry to embed as the shell code names it.
using EmbedAuftrag = EmbedQueueEntry;

struct EmbedQueueHead {
    std::string doc_key;
    // The queued text up to its first line feed (all of it when it has none).
    std::string erste_zeile;

    friend bool operator==(const EmbedQueueHead&, const EmbedQueueHead&) = default;
};

// Queues the text or gives an existing entry a fresh start (new text and
// time, no attempts, no error); the entry's account stays.
[[nodiscard]] std::expected<void, StoreError> store_enqueue_embedding(Store& store,
                                                                      std::string_view doc_key,
                                                                      std::string_view account,
                                                                      std::string_view text,
                                                                      std::int64_t enqueued_at);

// One entry of `store_enqueue_embeddings`.
struct Einreihung {
    std::string doc_key;
    std::string_view account;
    std::string_view text;
};

// The same for many entries at `enqueued_at`, in the given order (a key twice: the later
// text), in a few statements of many rows: a pass's stapel queued its mails one statement each.
[[nodiscard]] std::expected<void, StoreError> store_enqueue_embeddings(
    Store& store, std::span<const Einreihung> eintraege, std::int64_t enqueued_at);

// The oldest entries below the attempt ceiling, at most `limit`, in the order
// of time queued and row; with `nach`, only those after that place.
[[nodiscard]] std::expected<std::vector<EmbedQueueEntry>, StoreError> store_next_embed_batch(
    Store& store, std::uint32_t limit, std::uint32_t max_attempts,
    const std::optional<EmbedQueuePlatz>& nach = std::nullopt);

// Deletes each (key, time queued) entry whose row still has that time, in one
// transaction: a row queued anew since keeps waiting. Answers the rows removed.
[[nodiscard]] std::expected<std::int64_t, StoreError> store_delete_embedded_entries(
    Store& store, std::span<const std::pair<std::string, std::int64_t>> eintraege);

// Counts one failed attempt and answers the new count; a key that is not
// queued is the no-row error.
[[nodiscard]] std::expected<std::uint32_t, StoreError> store_record_embed_failure(
    Store& store, std::string_view doc_key, std::string_view error_text);

// Rows removed (0 or 1).
[[nodiscard]] std::expected<std::int64_t, StoreError> store_delete_embed_queue_entry(
    Store& store, std::string_view doc_key);

[[nodiscard]] std::expected<bool, StoreError> store_embed_queue_contains(Store& store,
                                                                         std::string_view doc_key);

// When the key's entry was queued (again); none when it is not queued.
[[nodiscard]] std::expected<std::optional<std::int64_t>, StoreError> store_embed_queue_enqueued_at(
    Store& store, std::string_view doc_key);

// The next page in key order after `after` (the empty text starts at the beginning).
[[nodiscard]] std::expected<std::vector<EmbedQueueHead>, StoreError> store_page_embed_queue_heads(
    Store& store, std::string_view after, std::uint32_t limit);

// The digest of an embedded text as `embed_texte` keeps it.
[[nodiscard]] std::string einbettungstext_summe(std::string_view text);

struct EingebetteterText {
    std::string doc_key;
    std::string account;
    std::string summe;
};
// Notes of each key that its stored vector was made of the text with this digest, in one
// transaction.
[[nodiscard]] std::expected<void, StoreError> store_record_embedded_texts(
    Store& store, std::span<const EingebetteterText> texte);
// The keys whose vectors were made of a text with this digest.
[[nodiscard]] std::expected<std::vector<std::string>, StoreError> store_keys_of_embedded_text(
    Store& store, std::string_view summe);
[[nodiscard]] std::expected<void, StoreError> store_forget_embedded_text(Store& store,
                                                                         std::string_view doc_key);
// Forgets the digests of mails no longer stored; answers how many.
[[nodiscard]] std::expected<std::int64_t, StoreError> store_forget_embedded_texts_of_gone_mail(
    Store& store);

// Every entry, also those resting at the ceiling.
[[nodiscard]] std::expected<std::int64_t, StoreError> store_count_embed_queue(Store& store);

}  // namespace kelvo::store
