#pragma once

// SQLite's CORRUPT and NOTADB do not say which file of a connection the failing statement read.
// A connection with attached database files (the full-text index beside tarvex.db) tells the
// attached file's damage apart here, before the main file is taken for damaged: the index is
// made anew from the rows, the main file would be set aside and its mail fetched again.

#include <string_view>

struct sqlite3;

namespace kelvo::store::detail {

// Whether the damage met on `db` (its result code `rc`) lies in an attached file: a file whose
// own check finds damage, or, for a virtual table's damage (FTS5's CORRUPT_VTAB), the one file
// that holds virtual tables when the main file holds none. That file is marked (ablageschaden);
// an attachment set aside or marked before is taken as the damaged one again. False: the
// attached files are whole, the damage is the main file's.
[[nodiscard]] bool beigabenschaden_melden(sqlite3* db, int rc);

// Whether the file attached as `schema` is no longer at its path (set aside, deleted).
[[nodiscard]] bool beigabe_verschoben(sqlite3* db, std::string_view schema);

}  // namespace kelvo::store::detail
