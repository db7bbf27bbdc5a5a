#pragma once

// What a statement's text tells before it runs, and a PRAGMA read past the statement cache:
// helpers of the connection (store/sqlite.cpp).

#include <optional>
#include <string_view>

struct sqlite3;

namespace kelvo::store::detail {

// A PRAGMA's number; none where it cannot be read.
[[nodiscard]] std::optional<int> pragma_wert(sqlite3* db, const char* pragma);
// Whether every statement of a batch only reads.
[[nodiscard]] bool nur_lesend(sqlite3* db, std::string_view sql);
// Whether a statement's text names the synchronous level (ASCII case ignored): only such a
// PRAGMA can change it.
[[nodiscard]] bool nennt_synchronstufe(std::string_view sql);

}  // namespace kelvo::store::detail
