#pragma once

// The co-worker's failure: a kind that callers decide on and the fixed text
// that the user or the model reads, byte for byte. A bare text is a failure
// of no kind of its own; a store's failure keeps the store's text.

#include <expected>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "store/fehler.hpp"

namespace kelvo::kontext {

// Only what a caller decides on has a kind of its own.
enum class Fehlerart {
    sonstig,
    speicher,          // mitarbeiter.db or tarvex.db failed
    modellformat,      // the model gave no usable next step three times
    mailvorbereitung,  // the mail was refused three times before it was prepared
    freigabekarte,     // a yes that does not answer the card as the action stands
    abgewiesen,        // a change refused before anything was written
    werkzeugdaten,     // the tool's data named nothing it could use, before anything ran
};

struct Mitarbeiterfehler {
    Fehlerart art = Fehlerart::sonstig;
    std::string text;

    Mitarbeiterfehler() = default;
    Mitarbeiterfehler(Fehlerart a, std::string t) : art(a), text(std::move(t)) {}
    // Texts come from many sources (models, providers, app/); they stay texts.
    Mitarbeiterfehler(std::string t) : text(std::move(t)) {}
    Mitarbeiterfehler(std::string_view t) : text(t) {}
    Mitarbeiterfehler(const char* t) : text(t) {}
    Mitarbeiterfehler(const store::StoreError& e) : art(Fehlerart::speicher), text(e.text()) {}

    friend bool operator==(const Mitarbeiterfehler&, const Mitarbeiterfehler&) = default;
};

// For test diagnostics.
inline std::ostream& operator<<(std::ostream& o, const Mitarbeiterfehler& f) { return o << f.text; }

template <class T>
using Ergebnis = std::expected<T, Mitarbeiterfehler>;

// For app/ and shell/, which take a failure as its text.
template <class T>
[[nodiscard]] std::expected<T, std::string> als_text(Ergebnis<T> r) {
    if (!r) return std::unexpected(std::move(r.error().text));
    if constexpr (std::is_void_v<T>)
        return {};
    else
        return std::move(*r);
}

}  // namespace kelvo::kontext
