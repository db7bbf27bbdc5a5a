/*
 * Writes and reads form-encoded pairs byte by byte, with no check that the text is valid UTF-8.
 * Encoding escapes "&" and "=" inside names and values, so the separators stay unambiguous.
 * Decoding must therefore split first and unescape each piece afterwards; the other way round, a
 * "%26" in a value would cut it in two.
 */
#include "auth/formular.hpp"

namespace kelvo::auth {
namespace {

void kodieren(std::string& aus, std::string_view text) {
    constexpr char hex[] = "0123456789ABCDEF";
    for (const char zeichen : text) {
        // `char` may be signed; without the cast, bytes from 0x80 up could be negative and index
        // outside `hex`.
        const auto c = static_cast<unsigned char>(zeichen);
        const bool bleibt = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '*' || c == '-' || c == '.' || c == '_';
        if (bleibt) {
            aus.push_back(zeichen);
        } else if (c == ' ') {
            aus.push_back('+');
        } else {
            aus.push_back('%');
            // High half first: ':' is 0x3A and gives "%3A".
            aus.push_back(hex[c >> 4]);
            aus.push_back(hex[c & 0xF]);
        }
    }
}

int hexwert(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // Marks a character that is no hex digit; 0 is a valid digit value.
    return -1;
}

std::string dekodieren(std::string_view text) {
    std::string aus;
    // Decoding never makes the text longer, so this one reservation is enough.
    aus.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A literal plus arrives as "%2B". For an escape, both digits must lie inside the text;
        // otherwise only the "%" is copied and the characters after it get their own turn, so
        // "%zz%4" stays whole.
        if (c == '+') {
            aus.push_back(' ');
        } else if (c == '%' && i + 2 < text.size() && hexwert(text[i + 1]) >= 0 &&
                   hexwert(text[i + 2]) >= 0) {
            aus.push_back(static_cast<char>(hexwert(text[i + 1]) * 16 + hexwert(text[i + 2])));
            i += 2;
        } else {
            aus.push_back(c);
        }
    }
    return aus;
}

}  // namespace

std::string formular_kodieren(const Formularpaare& paare) {
    std::string aus;
    for (const auto& [name, wert] : paare) {
        // Empty only before the first pair, since even a pair of empty strings writes its "=".
        if (!aus.empty()) aus.push_back('&');
        kodieren(aus, name);
        aus.push_back('=');
        kodieren(aus, wert);
    }
    return aus;
}

Formularpaare formular_dekodieren(std::string_view query) {
    Formularpaare paare;
    while (!query.empty()) {
        // Without a further "&" this is `npos`: the part takes the whole rest and the emptied
        // query ends the loop.
        const auto ende = query.find('&');
        const auto teil = query.substr(0, ende);
        query = ende == std::string_view::npos ? std::string_view{} : query.substr(ende + 1);
        if (teil.empty()) continue;
        // Only the first "=" separates, so "a=b=c" gives the name "a" and the value "b=c".
        const auto gleich = teil.find('=');
        if (gleich == std::string_view::npos) {
            paare.emplace_back(dekodieren(teil), "");
        } else {
            paare.emplace_back(dekodieren(teil.substr(0, gleich)),
                               dekodieren(teil.substr(gleich + 1)));
        }
    }
    return paare;
}

}  // namespace kelvo::auth
