#pragma once

#include <string>

namespace kelvo::store {

// The one error of every store operation: a failure of the database engine
// (or of reading a column), or a record that cannot be stored or read.
struct StoreError {
    enum class Kind { Db, Corrupt };

    Kind kind = Kind::Db;
    // Db: the engine's message or our reading failure; Corrupt: the named record.
    std::string grund;
    // SQLite's extended result code for Db failures of the engine, else 0.
    int sqlite_code = 0;

    [[nodiscard]] static StoreError db(std::string grund, int sqlite_code = 0);
    [[nodiscard]] static StoreError corrupt(std::string grund);

    // "Datenbankfehler: …" or "Beschädigter Datensatz: …".
    [[nodiscard]] std::string text() const;
};

// The display text of a store error, as callers outside the store name it.
[[nodiscard]] std::string store_fehler_text(const StoreError& fehler);

}  // namespace kelvo::store
