#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelvo::store {

// Every write to a store opened read-only answers this.
inline constexpr std::string_view kAblageSchreibgeschuetzt =
    "Die Ablage ist schreibgeschützt: Kelvo zeigt die gespeicherte Post, kann aber nichts "
    "speichern, bis der Datenordner wieder beschreibbar ist.";

// What every operation on a damaged database file answers, whichever file it is.
inline constexpr std::string_view kDateiBeschaedigt =
    "Die Datenbankdatei ist beschädigt; Kelvo schreibt nichts mehr hinein.";

// Sentences of the full-text index's own, shown as they are: applying on a connection that
// still holds an index file set aside, and a search of a store without its index file (one
// that may only be read, where it was never made or was deleted).
inline constexpr std::string_view kVolltextBeiseite =
    "Der Suchindex war beschädigt und wird neu angelegt.";
inline constexpr std::string_view kSuchindexFehlt =
    "Die Suche ist nicht möglich: der Suchindex (volltext.db) fehlt, und in der "
    "schreibgeschützten Ablage kann Kelvo ihn nicht neu anlegen. Die gespeicherte Post bleibt "
    "lesbar.";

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

    // What the engine's code says of the file: damaged (or no database at
    // all), opened read-only, or refused to this user.
    [[nodiscard]] bool datei_beschaedigt() const;
    [[nodiscard]] bool nur_lesbar() const;
    [[nodiscard]] bool ohne_rechte() const;
    // Another connection held the lock the statement needed.
    [[nodiscard]] bool belegt() const;

    // The sentence of its own of a cause the user can act on (a refused write, a full disk, a
    // damaged file), which callers show without their prefixes; none for the others.
    [[nodiscard]] std::optional<std::string> eigener_satz() const;
    // "Datenbankfehler: …" or "Beschädigter Datensatz: …", or the sentence of its own.
    [[nodiscard]] std::string text() const;
};

// The display text of a store error, as callers outside the store name it.
[[nodiscard]] std::string store_fehler_text(const StoreError& fehler);

}  // namespace kelvo::store
