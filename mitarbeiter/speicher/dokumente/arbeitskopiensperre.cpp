/*
 * Takes one lock shared by the whole process and moves its guard to the caller, or answers an
 * error.
 */
#include "mitarbeiter/speicher/dokumente/arbeitskopiensperre.hpp"

#include <string>
#include <utility>

namespace kelvo::mitarbeiter {

Ergebnis<Arbeitskopiensperre> arbeitskopien_sperren() {
    static core::Gesperrt<std::monostate> sperre;
    auto zugriff = sperre.sperren();
    if (!zugriff) return kontext::ohne_art(std::string(kArbeitskopienGesperrt));
    return std::move(*zugriff);
}

}  // namespace kelvo::mitarbeiter
