#pragma once

// What an outbox order's stored `last_error` says of its outcome. The row keeps no kind of its
// own, only the text the outbox's claim or the sync's reconciliation wrote, so the text is read
// here, once, and callers decide on the kind.

#include <optional>
#include <string>
#include <string_view>

namespace kelvo::store {

enum class Ausgangsfehler {
    keiner,
    // An attempt began and its outcome was never confirmed: it may have reached the provider.
    unbestaetigt,
    sonstig,
};

[[nodiscard]] inline Ausgangsfehler ausgangsfehler_lesen(
    const std::optional<std::string>& last_error) {
    if (!last_error) return Ausgangsfehler::keiner;
    const std::string_view f = *last_error;
    if (f.starts_with("Ausführung begonnen") ||
        f.find("Ergebnis beim Anbieter prüfen") != std::string_view::npos ||
        f.find("Ergebnis noch nicht bestätigt") != std::string_view::npos ||
        f.find("Vor einer Wiederholung den Ausgang prüfen") != std::string_view::npos)
        return Ausgangsfehler::unbestaetigt;
    return Ausgangsfehler::sonstig;
}

}  // namespace kelvo::store
