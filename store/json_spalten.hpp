#pragma once

// JSON columns of tarvex.db: written compact and canonical through core's
// writer (one text per value, so `kategorien != '[]'` compares as text), read
// leniently by every row read (a damaged list is empty, a damaged map `{}`, a
// damaged record none) and strictly only where an operation says so.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/model.hpp"
#include "store/fehler.hpp"

namespace kelvo::store {

// The canonical text of a column value. core's writer cannot fail (it
// replaces invalid UTF-8), so no write is refused for its JSON.
template <class T>
[[nodiscard]] std::string json_spalte(const T& wert) {
    return core::json::to_json(wert);
}

// Lenient: a text that does not read as T gives T{} (empty list, empty map).
template <class T>
[[nodiscard]] T json_spalte_lesen(std::string_view text) {
    auto wert = core::json::from_json<T>(text);
    return wert ? std::move(*wert) : T{};
}

// Lenient for nullable record columns (`organisator`, `anschrift`): NULL and
// a damaged text both give none.
template <class T>
[[nodiscard]] std::optional<T> json_spalte_lesen_opt(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    auto wert = core::json::from_json<T>(*text);
    if (!wert) return std::nullopt;
    return std::move(*wert);
}

// Strict: a damaged text is StoreError::Corrupt with the reader's message.
template <class T>
[[nodiscard]] std::expected<T, StoreError> json_spalte_lesen_streng(std::string_view text) {
    auto wert = core::json::from_json<T>(text);
    if (!wert) return std::unexpected(StoreError::corrupt(wert.error().text()));
    return std::move(*wert);
}

// Same length and, position by position, the same id, filename, mime_type and size.
[[nodiscard]] bool anhaenge_gleich(const std::vector<core::Attachment>& a,
                                   const std::vector<core::Attachment>& b);

}  // namespace kelvo::store
