#pragma once

// The memory's tables in mitarbeiter.db. The schema step runs inside the
// opening's transaction of mitarbeiter.db and leaves an up-to-date file unchanged.

#include <string_view>

#include "mitarbeiter/kontext/mitarbeiterfehler.hpp"
#include "store/sqlite.hpp"

namespace kelvo::kontext {

// Adds `spalte` with `definition` to `tabelle` unless PRAGMA table_info
// already names it (exactly, byte for byte).
[[nodiscard]] Ergebnis<void> spalte_ergaenzen(store::Verbindung& v, std::string_view tabelle,
                                              std::string_view spalte, std::string_view definition);

// Schema step 1, the whole memory: topics (every conversation a topic of its
// own), sections, objects and the full-text index of the messages (rebuilt
// once), the `arbeit` column of `nachrichten`, the `gespraech` and `kreis`
// columns of `wissen` with its history, threads, entries, versions,
// conflicts, the circles with circle 1 "Persönlich" of the owner drawn once,
// the order of memories, references, and last the care tables.
[[nodiscard]] Ergebnis<void> gedaechtnis_schema(store::Verbindung& v);
// The care, retention and clean-up tables and the index triggers that keep
// messages behind a conversation's clean-up boundary out of the index.
[[nodiscard]] Ergebnis<void> pflege_tabellen_anlegen(store::Verbindung& v);

}  // namespace kelvo::kontext
