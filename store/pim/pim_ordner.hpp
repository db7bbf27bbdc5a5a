#pragma once

// The folders of contacts, tasks and notes: three tables of one shape
// (`kontaktordner`, `aufgabenordner`, `notizordner`), each with the user's
// order in `rang`, served by one family of operations. Only the contact
// address books have a prune of their own, which takes the contacts along
// (kontakte.hpp).
//
// Order everywhere: ordered folders first by `rang`, then the others; ties
// by name, then id.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model.hpp"
#include "store/fehler.hpp"
#include "store/store.hpp"

namespace kelvo::store {

enum class PimTabelle { kontaktordner, aufgabenordner, notizordner };

// The table's name, which also begins its "ohne Kennung" error.
[[nodiscard]] std::string_view pim_tabelle_name(PimTabelle tabelle);

[[nodiscard]] std::expected<std::vector<core::PimOrdner>, StoreError> store_list_pim_ordner(
    Store& store, PimTabelle tabelle, std::string_view account);
// Name and standard flag; the position of a known folder stays. An empty id
// is refused ("Kontaktordner ohne Kennung", "aufgabenordner ohne Kennung", …).
[[nodiscard]] std::expected<void, StoreError> store_upsert_pim_ordner(
    Store& store, PimTabelle tabelle, const core::PimOrdner& ordner);
// In one transaction gives each listed folder its position (0 for the
// first); a repeated id ends at its last position.
[[nodiscard]] std::expected<void, StoreError> store_reorder_pim_ordner(
    Store& store, PimTabelle tabelle, std::string_view account, std::span<const std::string> ids);

// Task and note folders.
[[nodiscard]] std::expected<std::vector<core::PimOrdner>, StoreError> store_list_aufgabenordner(
    Store& store, std::string_view account);
[[nodiscard]] std::expected<std::vector<core::PimOrdner>, StoreError> store_list_notizordner(
    Store& store, std::string_view account);
[[nodiscard]] std::expected<void, StoreError> store_upsert_aufgabenordner(
    Store& store, const core::PimOrdner& ordner);
[[nodiscard]] std::expected<void, StoreError> store_upsert_notizordner(
    Store& store, const core::PimOrdner& ordner);
// Remove the account's folders not in `keep` (an empty `keep` removes
// nothing); tasks and notes keep the folder id they had. Answer the number removed.
[[nodiscard]] std::expected<std::int64_t, StoreError> store_prune_aufgabenordner(
    Store& store, std::string_view account, std::span<const std::string> keep);
[[nodiscard]] std::expected<std::int64_t, StoreError> store_prune_notizordner(
    Store& store, std::string_view account, std::span<const std::string> keep);
[[nodiscard]] std::expected<void, StoreError> store_reorder_aufgabenordner(
    Store& store, std::string_view account, std::span<const std::string> ids);
[[nodiscard]] std::expected<void, StoreError> store_reorder_notizordner(
    Store& store, std::string_view account, std::span<const std::string> ids);
// True exactly when one folder was removed; its tasks or notes stay.
[[nodiscard]] std::expected<bool, StoreError> store_delete_aufgabenordner(Store& store,
                                                                          std::string_view account,
                                                                          std::string_view id);
[[nodiscard]] std::expected<bool, StoreError> store_delete_notizordner(Store& store,
                                                                       std::string_view account,
                                                                       std::string_view id);

}  // namespace kelvo::store
