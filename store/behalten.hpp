#pragma once

// A list of ids that a pruning statement keeps, held in a temporary table of
// the connection instead of one bound parameter per id: an address book or
// folder list may hold more ids than SQLite allows parameters in one
// statement (32,766), and the ids keep their exact bytes.
//
// Use inside a transaction: fill, run the statements that read
// "temp.kelvo_behalten", then clear.

#include <expected>
#include <span>
#include <string>

#include "store/fehler.hpp"
#include "store/sqlite.hpp"

namespace kelvo::store {

// Creates the table when missing, empties it and inserts the ids.
[[nodiscard]] std::expected<void, StoreError> behalten_fuellen(Verbindung& db,
                                                               std::span<const std::string> ids);
[[nodiscard]] std::expected<void, StoreError> behalten_leeren(Verbindung& db);

}  // namespace kelvo::store
