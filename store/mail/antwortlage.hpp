#pragma once

// What a follow-up's reply condition reads of an account's mail: the thread
// of its source message, the first answer in that thread, and whether the
// account's incoming folders are synced well enough to say "no answer". The
// caller reads them in one read transaction.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/fehler.hpp"
#include "store/store.hpp"

namespace kelvo::store {

// The thread of a stored message; none when the store lacks the message.
[[nodiscard]] std::expected<std::optional<std::string>, StoreError> store_message_thread(
    Store& store, std::string_view account, std::string_view id);

struct Antwortfund {
    std::string id;
    std::int64_t received_at = 0;
};
// The earliest message of the thread from `absender` (lower case, trimmed)
// received after `nach` and up to `bis`, other than `ausser`, in a folder
// that is neither sent, drafts, trash nor junk; none without a sender or a start.
[[nodiscard]] std::expected<std::optional<Antwortfund>, StoreError> store_erste_antwort(
    Store& store, std::string_view account, std::string_view thread,
    const std::optional<std::string>& absender, std::optional<std::int64_t> nach, std::int64_t bis,
    std::string_view ausser);

// An incoming folder of the account (neither sent, drafts, trash nor junk):
// when its last sync completed, how many messages the provider and the store hold.
struct Eingangsordnerstand {
    std::optional<std::int64_t> abgeglichen;
    std::int64_t gesamt = 0;
    std::int64_t lokal = 0;
};
[[nodiscard]] std::expected<std::vector<Eingangsordnerstand>, StoreError>
store_eingangsordner_staende(Store& store, std::string_view account);

// Messages of the account's incoming folders without an arrival time, or
// received after `nach` (when given) and lacking their sender or thread.
[[nodiscard]] std::expected<std::int64_t, StoreError> store_count_unvollstaendige_koepfe(
    Store& store, std::string_view account, std::optional<std::int64_t> nach);

}  // namespace kelvo::store
