#pragma once

// A PRAGMA's whole-number answer, for the few callers that read one.

#include <cstdint>
#include <expected>
#include <string_view>

#include "store/fehler.hpp"
#include "store/sqlite.hpp"

namespace kelvo::store {

// The number `pragma` answers (0 when it answers no row).
[[nodiscard]] inline std::expected<std::int64_t, StoreError> pragma_zahl(Verbindung& v,
                                                                         std::string_view pragma) {
    auto a = v.vorbereiten(pragma);
    if (!a) return std::unexpected(std::move(a.error()));
    auto w = a->erste([](const Zeile& z) { return z.i64(0); });
    if (!w) return std::unexpected(std::move(w.error()));
    return w->value_or(0);
}

}  // namespace kelvo::store
