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

// Statements whose failure is the store's, kind `speicher` and the store's text.
namespace anweisungen {

template <class T>
[[nodiscard]] std::unexpected<Mitarbeiterfehler> db_fehler(
    const std::expected<T, store::StoreError>& r) {
    return std::unexpected(Mitarbeiterfehler(r.error()));
}

// The same, answering the number of rows changed.
template <class... T>
[[nodiscard]] Ergebnis<std::int64_t> zeilen_aendern(store::Verbindung& v, std::string_view sql,
                                                    const T&... werte) {
    auto r = v.ausfuehren(sql, werte...);
    if (!r) return db_fehler(r);
    return *r;
}

template <class... T>
[[nodiscard]] Ergebnis<void> ausfuehren(store::Verbindung& v, std::string_view sql,
                                        const T&... werte) {
    return anweisung(v.ausfuehren(sql, werte...));
}

// Every row as `leser` reads it.
template <class F, class... T>
auto alle(store::Verbindung& v, std::string_view sql, F leser, const T&... werte)
    -> Ergebnis<std::vector<typename std::invoke_result_t<F, const store::Zeile&>::value_type>> {
    auto a = v.vorbereiten(sql);
    if (!a) return db_fehler(a);
    a->binden(werte...);
    auto r = a->alle(leser);
    if (!r) return db_fehler(r);
    return std::move(*r);
}

}  // namespace anweisungen

}  // namespace kelvo::mitarbeiter
