/*
 * Lower-cases text and classifies characters, with ICU for full Unicode and plain byte checks for
 * ASCII.
 */
#include "store/text.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace kelvo::store {

std::string klein(std::string_view text) {
    auto u = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    u.toLower(icu::Locale::getRoot());
    std::string ergebnis;
    u.toUTF8String(ergebnis);
    return ergebnis;
}

std::string klein_ascii(std::string_view text) {
    std::string s(text);
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool hat_leerraum(std::string_view t) {
    // No increment here: naechstes moves i past the character it decodes.
    for (std::size_t i = 0; i < t.size();)
        if (core::utf8::ist_leerraum(core::utf8::naechstes(t, i))) return true;
    return false;
}

bool ist_wortzeichen(char32_t c) {
    auto cp = static_cast<UChar32>(c);
    if (u_hasBinaryProperty(cp, UCHAR_ALPHABETIC)) return true;
    // Digits such as 7 are not Alphabetic, so the category decides.
    auto kategorie = u_charType(cp);
    return kategorie == U_DECIMAL_DIGIT_NUMBER || kategorie == U_LETTER_NUMBER ||
           kategorie == U_OTHER_NUMBER;
}

}  // namespace kelvo::store
