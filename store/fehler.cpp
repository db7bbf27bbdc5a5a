/*
 * Builds store errors, sorts them by SQLite's result code and turns them into the text shown to
 * the user. text() asks eigener_satz(), which first asks schreibsperre_text(), so a refused write
 * gets the sentence of the process-wide write lock before the general ones are tried. That lock is
 * one atomic value that threads may set and read without a mutex; here it changes the wording, not
 * the error.
 */
#include "store/fehler.hpp"

#include <sqlite3.h>

#include <atomic>
#include <utility>

#include "store/schreibsperre.hpp"

namespace kelvo::store {

StoreError StoreError::db(std::string grund, int sqlite_code) {
    return StoreError{Kind::Db, std::move(grund), sqlite_code};
}

StoreError StoreError::corrupt(std::string grund) {
    return StoreError{Kind::Corrupt, std::move(grund), 0};
}

bool StoreError::datei_beschaedigt() const {
    // The low byte of an extended code is the primary one: SQLITE_CORRUPT_VTAB is 267, and 267 &
    // 0xff gives 11, SQLITE_CORRUPT. Kind::Corrupt means a bad record, not a bad file, so it
    // answers false here.
    const int c = sqlite_code & 0xff;
    return kind == Kind::Db && (c == SQLITE_CORRUPT || c == SQLITE_NOTADB);
}

bool StoreError::belegt() const {
    const int c = sqlite_code & 0xff;
    return kind == Kind::Db && (c == SQLITE_BUSY || c == SQLITE_LOCKED);
}

bool StoreError::nur_lesbar() const {
    return kind == Kind::Db && (sqlite_code & 0xff) == SQLITE_READONLY;
}

bool StoreError::ohne_rechte() const {
    const int c = sqlite_code & 0xff;
    return kind == Kind::Db && (c == SQLITE_PERM || c == SQLITE_AUTH);
}

namespace {

std::atomic<Schreibsperre> g_schreibsperre{Schreibsperre::keine};

}  // namespace

void schreibsperre_setzen(Schreibsperre sperre) { g_schreibsperre.store(sperre); }

Schreibsperre schreibsperre() { return g_schreibsperre.load(); }

std::optional<std::string_view> schreibsperre_text() {
    switch (schreibsperre()) {
        case Schreibsperre::gehalten:
            return kDatenordnerGehalten;
        case Schreibsperre::schreibgeschuetzt:
            return kDatenordnerSchreibgeschuetzt;
        case Schreibsperre::keine:
            break;
    }
    return std::nullopt;
}

std::optional<std::string_view> schreibsperre_text(const StoreError& fehler) {
    if (fehler.kind != StoreError::Kind::Db) return std::nullopt;
    const int c = fehler.sqlite_code & 0xff;
    // A write refused while no lock is set falls back to the general read-only sentence;
    // SQLITE_CANTOPEN below has no such fallback, as it can have other causes.
    if (c == SQLITE_READONLY) return schreibsperre_text().value_or(kAblageSchreibgeschuetzt);
    // A folder that cannot be written lets no new -wal or -shm file be made there.
    if (c == SQLITE_CANTOPEN) return schreibsperre_text();
    return std::nullopt;
}

std::optional<std::string> StoreError::eigener_satz() const {
    if (kind == Kind::Corrupt) return std::nullopt;
    if (const auto t = schreibsperre_text(*this)) return std::string(*t);
    // These two sentences count only with code 0, which marks the store's own errors, so an engine
    // failure never takes this way.
    if (sqlite_code == 0 && (grund == kVolltextBeiseite || grund == kSuchindexFehlt)) return grund;
    // What the user can act on, in place of the engine's English.
    switch (sqlite_code & 0xff) {
        case SQLITE_FULL:
            return "Kein Platz mehr auf dem Datenträger: Kelvo kann erst wieder speichern, wenn "
                   "dort Platz frei ist. Die gespeicherte Post bleibt lesbar.";
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return std::string(kDateiBeschaedigt);
        default:
            break;
    }
    return std::nullopt;
}

std::string StoreError::text() const {
    if (kind == Kind::Corrupt) return "Beschädigter Datensatz: " + grund;
    if (auto satz = eigener_satz()) return std::move(*satz);
    return "Datenbankfehler: " + grund;
}

std::string store_fehler_text(const StoreError& fehler) { return fehler.text(); }

}  // namespace kelvo::store
