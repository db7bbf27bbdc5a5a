#pragma once

// What the memory shared with the Kel-Server (`kel_server_knowledge`, `kel_server_imports`)
// and the deletions queued for it (`kel_server_deletions`).

#include <cstdint>

#include "mitarbeiter/kontext/mitarbeiterfehler.hpp"
#include "store/sqlite.hpp"

namespace kelvo::kontext {

// Queues the deletion of every item shared from the entry, drops them and every import
// without a receipt; inside the caller's transaction.
[[nodiscard]] Ergebnis<void> kel_wissen_zurueckziehen(store::Verbindung& v,
                                                      std::int64_t erinnerung);

}  // namespace kelvo::kontext
