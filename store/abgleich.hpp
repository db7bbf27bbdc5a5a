#pragma once

// What a sync pass needs to resume and to notice vanished items: the
// provider's opaque continuation state per account and collection (for mail
// the folder id), and the baseline of ids seen during a full enumeration.
//
// The baseline of a collection is being collected while its marker row (the
// empty id) exists; no real item id is ever the empty text.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/fehler.hpp"
#include "store/store.hpp"

namespace kelvo::store {

[[nodiscard]] std::expected<std::optional<std::string>, StoreError> store_get_sync_state(
    Store& store, std::string_view account, std::string_view collection);

// Stores the state and marks the collection as not completed.
[[nodiscard]] std::expected<void, StoreError> store_set_sync_state(Store& store,
                                                                   std::string_view account,
                                                                   std::string_view collection,
                                                                   std::string_view state,
                                                                   std::int64_t updated_at);

// Both only update an existing row.
[[nodiscard]] std::expected<void, StoreError> store_clear_sync_completed(
    Store& store, std::string_view account, std::string_view collection);
[[nodiscard]] std::expected<void, StoreError> store_set_sync_completed_at(
    Store& store, std::int64_t completed_at, std::string_view account, std::string_view collection);

// Starts an empty baseline with its marker.
[[nodiscard]] std::expected<void, StoreError> store_reset_baseline(Store& store,
                                                                   std::string_view account,
                                                                   std::string_view collection);
// Whether a baseline is being collected.
[[nodiscard]] std::expected<bool, StoreError> store_count_baseline_marker(
    Store& store, std::string_view account, std::string_view collection);
// Whether the store holds the account's whole mailbox as the server last listed it: folder
// rows, each with a sync state whose last run read the folder's feed to its end, and no full
// listing under way. False before a first sync got through every folder (also when its folder
// list never came), and after a run that stopped midway through a folder's changes.
[[nodiscard]] std::expected<bool, StoreError> store_postfach_ganz(Store& store,
                                                                  std::string_view account);
// Adds the ids (empty ones skipped, known ones kept once).
[[nodiscard]] std::expected<void, StoreError> store_add_baseline_ids(
    Store& store, std::string_view account, std::string_view collection,
    std::span<const std::string> ids);
// The ids without the marker, in no defined order.
[[nodiscard]] std::expected<std::vector<std::string>, StoreError> store_list_baseline_ids(
    Store& store, std::string_view account, std::string_view collection);
// The ids of the folder's stored messages its baseline does not name, in no
// defined order: the database compares them, so neither list is held in memory
// (at 500,000 ids both lists and a set of one held some 150 MB).
[[nodiscard]] std::expected<std::vector<std::string>, StoreError> store_list_unlisted_message_ids(
    Store& store, std::string_view account, std::string_view collection);
// Removes the baseline, marker included.
[[nodiscard]] std::expected<void, StoreError> store_clear_baseline(Store& store,
                                                                   std::string_view account,
                                                                   std::string_view collection);
// Removes the marker alone: the baseline is no longer collected, its ids are
// left for `store_clear_baseline_ids` (and for the next reset).
[[nodiscard]] std::expected<void, StoreError> store_clear_baseline_marker(
    Store& store, std::string_view account, std::string_view collection);
// Removes up to `hoechstens` of the ids; answers how many went.
[[nodiscard]] std::expected<std::int64_t, StoreError> store_clear_baseline_ids(
    Store& store, std::string_view account, std::string_view collection, std::int64_t hoechstens);

}  // namespace kelvo::store
