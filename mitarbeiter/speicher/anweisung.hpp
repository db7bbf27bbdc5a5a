#pragma once

// For the store files: a statement's outcome as the co-worker's result.

#include <cstdint>
#include <expected>

#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

// The statement's failure as the store's (kind `speicher`); the changed rows are dropped.
[[nodiscard]] inline Ergebnis<void> anweisung(
    const std::expected<std::int64_t, store::StoreError>& r) {
    if (!r) return std::unexpected(Mitarbeiterfehler(r.error()));
    return {};
}

}  // namespace kelvo::mitarbeiter
