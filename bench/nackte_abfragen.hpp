#pragma once

// The bare reference of the co-worker's benchmarks: statements run straight
// on SQLite, every column of every row read as text, on a connection of their own.

#include <sqlite3.h>

#include <chrono>
#include <string>

#include "bench/bestzeit.hpp"
#include "store/sqlite.hpp"

namespace kelvo::bench {

// A set-up batch; the driver ends on a failure.
inline void sql(store::Verbindung& v, const std::string& text) {
    pruefen(v.stapel(text).has_value(), text.c_str());
}

// Milliseconds of the statements (a null-terminated list) on `pfad`, the open not counted.
inline double nackt(const std::string& pfad, const char* const* anweisungen) {
    sqlite3* db = nullptr;
    pruefen(sqlite3_open_v2(pfad.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK,
            "open");
    const auto a = std::chrono::steady_clock::now();
    for (auto* s = anweisungen; *s; ++s) {
        sqlite3_stmt* st = nullptr;
        pruefen(sqlite3_prepare_v2(db, *s, -1, &st, nullptr) == SQLITE_OK, *s);
        while (sqlite3_step(st) == SQLITE_ROW)
            for (int i = 0; i < sqlite3_column_count(st); ++i) (void)sqlite3_column_text(st, i);
        sqlite3_finalize(st);
    }
    const auto b = std::chrono::steady_clock::now();
    sqlite3_close(db);
    return std::chrono::duration<double, std::milli>(b - a).count();
}

}  // namespace kelvo::bench
