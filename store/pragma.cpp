#include "store/pragma.hpp"

#include <string>

namespace kelvo::store {

namespace {

std::string_view name(Verbindungswert w) {
    switch (w) {
        case Verbindungswert::Seitencache:
            return "PRAGMA cache_size";
        case Verbindungswert::Pruefpunktseiten:
            return "PRAGMA wal_autocheckpoint";
        case Verbindungswert::Loggrenze:
            return "PRAGMA journal_size_limit";
    }
    return "";
}

}  // namespace

std::expected<std::int64_t, StoreError> verbindungswert_lesen(Verbindung& v, Verbindungswert w) {
    return pragma_zahl(v, name(w));
}

std::expected<void, StoreError> verbindungswert_setzen(Verbindung& v, Verbindungswert w,
                                                       std::int64_t wert) {
    // A number of ours, never outside text: a PRAGMA takes no bound value.
    return v.stapel(std::string(name(w)) + " = " + std::to_string(wert));
}

std::expected<void, StoreError> log_uebertragen(Verbindung& v) {
    return v.stapel("PRAGMA wal_checkpoint(PASSIVE)");
}

std::expected<void, StoreError> seitencache_freigeben(Verbindung& v) {
    return v.stapel("PRAGMA shrink_memory");
}

}  // namespace kelvo::store
