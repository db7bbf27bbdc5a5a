/*
 * Builds the two kinds of sync error by setting the kind and moving the cause into its matching
 * member, the other staying default-constructed, and gives either one as a text with its prefix.
 */
#include "sync/fehler.hpp"

#include <utility>

#include "store/schreibsperre.hpp"

namespace kelvo::sync {

SyncError SyncError::aus_store(store::StoreError e) {
    SyncError f;
    f.kind = Kind::Store;
    f.store = std::move(e);
    return f;
}

SyncError SyncError::aus_backend(core::BackendError e) {
    SyncError f;
    f.kind = Kind::Backend;
    f.backend = std::move(e);
    return f;
}

std::string SyncError::text() const {
    if (kind == Kind::Backend) return "Adapter: " + backend.text();
    // A refused write names its cause alone.
    if (const auto t = store::schreibsperre_text(store)) return std::string(*t);
    return "Speicher: " + store.text();
}

}  // namespace kelvo::sync
