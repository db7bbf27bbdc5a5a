/*
 * Decodes one code point at a time from the front of a text and builds a validity check and a
 * UTF-16 size count on that decoder. Both callers step over ASCII themselves and leave the other
 * bytes to the decoder, so the rules for malformed input stand in one place. Nothing is kept
 * between calls.
 */
#include "platform/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace kelvo::platform {

std::optional<Zeichen> utf8_zeichen(std::string_view text) {
    if (text.empty()) return std::nullopt;
    const auto b0 = static_cast<unsigned char>(text[0]);
    if (b0 < 0x80) return Zeichen{b0, 1};
    std::size_t laenge = 0;
    char32_t wert = 0;
    // The smallest value that needs this length. C0 AF would decode to 0x2F, which is below 0x80
    // and so is refused as overlong.
    char32_t kleinster = 0;
    if ((b0 & 0xE0) == 0xC0) {
        laenge = 2, wert = b0 & 0x1F, kleinster = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        laenge = 3, wert = b0 & 0x0F, kleinster = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        laenge = 4, wert = b0 & 0x07, kleinster = 0x10000;
    } else {
        return std::nullopt;
    }
    if (text.size() < laenge) return std::nullopt;
    for (std::size_t i = 1; i < laenge; ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if ((b & 0xC0) != 0x80) return std::nullopt;
        wert = (wert << 6) | (b & 0x3F);
    }
    if (wert < kleinster || wert > 0x10FFFF || (wert >= 0xD800 && wert <= 0xDFFF))
        return std::nullopt;
    return Zeichen{wert, laenge};
}

bool utf8_gueltig(std::string_view text) {
    // ASCII runs eight bytes at a time: every body a sync reads passes here.
    std::size_t i = 0;
    while (i < text.size()) {
        while (text.size() - i >= 8) {
            std::uint64_t acht = 0;
            std::memcpy(&acht, text.data() + i, 8);
            // The mask tests the top bit of all eight bytes at once, so byte order does not
            // matter. On a hit, the code below advances one character before words are tried
            // again.
            if ((acht & 0x8080808080808080ull) != 0) break;
            i += 8;
        }
        // The word loop may have consumed the whole text, and text[i] would then read past its
        // end.
        if (i == text.size()) break;
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const auto z = utf8_zeichen(text.substr(i));
        if (!z) return false;
        i += z->laenge;
    }
    return true;
}

std::optional<std::size_t> utf16_bytes(std::string_view text) {
    std::size_t bytes = 0;
    while (!text.empty()) {
        if (static_cast<unsigned char>(text.front()) < 0x80) {
            bytes += 2;
            text.remove_prefix(1);
            continue;
        }
        const auto z = utf8_zeichen(text);
        if (!z) return std::nullopt;
        bytes += z->wert >= 0x10000 ? 4 : 2;
        text.remove_prefix(z->laenge);
    }
    return bytes;
}

}  // namespace kelvo::platform
