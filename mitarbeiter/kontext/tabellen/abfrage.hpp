#pragma once

// For the memory's store files: the small statement shapes they share.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "mitarbeiter/kontext/mitarbeiterfehler.hpp"
#include "store/sqlite.hpp"

namespace kelvo::kontext {

// SQLite's text for a query that must give a row and gives none.
inline constexpr std::string_view kKeineZeile = "Query returned no rows";

// The flag in the first column of a statement's first row; false without a row.
template <class... T>
[[nodiscard]] Ergebnis<bool> abfrage_wahr(store::Verbindung& v, std::string_view sql,
                                          const T&... werte) {
    auto a = v.vorbereiten(sql);
    if (!a) return kontext::aus_speicher(a.error());
    a->binden(werte...);
    auto w = a->erste([](const store::Zeile& z) { return z.flag(0); });
    if (!w) return kontext::aus_speicher(w.error());
    return w->value_or(false);
}

// Statements without results, one after the other; a failure answers the store's text.
[[nodiscard]] inline Ergebnis<void> stapel(store::Verbindung& v, std::string_view sql) {
    if (auto r = v.stapel(sql); !r) return kontext::aus_speicher(r.error());
    return {};
}

// A statement's changed rows; a failure answers the store's text.
template <class... T>
[[nodiscard]] Ergebnis<std::int64_t> aendern(store::Verbindung& v, std::string_view sql,
                                             const T&... werte) {
    auto r = v.ausfuehren(sql, werte...);
    if (!r) return kontext::aus_speicher(r.error());
    return *r;
}

// The first row as `leser` reads it; none without a row.
template <class F, class... T>
auto erste_zeile(store::Verbindung& v, std::string_view sql, F leser, const T&... werte)
    -> Ergebnis<std::optional<typename std::invoke_result_t<F, const store::Zeile&>::value_type>> {
    auto a = v.vorbereiten(sql);
    if (!a) return kontext::aus_speicher(a.error());
    a->binden(werte...);
    auto r = a->erste(leser);
    if (!r) return kontext::aus_speicher(r.error());
    return std::move(*r);
}

// The same for a query that must give a row.
template <class F, class... T>
auto eine_zeile(store::Verbindung& v, std::string_view sql, F leser, const T&... werte)
    -> Ergebnis<typename std::invoke_result_t<F, const store::Zeile&>::value_type> {
    auto r = erste_zeile(v, sql, leser, werte...);
    if (!r) return std::unexpected(r.error());
    if (!*r) return kontext::ohne_art(std::string(kKeineZeile));
    return std::move(**r);
}

// The same shapes with the failure keeping the store's kind.
namespace mit_art {

template <class... T>
[[nodiscard]] Ergebnis<std::int64_t> aendern(store::Verbindung& v, std::string_view sql,
                                             const T&... werte) {
    auto r = v.ausfuehren(sql, werte...);
    if (!r) return std::unexpected(Mitarbeiterfehler(r.error()));
    return *r;
}

template <class F, class... T>
auto erste_zeile(store::Verbindung& v, std::string_view sql, F leser, const T&... werte)
    -> Ergebnis<std::optional<typename std::invoke_result_t<F, const store::Zeile&>::value_type>> {
    auto a = v.vorbereiten(sql);
    if (!a) return std::unexpected(Mitarbeiterfehler(a.error()));
    a->binden(werte...);
    auto r = a->erste(leser);
    if (!r) return std::unexpected(Mitarbeiterfehler(r.error()));
    return std::move(*r);
}

template <class F, class... T>
auto alle_zeilen(store::Verbindung& v, std::string_view sql, F leser, const T&... werte)
    -> Ergebnis<std::vector<typename std::invoke_result_t<F, const store::Zeile&>::value_type>> {
    auto a = v.vorbereiten(sql);
    if (!a) return std::unexpected(Mitarbeiterfehler(a.error()));
    a->binden(werte...);
    auto r = a->alle(leser);
    if (!r) return std::unexpected(Mitarbeiterfehler(r.error()));
    return std::move(*r);
}

}  // namespace mit_art

inline constexpr auto lies_flag = [](const store::Zeile& z) { return z.flag(0); };
inline constexpr auto lies_i64 = [](const store::Zeile& z) { return z.i64(0); };
inline constexpr auto lies_text = [](const store::Zeile& z) { return z.text(0); };

}  // namespace kelvo::kontext
