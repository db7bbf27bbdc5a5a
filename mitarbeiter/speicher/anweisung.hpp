#pragma once

// For the store files: a statement's outcome as the co-worker's result.

#include <cstdint>
#include <expected>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

// The statement's failure as the store's (kind `speicher`); the changed rows are dropped.
[[nodiscard]] inline Ergebnis<void> anweisung(
    const std::expected<std::int64_t, store::StoreError>& r) {
    if (!r) return std::unexpected(Mitarbeiterfehler(r.error()));
    return {};
}

// Statements whose failure is the store's text alone, of no kind of its own, as their callers
// have always answered it.
namespace nur_text {

template <class T>
[[nodiscard]] std::unexpected<std::string> db_fehler(const std::expected<T, store::StoreError>& r) {
    return std::unexpected(r.error().text());
}

// The same, answering the number of rows changed.
template <class... T>
[[nodiscard]] Ergebnis<std::int64_t> zeilen_aendern(store::Verbindung& v, std::string_view sql,
                                                    const T&... werte) {
    auto r = v.ausfuehren(sql, werte...);
    if (!r) return std::unexpected(r.error().text());
    return *r;
}

template <class... T>
[[nodiscard]] Ergebnis<void> ausfuehren(store::Verbindung& v, std::string_view sql,
                                        const T&... werte) {
    if (auto r = v.ausfuehren(sql, werte...); !r) return std::unexpected(r.error().text());
    return {};
}

// Every row as `leser` reads it.
template <class F, class... T>
auto alle(store::Verbindung& v, std::string_view sql, F leser, const T&... werte)
    -> Ergebnis<std::vector<typename std::invoke_result_t<F, const store::Zeile&>::value_type>> {
    auto a = v.vorbereiten(sql);
    if (!a) return std::unexpected(a.error().text());
    a->binden(werte...);
    auto r = a->alle(leser);
    if (!r) return std::unexpected(r.error().text());
    return std::move(*r);
}

}  // namespace nur_text

}  // namespace kelvo::mitarbeiter
