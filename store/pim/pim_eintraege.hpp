#pragma once

// Tasks, notes and contacts: three tables (`aufgaben`, `notizen`,
// `kontakte`) whose rows lie in a folder through `ordner` (empty: the
// account's standard folder), and are moved, removed and counted per folder
// alike, served by one family of operations.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "store/fehler.hpp"
#include "store/sqlite.hpp"
#include "store/store.hpp"

namespace kelvo::store {

enum class PimEintraege { aufgaben, notizen, kontakte };

// Items of one folder.
struct OrdnerAnzahl {
    std::string ordner;
    std::int64_t anzahl = 0;

    friend bool operator==(const OrdnerAnzahl&, const OrdnerAnzahl&) = default;
};

// Reads a row of (ordner, COUNT(*)).
[[nodiscard]] std::expected<OrdnerAnzahl, StoreError> store_read_ordner_anzahl(const Zeile& z);

// Puts the item into the folder (folder id trimmed); true when the item exists.
[[nodiscard]] std::expected<bool, StoreError> store_move_pim_eintrag(Store& store,
                                                                     PimEintraege tabelle,
                                                                     std::string_view account,
                                                                     std::string_view id,
                                                                     std::string_view ordner);

// True exactly when one item was removed (a contact's addresses go with it).
[[nodiscard]] std::expected<bool, StoreError> store_delete_pim_eintrag(Store& store,
                                                                       PimEintraege tabelle,
                                                                       std::string_view account,
                                                                       std::string_view id);

// Items per non-empty folder id, in no particular order.
[[nodiscard]] std::expected<std::vector<OrdnerAnzahl>, StoreError>
store_count_pim_eintraege_by_ordner(Store& store, PimEintraege tabelle, std::string_view account);

}  // namespace kelvo::store
