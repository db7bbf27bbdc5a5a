#pragma once

// Mail folders as the provider last listed them, and the user's own marks on
// folders (favourite, position). The marks live in their own table, so they
// survive a replacement of the folder list.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/model.hpp"
#include "store/fehler.hpp"
#include "store/store.hpp"

namespace kelvo::store {

// The user's marks on one folder.
struct FolderSetting {
    bool favorit = false;
    std::optional<std::int64_t> rang;

    friend bool operator==(const FolderSetting&, const FolderSetting&) = default;
};

// Replaces the account's folder list in one transaction, keeping the list
// order as the later reading order. The account comes from the parameter,
// not from the records. A duplicate id fails and keeps the old list.
// A folder that leaves the list loses its messages (with their full-text
// rows and embedding-queue entries), its sync state and its baseline in the
// same transaction; the removed messages' ids are the answer.
[[nodiscard]] std::expected<std::vector<std::string>, StoreError> store_replace_folders(
    Store& store, std::string_view account, std::span<const core::Folder> folders);

// The account's folders in the order they were inserted.
[[nodiscard]] std::expected<std::vector<core::Folder>, StoreError> store_list_folders(
    Store& store, std::string_view account);

// In one transaction: removes the messages of every folder of
// `message_folders` (answering their ids), then the rows and sync states of
// every folder of `folder_ids`. Folder marks stay.
[[nodiscard]] std::expected<std::vector<std::string>, StoreError> store_delete_folders(
    Store& store, std::string_view account, std::span<const std::string> message_folders,
    std::span<const std::string> folder_ids);

// One folder as a whole in one transaction: its messages (answering their
// ids), its row and its sync state. Its marks stay.
[[nodiscard]] std::expected<std::vector<std::string>, StoreError> store_delete_folder(
    Store& store, std::string_view account, std::string_view folder);

// Stored and unread messages per folder; folders without messages are absent.
[[nodiscard]] std::expected<std::unordered_map<std::string, FolderCounts>, StoreError>
store_count_messages_by_folder(Store& store, std::string_view account);

// The same figures for the account's newest `limit` messages only (newest by
// received_at, then id). Up to `limit` messages these are the kept counts;
// above, they are counted once from the account's page index and kept on the
// connection while the account's folder stamps and read stamp stand still.
[[nodiscard]] std::expected<std::unordered_map<std::string, FolderCounts>, StoreError>
store_count_recent_messages_by_folder(Store& store, std::string_view account, std::uint32_t limit);

// The marks of every folder the user marked or ordered.
[[nodiscard]] std::expected<std::unordered_map<std::string, FolderSetting>, StoreError>
store_list_folder_settings(Store& store, std::string_view account);

// Neither checks that the folder exists. A new row gets no position,
// respectively is no favourite.
[[nodiscard]] std::expected<void, StoreError> store_set_folder_favorit(Store& store,
                                                                       std::string_view account,
                                                                       std::string_view folder,
                                                                       bool favorit);
// An absent position removes it.
[[nodiscard]] std::expected<void, StoreError> store_set_folder_rang(
    Store& store, std::string_view account, std::string_view folder,
    std::optional<std::int64_t> rang);

}  // namespace kelvo::store
