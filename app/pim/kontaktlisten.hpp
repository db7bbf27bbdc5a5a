#pragma once

// The stored contacts and address books of an account as their views: what
// the contacts view lists and what the co-worker's tools read. The account
// is taken as given; without one, the stored main account, and without that
// the lists are empty.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/laufzeit/appfehler.hpp"
#include "app/laufzeit/sichten_kontakt.hpp"
#include "app/laufzeit/sichten_konto.hpp"
#include "core/model.hpp"
#include "store/store.hpp"

namespace kelvo::app {

// All contacts, or those of one address book: with the standard address
// book's id also the contacts of no address book. By sort name, then id.
[[nodiscard]] AppResult<std::vector<KontaktDto>> kontakte_auflisten(
    store::Store& store, std::optional<std::string_view> konto,
    std::optional<std::string_view> ordner);

// Contacts whose name or company contains `suche` (trimmed, any case), at
// most `grenze`; a blank `suche` keeps every contact.
[[nodiscard]] AppResult<std::vector<KontaktDto>> kontakte_durchsuchen(
    store::Store& store, std::optional<std::string_view> konto, std::string_view suche,
    std::optional<std::string_view> ordner, std::uint32_t grenze);

// In the user's order: by position, the unordered last by name, then id;
// each with the account.
[[nodiscard]] AppResult<std::vector<core::PimOrdner>> kontaktordner_auflisten(
    store::Store& store, std::optional<std::string_view> konto);

// Gives each listed address book its position (0 for the first), in one
// transaction; unknown ids change nothing.
[[nodiscard]] AppResult<void> kontaktordner_reihenfolge_setzen(
    store::Store& store, std::optional<std::string_view> konto,
    const std::vector<std::string>& kennungen);

}  // namespace kelvo::app
