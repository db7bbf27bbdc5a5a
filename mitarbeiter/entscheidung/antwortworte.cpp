/*
 * Reduces a short answer to lower-case words with single blanks, so that differences in case,
 * spacing and the given punctuation do not matter when it is compared.
 */
#include "mitarbeiter/entscheidung/antwortworte.hpp"

#include "core/text.hpp"
#include "core/utf8.hpp"
#include "platform/text.hpp"

namespace kelvo::mitarbeiter {

std::string antwort_normalisieren(std::string_view text, std::string_view satzzeichen) {
    std::string klein = core::klein(core::utf8::trimmen(text));
    // Works byte by byte, so `satzzeichen` has to be ASCII; bytes of a longer character would also
    // match inside other letters.
    for (char& c : klein)
        if (satzzeichen.find(c) != std::string_view::npos) c = ' ';
    std::string ergebnis;
    std::size_t pos = 0;
    bool luecke = false;
    while (pos < klein.size()) {
        const std::size_t hier = pos;
        const char32_t c = core::utf8::naechstes(klein, pos);
        if (platform::ist_leerraum(c)) {
            luecke = true;
            continue;
        }
        // The blank is written only before a further character, so "Ja, bitte!" with ",!" gives
        // "ja bitte" without one at the end.
        if (luecke && !ergebnis.empty()) ergebnis += ' ';
        luecke = false;
        ergebnis.append(klein, hier, pos - hier);
    }
    return ergebnis;
}

}  // namespace kelvo::mitarbeiter
