#pragma once

// Contacts and address books: `kontakte` (one row per contact),
// `kontakt_adressen` (its mail addresses, normalised for lookups and as
// shown) and `kontaktordner` (the address books with the user's order).
//
// A contact lies in address book F when its `ordner` is F, or when its
// `ordner` is empty and F is the account's standard address book.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model.hpp"
#include "store/fehler.hpp"
#include "store/sqlite.hpp"
#include "store/store.hpp"

namespace kelvo::store {

// Writes the contact and replaces its addresses in one transaction; answers
// the number of address rows written. Addresses that do not normalise, and
// repeats of one address, are left out. An empty id is refused.
[[nodiscard]] std::expected<std::int64_t, StoreError> store_upsert_kontakt(
    Store& store, const core::Contact& kontakt);

// The contact with its addresses, or none.
[[nodiscard]] std::expected<std::optional<core::Contact>, StoreError> store_get_kontakt(
    Store& store, std::string_view account, std::string_view id);

// The account's contacts (of one address book when given) by sort name, then
// id, each with its addresses.
[[nodiscard]] std::expected<std::vector<core::Contact>, StoreError> store_list_kontakte(
    Store& store, std::string_view account, std::optional<std::string_view> ordner);

// Contacts whose name or organisation contains the text (Unicode lower-case
// comparison), in sort order, at most `limit`; a blank text matches all.
[[nodiscard]] std::expected<std::vector<core::Contact>, StoreError> store_search_kontakte(
    Store& store, std::string_view account, std::string_view suche,
    std::optional<std::string_view> ordner, std::uint32_t limit);

// The contact's addresses as shown, in their order.
[[nodiscard]] std::expected<std::vector<std::string>, StoreError> store_list_kontakt_adressen(
    Store& store, std::string_view account, std::string_view kontakt);

// The same under the name the PIM code uses.
[[nodiscard]] std::expected<std::vector<std::string>, StoreError> store_list_kontakt_anzeigen(
    Store& store, std::string_view account, std::string_view kontakt);

// The contact with that address (any spelling that normalises to it); of
// several, the smallest id.
[[nodiscard]] std::expected<std::optional<core::Contact>, StoreError> store_find_kontakt_by_adresse(
    Store& store, std::string_view account, std::string_view adresse);

// Ids of the contacts in the address book; no order.
[[nodiscard]] std::expected<std::vector<std::string>, StoreError> store_list_kontakt_ids_in_ordner(
    Store& store, std::string_view account, std::string_view ordner);

// In one transaction removes every contact of `ids` that lies in the address
// book and is not among `kept`; answers the number removed.
[[nodiscard]] std::expected<std::int64_t, StoreError> store_delete_kontakte_in_ordner(
    Store& store, std::string_view account, std::string_view ordner,
    std::span<const std::string> ids, std::span<const core::Contact> kept);

// True exactly when one contact was removed (its addresses go with it).
[[nodiscard]] std::expected<bool, StoreError> store_delete_kontakt(Store& store,
                                                                   std::string_view account,
                                                                   std::string_view id);

// --- Address books ---

// Ordered ones first by position, then by name and id.
[[nodiscard]] std::expected<std::vector<core::PimOrdner>, StoreError> store_list_kontaktordner(
    Store& store, std::string_view account);
// Name and standard flag; a known address book keeps its position.
[[nodiscard]] std::expected<void, StoreError> store_upsert_kontaktordner(
    Store& store, const core::PimOrdner& ordner);
// Removes the address books not in `keep`, with the contacts that named
// them; an empty `keep` removes nothing. Answers the address books removed.
[[nodiscard]] std::expected<std::int64_t, StoreError> store_prune_kontaktordner(
    Store& store, std::string_view account, std::span<const std::string> keep);
// The same under the name the sync code uses for it.
[[nodiscard]] std::expected<std::int64_t, StoreError> store_replace_kontaktordner(
    Store& store, std::string_view account, std::span<const std::string> keep);
// Gives each listed address book its position (0 for the first).
[[nodiscard]] std::expected<void, StoreError> store_reorder_kontaktordner(
    Store& store, std::string_view account, std::span<const std::string> ids);

// One row of the contact column list "id, account, display_name, telefone,
// organisation, extensions, ordner, anschrift", without addresses; damaged
// JSON reads leniently.
[[nodiscard]] std::expected<core::Contact, StoreError> store_read_kontakt_row(const Zeile& z);

}  // namespace kelvo::store
