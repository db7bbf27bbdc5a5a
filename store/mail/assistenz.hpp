#pragma once

// What the mail assistant produced for a message, one result per message and
// kind, stamped with a hash of the content it was made from: a result is
// reused only while the content is unchanged. Results outlive their message
// until pruned.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/fehler.hpp"
#include "store/store.hpp"

namespace kelvo::store {

struct AssistErgebnis {
    std::string art;
    std::string inhalt;
    std::string modell;  // "vorpruefung" for the pre-check
    std::int64_t wann_ms = 0;

    friend bool operator==(const AssistErgebnis&, const AssistErgebnis&) = default;
};

// The content stamp: FNV-1a 64 over the bytes as 16 lower-case hex digits.
[[nodiscard]] std::string inhalt_stand_hash(std::string_view bytes);

// One result per (account, id, art); the last write wins.
[[nodiscard]] std::expected<void, StoreError> store_save_assist_ergebnis(
    Store& store, std::string_view account, std::string_view id, std::string_view art,
    std::string_view stand, std::string_view inhalt, std::string_view modell, std::int64_t wann_ms);

// The result only while it carries the stamp `stand`.
[[nodiscard]] std::expected<std::optional<AssistErgebnis>, StoreError> store_get_assist_ergebnis(
    Store& store, std::string_view account, std::string_view id, std::string_view art,
    std::string_view stand);

// Every kind stored for the message, whatever its stamp, by kind.
[[nodiscard]] std::expected<std::vector<AssistErgebnis>, StoreError> store_list_assist_ergebnisse(
    Store& store, std::string_view account, std::string_view id);

// The folder's messages without a result of that kind, unread first, then
// newest first, at most `limit`.
[[nodiscard]] std::expected<std::vector<std::string>, StoreError>
store_list_messages_without_assist(Store& store, std::string_view account, std::string_view folder,
                                   std::string_view art, std::uint32_t limit);

// The folder's messages with a result of that kind not made by the
// pre-check; no order. Note the argument order: account, art, folder.
[[nodiscard]] std::expected<std::vector<std::string>, StoreError> store_list_assisted_message_ids(
    Store& store, std::string_view account, std::string_view art, std::string_view folder);

// Removes every result whose message is no longer stored; answers how many.
[[nodiscard]] std::expected<std::int64_t, StoreError> store_prune_assist_ergebnisse(Store& store);

}  // namespace kelvo::store
