#pragma once

// Correspondents, own addresses and categories: `adressen_bekannt`,
// `gesendet_an`, `eigene_adressen`, `kategorien_bekannt`, the categories of a
// message, the one-time back-fills and the ranked name lookup.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model.hpp"
#include "store/store.hpp"

namespace kelvo::store {

// The one normalisation of mail addresses (the key of the address tables):
// trimmed, the part inside the last angle brackets, without "smtp:" or
// "mailto:", exactly one "@" with text on both sides, no white space, no
// angle bracket left, A to Z lower-cased. Its results pass the address check
// of the tables.
[[nodiscard]] std::optional<std::string> adresse_normalisieren(std::string_view text);

// The address inside an address text: trimmed; when the first "<" stands
// before the first ">", the trimmed text between them (maybe empty);
// otherwise the whole trimmed text.
[[nodiscard]] std::string adresse_aus_spitzklammern(std::string_view text);

// One sighting of an address in stored mail; an address that does not
// normalise is skipped without error.
[[nodiscard]] std::expected<void, StoreError> store_record_adresse_bekannt(
    Store& store, std::string_view account, std::string_view adresse,
    const std::optional<std::string>& name);

struct Adresssichtung {
    std::string_view account;
    std::string_view adresse;
    std::optional<std::string_view> name;
};
// The sightings in order, as one store_record_adresse_bekannt each would
// record them; every address in one statement, however often it is seen.
[[nodiscard]] std::expected<void, StoreError> store_record_adressen_bekannt(
    Store& store, std::span<const Adresssichtung> sichtungen);

// Recipients of a queued send, counted per lower-cased address, in one transaction.
[[nodiscard]] std::expected<void, StoreError> store_record_gesendet_an(
    Store& store, const std::vector<core::Address>& adressen, std::int64_t zeit_ms);

// Fills `adressen_bekannt` from all stored messages once (meta
// "adressen_nachgetragen"); true when it ran now.
[[nodiscard]] std::expected<bool, StoreError> store_backfill_adressen_bekannt(Store& store);

struct BekannterName {
    std::string adresse;
    std::optional<std::string> name;

    friend bool operator==(const BekannterName&, const BekannterName&) = default;
};

// Names for addresses from sent mail (weight 5 per send), contacts (3, and
// their name wins) and received mail (1 per sighting), best first, at most `limit`.
[[nodiscard]] std::expected<std::vector<BekannterName>, StoreError> store_namen_nach_adresse(
    Store& store, std::size_t limit);

[[nodiscard]] std::expected<std::vector<std::string>, StoreError> store_list_eigene_adressen(
    Store& store);
// Trimmed and lower-cased; an existing address keeps its first time.
[[nodiscard]] std::expected<void, StoreError> store_add_eigene_adresse(Store& store,
                                                                       std::string_view adresse,
                                                                       std::int64_t zeit_ms);
// True when a row was deleted.
[[nodiscard]] std::expected<bool, StoreError> store_delete_eigene_adresse(Store& store,
                                                                          std::string_view adresse);

// Writes the list unchanged as the message's categories, then records the
// names as known with the current time.
[[nodiscard]] std::expected<void, StoreError> store_set_message_kategorien(
    Store& store, std::string_view account, std::string_view id,
    const std::vector<std::string>& kategorien);
// Trimmed, non-empty names; the time of a name only moves forward.
[[nodiscard]] std::expected<void, StoreError> store_record_kategorien_bekannt(
    Store& store, const std::vector<std::string>& namen, std::int64_t zeit_ms);
// Fills `kategorien_bekannt` from all stored messages once (meta
// "kategorien_nachgetragen"); true when it ran now.
[[nodiscard]] std::expected<bool, StoreError> store_backfill_kategorien_bekannt(Store& store);
[[nodiscard]] std::expected<std::vector<std::string>, StoreError> store_list_kategorien_bekannt(
    Store& store);

}  // namespace kelvo::store
