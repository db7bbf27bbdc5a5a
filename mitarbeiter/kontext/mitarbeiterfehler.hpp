#pragma once

// The co-worker's failure: a kind that callers decide on and the fixed text
// that the user or the model reads, byte for byte. A store's failure keeps the
// store's text and its kind.
//
// A text alone is a failure of no kind of its own, and is written as one:
//     return kontext::ohne_art("Die Datei fehlt.");  // in a step answering Ergebnis<T>
//     return kontext::ohne_art(r.error());           // r failed with a text (app/, platform/)
//     return kontext::aus_speicher(r.error());       // r failed in the store: kind speicher
//     return kontext::als_ergebnis(r);                // all of such an r
//     return std::unexpected(Mitarbeiterfehler(Fehlerart::abgewiesen, text));  // a kind
// A text never becomes a failure unseen: the constructors from text are explicit.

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
    // Texts come from many sources (models, providers, app/); they stay texts, of no kind.
    explicit Mitarbeiterfehler(std::string t) : text(std::move(t)) {}
    explicit Mitarbeiterfehler(std::string_view t) : text(t) {}
    explicit Mitarbeiterfehler(const char* t) : text(t) {}
    Mitarbeiterfehler(const store::StoreError& e) : art(Fehlerart::speicher), text(e.text()) {}

    friend bool operator==(const Mitarbeiterfehler&, const Mitarbeiterfehler&) = default;
};

// A failure of no kind of its own, as a step answers it.
[[nodiscard]] inline std::unexpected<Mitarbeiterfehler> ohne_art(std::string text) {
    return std::unexpected(Mitarbeiterfehler(std::move(text)));
}
[[nodiscard]] inline std::unexpected<Mitarbeiterfehler> ohne_art(std::string_view text) {
    return std::unexpected(Mitarbeiterfehler(text));
}
[[nodiscard]] inline std::unexpected<Mitarbeiterfehler> ohne_art(const char* text) {
    return std::unexpected(Mitarbeiterfehler(text));
}

// A store's failure as a step answers it: its text, of the kind speicher.
[[nodiscard]] inline std::unexpected<Mitarbeiterfehler> aus_speicher(const store::StoreError& e) {
    return std::unexpected(Mitarbeiterfehler(e));
}

// For test diagnostics.
inline std::ostream& operator<<(std::ostream& o, const Mitarbeiterfehler& f) { return o << f.text; }

template <class T>
using Ergebnis = std::expected<T, Mitarbeiterfehler>;

// A result whose failure is a text (app/, platform/), its failure of no kind.
template <class T>
[[nodiscard]] Ergebnis<T> als_ergebnis(std::expected<T, std::string> r) {
    if (!r) return ohne_art(std::move(r.error()));
    if constexpr (std::is_void_v<T>)
        return {};
    else
        return std::move(*r);
}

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
