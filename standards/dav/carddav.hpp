// Contacts over CardDAV. All contacts of one address book: one PROPFIND listing, then
// addressbook-multiget REPORTs of 40 cards each; every answer is checked, and the load delivers
// every contact or fails as a whole; a card that cannot be read is a contact marked with
// `core::kKarteUnlesbarErweiterung` (its file name as the name), so it hides no other. Every write
// is conditional on the id's ETag or on the resource not existing yet; a move is a copy into the
// target, then a delete of the source.
#pragma once

#include <string_view>
#include <vector>

#include "core/backend.hpp"
#include "core/model.hpp"
#include "standards/dav/erkennung.hpp"

namespace kelvo::dav {

inline constexpr std::size_t kMultigetGroesse = 40;

// No CardDAV access: no contacts and no request. An empty id takes the first address book.
[[nodiscard]] core::BackendResult<std::vector<core::Contact>> carddav_kontakte_laden(
    const DavTeil& teil, std::string_view adressbuch);

// One folder per address book in the order found; the first is the standard one.
[[nodiscard]] core::BackendResult<std::vector<core::PimOrdner>> carddav_adressbuecher_laden(
    const DavZugang& zugang, std::string_view konto);

// A contact without id is created in its address book (the first for none); one with an id is
// written over its stored card. Answers the id the contact now has.
[[nodiscard]] core::BackendResult<std::string> carddav_kontakt_speichern(
    const DavZugang& zugang, const core::Contact& kontakt);

[[nodiscard]] core::BackendResult<void> carddav_kontakt_loeschen(const DavZugang& zugang,
                                                                 std::string_view id);

// The stored card unchanged into the address book the selector names, then the source deleted
// under its ETag; a contact already there keeps its id and nothing is written.
[[nodiscard]] core::BackendResult<std::string> carddav_kontakt_verschieben(const DavZugang& zugang,
                                                                           std::string_view id,
                                                                           std::string_view ziel);

}  // namespace kelvo::dav
