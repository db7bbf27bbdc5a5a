#pragma once

// The keys ("account/id") of mails whose search-index document is still to
// be built or rebuilt. Kept in the store rather than in the index: the index
// loses what it had not committed when a write fails (a full disk), while a
// key here stays until the caller has seen its document committed.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "store/fehler.hpp"
#include "store/store.hpp"

namespace kelvo::store {

// Enters the keys in one transaction; a key already waiting stays once.
[[nodiscard]] std::expected<void, StoreError> store_indexwarte_eintragen(
    Store& store, std::span<const std::string> keys);

// Up to `hoechstens` waiting keys in key order.
[[nodiscard]] std::expected<std::vector<std::string>, StoreError> store_indexwarte_lesen(
    Store& store, std::size_t hoechstens);

// Takes the keys out in one transaction; a key not waiting is no failure.
[[nodiscard]] std::expected<void, StoreError> store_indexwarte_austragen(
    Store& store, std::span<const std::string> keys);

}  // namespace kelvo::store
