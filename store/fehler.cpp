#include "store/fehler.hpp"

#include <sqlite3.h>

#include <utility>

namespace kelvo::store {

StoreError StoreError::db(std::string grund, int sqlite_code) {
    return StoreError{Kind::Db, std::move(grund), sqlite_code};
}

StoreError StoreError::corrupt(std::string grund) {
    return StoreError{Kind::Corrupt, std::move(grund), 0};
}

bool StoreError::datei_beschaedigt() const {
    const int c = sqlite_code & 0xff;
    return kind == Kind::Db && (c == SQLITE_CORRUPT || c == SQLITE_NOTADB);
}

bool StoreError::belegt() const {
    const int c = sqlite_code & 0xff;
    return kind == Kind::Db && (c == SQLITE_BUSY || c == SQLITE_LOCKED);
}

bool StoreError::nur_lesbar() const { return kind == Kind::Db && (sqlite_code & 0xff) == SQLITE_READONLY; }

bool StoreError::ohne_rechte() const {
    const int c = sqlite_code & 0xff;
    return kind == Kind::Db && (c == SQLITE_PERM || c == SQLITE_AUTH);
}

std::string StoreError::text() const {
    if (kind == Kind::Corrupt) return "Beschädigter Datensatz: " + grund;
    // What the user can act on, in place of the engine's English.
    switch (sqlite_code & 0xff) {
        case SQLITE_FULL:
            return "Kein Platz mehr auf dem Datenträger: Kelvo kann erst wieder speichern, wenn "
                   "dort Platz frei ist. Die gespeicherte Post bleibt lesbar.";
        case SQLITE_READONLY:
            return std::string(kAblageSchreibgeschuetzt);
        default:
            break;
    }
    return "Datenbankfehler: " + grund;
}

std::string store_fehler_text(const StoreError& fehler) { return fehler.text(); }

}  // namespace kelvo::store
