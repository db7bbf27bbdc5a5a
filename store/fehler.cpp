#include "store/fehler.hpp"

#include <utility>

namespace kelvo::store {

StoreError StoreError::db(std::string grund, int sqlite_code) {
    return StoreError{Kind::Db, std::move(grund), sqlite_code};
}

StoreError StoreError::corrupt(std::string grund) {
    return StoreError{Kind::Corrupt, std::move(grund), 0};
}

std::string StoreError::text() const {
    if (kind == Kind::Corrupt) return "Beschädigter Datensatz: " + grund;
    return "Datenbankfehler: " + grund;
}

std::string store_fehler_text(const StoreError& fehler) { return fehler.text(); }

}  // namespace kelvo::store
