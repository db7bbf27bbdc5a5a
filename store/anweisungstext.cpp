#include "store/anweisungstext.hpp"

#include <sqlite3.h>

#include <algorithm>

namespace kelvo::store::detail {

std::optional<int> pragma_wert(sqlite3* db, const char* pragma) {
    sqlite3_stmt* st = nullptr;
    std::optional<int> wert;
    if (sqlite3_prepare_v2(db, pragma, -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        wert = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    return wert;
}

bool nur_lesend(sqlite3* db, std::string_view sql) {
    const char* rest = sql.data();
    const char* ende = sql.data() + sql.size();
    while (rest < ende) {
        sqlite3_stmt* s = nullptr;
        const char* weiter = nullptr;
        if (sqlite3_prepare_v2(db, rest, static_cast<int>(ende - rest), &s, &weiter) != SQLITE_OK)
            return false;
        // SQLite gives a null statement for a blank or comment-only piece, which counts as
        // reading; a piece that fails to prepare above makes the whole batch count as writing.
        const bool lesend = s == nullptr || sqlite3_stmt_readonly(s);
        sqlite3_finalize(s);
        if (!lesend) return false;
        if (weiter == nullptr || weiter == rest) break;
        rest = weiter;
    }
    return true;
}

bool nennt_synchronstufe(std::string_view sql) {
    constexpr std::string_view kWort = "synchronous";
    return std::ranges::search(sql, kWort, [](char a, char b) {
               return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
           }).begin() != sql.end();
}

}  // namespace kelvo::store::detail
