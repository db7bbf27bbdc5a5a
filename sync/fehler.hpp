#pragma once

// The error of the sync engine: a failure of the local store or of the
// account's provider, each carried unchanged with its own text.

#include <expected>
#include <string>

#include "core/backend.hpp"
#include "store/fehler.hpp"

namespace kelvo::sync {

struct SyncError {
    enum class Kind { Store, Backend };

    Kind kind = Kind::Store;
    store::StoreError store;     // Store
    core::BackendError backend;  // Backend

    [[nodiscard]] static SyncError aus_store(store::StoreError e);
    [[nodiscard]] static SyncError aus_backend(core::BackendError e);

    // "Speicher: …" or "Adapter: …" with the carried error's text.
    [[nodiscard]] std::string text() const;
};

template <class T>
using SyncResult = std::expected<T, SyncError>;

}  // namespace kelvo::sync
