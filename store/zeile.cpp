// The typed column reads of `Zeile` (store/sqlite.hpp).

#include <sqlite3.h>

#include <limits>
#include <string>

#include "core/versuch.hpp"
#include "store/sqlite.hpp"

namespace kelvo::store {

namespace {

// Names the storage class for the message in `typfehler`. The words match the ones the readers
// pass as `erwartet`, so SQLITE_FLOAT reads "REAL"; SQLITE_NULL takes the default branch.
const char* typname(int t) {
    switch (t) {
        case SQLITE_INTEGER:
            return "INTEGER";
        case SQLITE_FLOAT:
            return "REAL";
        case SQLITE_TEXT:
            return "TEXT";
        case SQLITE_BLOB:
            return "BLOB";
        default:
            return "NULL";
    }
}

// SQLite can answer a null name, for example when memory runs out, and a std::string must not be
// built from a null pointer; "?" stands in so that the error message still gets written.
std::string spaltenname(sqlite3_stmt* s, int i) {
    const char* n = sqlite3_column_name(s, i);
    return n ? n : "?";
}

}  // namespace

// --- Zeile ---

Zeile::Zeile(sqlite3_stmt* s) : s_(s), spalten_(sqlite3_column_count(s)) {}

int Zeile::spalten() const { return spalten_; }

// A column that does not exist answers Null, just like a stored NULL. Callers that must tell the
// two apart need one of the typed reads, which fail for a missing column.
Spaltentyp Zeile::typ(int i) const {
    if (!da(i)) return Spaltentyp::Null;
    switch (sqlite3_column_type(s_, i)) {
        case SQLITE_INTEGER:
            return Spaltentyp::Ganzzahl;
        case SQLITE_FLOAT:
            return Spaltentyp::Kommazahl;
        case SQLITE_TEXT:
            return Spaltentyp::Text;
        case SQLITE_BLOB:
            return Spaltentyp::Blob;
        default:
            return Spaltentyp::Null;
    }
}

// The missing column is handled first because the SQLite calls below are undefined for an index
// outside the row. For a NULL in column 2 named "betreff" read as text, the message is "Spalte 2
// (betreff) hat den Typ NULL statt TEXT".
StoreError Zeile::typfehler(int i, const char* erwartet) const {
    if (!da(i)) return StoreError::db("Spalte " + std::to_string(i) + " gibt es nicht");
    return StoreError::db("Spalte " + std::to_string(i) + " (" + spaltenname(s_, i) +
                          ") hat den Typ " + typname(sqlite3_column_type(s_, i)) + " statt " +
                          erwartet);
}

// The column's value is fetched once and asked for its class, text and length: each
// sqlite3_column_* call looks the column up again, and a page of 10,000 rows reads a dozen
// text columns a row. The text before its length, as SQLite asks.
std::expected<std::optional<std::string_view>, StoreError> Zeile::text_sicht(int i) const {
    if (!da(i)) return std::unexpected(typfehler(i, "TEXT"));
    sqlite3_value* w = sqlite3_column_value(s_, i);
    const int typ = sqlite3_value_type(w);
    // NULL is a success with an empty optional; only a missing column or another storage class is
    // an error. `text` and `text_opt` differ just in what they make of this case.
    if (typ == SQLITE_NULL) return std::optional<std::string_view>{};
    if (typ != SQLITE_TEXT) return std::unexpected(typfehler(i, "TEXT"));
    auto p = reinterpret_cast<const char*>(sqlite3_value_text(w));
    if (!p) return std::optional<std::string_view>{std::string_view()};
    // The view points into SQLite's memory and ends with the next step, reset or finalize of the
    // statement. The length comes from SQLite, so text with a NUL byte inside is not cut short.
    return std::optional<std::string_view>{
        std::string_view(p, static_cast<std::size_t>(sqlite3_value_bytes(w)))};
}

std::expected<std::string, StoreError> Zeile::text(int i) const {
    KELVO_VERSUCH(const auto t, text_sicht(i));
    if (!t) return std::unexpected(typfehler(i, "TEXT"));
    // Copied, so the result outlives the row.
    return std::string(*t);
}

// The storage class asked once: readers of thousands of rows call these for most columns.
std::expected<std::optional<std::string>, StoreError> Zeile::text_opt(int i) const {
    KELVO_VERSUCH(const auto t, text_sicht(i));
    if (!t) return std::optional<std::string>{};
    return std::optional<std::string>{std::string(*t)};
}

// The class is compared before the read because sqlite3_column_int64 converts silently: NULL would
// become 0 and the text "12" would become 12. Here both are errors, as is 3.0 stored as REAL.
std::expected<std::int64_t, StoreError> Zeile::i64(int i) const {
    if (!da(i) || sqlite3_column_type(s_, i) != SQLITE_INTEGER)
        return std::unexpected(typfehler(i, "INTEGER"));
    return static_cast<std::int64_t>(sqlite3_column_int64(s_, i));
}

// Unlike in `i64`, the missing column has its own check, so that it stays an error while a NULL
// gives an empty optional.
std::expected<std::optional<std::int64_t>, StoreError> Zeile::i64_opt(int i) const {
    if (!da(i)) return std::unexpected(typfehler(i, "INTEGER"));
    const int typ = sqlite3_column_type(s_, i);
    if (typ == SQLITE_NULL) return std::optional<std::int64_t>{};
    if (typ != SQLITE_INTEGER) return std::unexpected(typfehler(i, "INTEGER"));
    return std::optional<std::int64_t>{static_cast<std::int64_t>(sqlite3_column_int64(s_, i))};
}

std::expected<std::uint32_t, StoreError> Zeile::u32(int i) const {
    auto w = i64(i);
    if (!w) return std::unexpected(std::move(w.error()));
    // Compared in 64 bits before the cast, which would wrap: 4294967295 passes, while 4294967296
    // would turn into 0 and -1 into 4294967295.
    if (*w < 0 || *w > std::int64_t{std::numeric_limits<std::uint32_t>::max()})
        return std::unexpected(StoreError::db("Wert " + std::to_string(*w) + " in Spalte " +
                                              std::to_string(i) + " (" + spaltenname(s_, i) +
                                              ") liegt ausserhalb des Bereichs"));
    return static_cast<std::uint32_t>(*w);
}

std::expected<double, StoreError> Zeile::f64(int i) const {
    if (da(i)) {
        int t = sqlite3_column_type(s_, i);
        // Whole numbers are accepted too, so a stored 3 reads as 3.0; NULL, text and blobs fail.
        if (t == SQLITE_FLOAT || t == SQLITE_INTEGER) return sqlite3_column_double(s_, i);
    }
    return std::unexpected(typfehler(i, "REAL"));
}

std::expected<bool, StoreError> Zeile::flag(int i) const {
    auto w = i64(i);
    if (!w) return std::unexpected(std::move(w.error()));
    return *w != 0;
}

std::expected<std::span<const unsigned char>, StoreError> Zeile::bytes(int i) const {
    if (!da(i) || sqlite3_column_type(s_, i) != SQLITE_BLOB)
        return std::unexpected(typfehler(i, "BLOB"));
    auto p = static_cast<const unsigned char*>(sqlite3_column_blob(s_, i));
    const auto n = static_cast<std::size_t>(sqlite3_column_bytes(s_, i));
    // SQLite answers a null pointer for a blob of length zero, so this is an empty value and not
    // an error. As with the text view, the span is valid only while the statement stays on this
    // row.
    if (!p) return std::span<const unsigned char>{};
    return std::span<const unsigned char>{p, n};
}

// The one read that lets SQLite convert: an integer 42 comes back as "42", and NULL or a missing
// column as an empty view. The conversion may change the value in place, so ask for the column's
// type before this call, not after it. The text is fetched before its length so that the length
// counts the converted form.
std::string_view Zeile::roh(int i) const {
    if (!da(i)) return {};
    auto p = reinterpret_cast<const char*>(sqlite3_column_text(s_, i));
    if (!p) return {};
    return {p, static_cast<std::size_t>(sqlite3_column_bytes(s_, i))};
}

}  // namespace kelvo::store
