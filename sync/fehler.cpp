#include "sync/fehler.hpp"

#include <utility>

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
    return "Speicher: " + store.text();
}

}  // namespace kelvo::sync
