#pragma once

// Accounts and their settings in tarvex.db: one row per connected account,
// a key-value table of settings per account, and the two ways of removing an
// account's data (all of it, or only what was synchronised).

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/fehler.hpp"
#include "store/store.hpp"

namespace kelvo::store {

// One account as the overview lists it.
struct AccountOverviewRow {
    std::string id;
    std::string display_name;
    std::uint32_t ordner = 0;       // rows of `folders`
    std::uint32_t nachrichten = 0;  // rows of `messages`
    std::string protokoll;          // setting "protokoll", "graph" when absent
    std::string kalender;           // setting "kalendername", "" when absent
    std::string hauptkonto;         // setting "eas_haupt" of a shared mailbox, "" otherwise
    std::int64_t reihe = 0;         // rises in the order the accounts were added

    friend bool operator==(const AccountOverviewRow&, const AccountOverviewRow&) = default;
};

// The account setting that holds its calendars' names as the provider gave them at the last sync.
inline constexpr std::string_view kKalendernameSchluessel = "kalendername";

// Inserts the account unless the id exists; an existing row stays unchanged.
[[nodiscard]] std::expected<void, StoreError> store_add_account(Store& store, std::string_view id,
                                                                std::string_view display_name,
                                                                std::string_view email,
                                                                std::string_view backend);

// Every account ordered by id (byte order), with its counts, protocol and calendar name.
[[nodiscard]] std::expected<std::vector<AccountOverviewRow>, StoreError>
store_list_accounts_overview(Store& store);

// Every account id, ordered by id (byte order).
[[nodiscard]] std::expected<std::vector<std::string>, StoreError> store_list_account_ids(
    Store& store);

// Removes the account and, by cascade, every row tied to it, in one write
// transaction. Answers the ids of the messages deleted, for the search and
// vector indexes.
[[nodiscard]] std::expected<std::vector<std::string>, StoreError> store_delete_account(
    Store& store, std::string_view id);

// Wipes what was synchronised from the provider (messages, folders, sync
// state, baselines, embedding queue, folder marks, contacts, events and the
// provider's tasks); the account, its settings, outbox, address forms, notes
// and PIM folders stay. One write transaction; answers the ids of the
// messages deleted.
[[nodiscard]] std::expected<std::vector<std::string>, StoreError> store_clear_account_data(
    Store& store, std::string_view account);

[[nodiscard]] std::expected<std::optional<std::string>, StoreError> store_get_account_setting(
    Store& store, std::string_view account, std::string_view key);
// Inserts or replaces; the account must exist (foreign key).
[[nodiscard]] std::expected<void, StoreError> store_set_account_setting(Store& store,
                                                                        std::string_view account,
                                                                        std::string_view key,
                                                                        std::string_view value);

// Removes one setting; a missing row is no error.
[[nodiscard]] std::expected<void, StoreError> store_delete_account_setting(Store& store,
                                                                           std::string_view account,
                                                                           std::string_view key);

// The key of a completed move's refresh mark: "outgoing_move_refresh:" + token.
[[nodiscard]] std::string move_refresh_key(std::string_view client_token);
// Removes the refresh mark of a completed move once its folders were refreshed.
[[nodiscard]] std::expected<void, StoreError> store_clear_move_refresh(
    Store& store, std::string_view account, std::string_view client_token);
// The same under the name the sync code uses.
[[nodiscard]] std::expected<void, StoreError> store_clear_move_refresh_marker(
    Store& store, std::string_view account, std::string_view client_token);

}  // namespace kelvo::store
