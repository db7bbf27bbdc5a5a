#include "store/sqlite.hpp"

namespace kelvo::store {

fts5_api* Verbindung::fts5() {
    // FTS5 hands its interface out through a pointer bound to "SELECT fts5(?1)".
    fts5_api* api = nullptr;
    if (auto a = vorbereiten_einmalig("SELECT fts5(?1)")) {
        (void)a->binden(Zeiger{static_cast<void*>(&api), "fts5_api_ptr"}).schritt();
    }
    return api;
}

}  // namespace kelvo::store
