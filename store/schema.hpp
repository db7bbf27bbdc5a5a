#pragma once

#include <array>
#include <string_view>

namespace kelvo::store {

// The schema version a prepared connection has at least.
inline constexpr int STORE_SCHEMA_VERSION = 50;

// Migration step n is STORE_MIGRATIONS[n - 1]: a fixed batch of SQL. A later
// change of the schema is a further step at the end, never an edit here:
// these texts are the file format of tarvex.db.
extern const std::array<std::string_view, STORE_SCHEMA_VERSION> STORE_MIGRATIONS;

// The step that writes `messages` anew: a file taking it has the old table's pages free
// afterwards, with their content.
inline constexpr int STORE_SCHRITT_NACHRICHTEN_NEU = 46;
// The step that moves the full-text index into a file of its own (volltext.db): a file taking
// it has the old index's pages free afterwards.
inline constexpr int STORE_SCHRITT_VOLLTEXT_DATEI = 48;
// The step that moves the bodies into a table of their own and writes `messages` anew.
inline constexpr int STORE_SCHRITT_KOERPER_TABELLE = 49;

}  // namespace kelvo::store
