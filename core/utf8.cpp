#include "core/utf8.hpp"

#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/text.hpp"
#include "platform/utf8.hpp"

namespace kelvo::core::utf8 {

char32_t naechstes(std::string_view text, std::size_t& pos) {
    const auto b0 = static_cast<unsigned char>(text[pos]);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    const auto z = platform::utf8_zeichen(text.substr(pos));
    if (!z) {
        ++pos;
        return ersatzzeichen;
    }
    pos += z->laenge;
    return z->wert;
}

void anhaengen(std::string& out, char32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = ersatzzeichen;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string reparieren(std::string_view text) {
    if (platform::utf8_gueltig(text)) return std::string(text);
    std::string out;
    out.reserve(text.size() + 8);
    std::size_t pos = 0;
    while (pos < text.size()) anhaengen(out, naechstes(text, pos));
    return out;
}

std::size_t zeichen_zahl(std::string_view text) {
    std::size_t n = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        (void)naechstes(text, pos);
        ++n;
    }
    return n;
}

std::string_view zeichen_anfang(std::string_view text, std::size_t n) {
    std::size_t pos = 0;
    while (n > 0 && pos < text.size()) {
        // An ASCII run eight bytes at a time: each byte is a character.
        if (n >= 8 && text.size() - pos >= 8) {
            std::uint64_t acht = 0;
            std::memcpy(&acht, text.data() + pos, 8);
            const std::uint64_t hoch = acht & 0x8080808080808080ull;
            if (hoch == 0) {
                pos += 8;
                n -= 8;
                continue;
            }
            if constexpr (std::endian::native == std::endian::little) {
                const auto ascii = static_cast<std::size_t>(std::countr_zero(hoch) / 8);
                pos += ascii;
                n -= ascii;
            }
        }
        (void)naechstes(text, pos);
        --n;
    }
    return text.substr(0, pos);
}

std::size_t grenze_davor(std::string_view text, std::size_t byte_pos) {
    if (byte_pos >= text.size()) return text.size();
    // Continuation bytes of a well-formed sequence are never a boundary; step back at most 3.
    std::size_t p = byte_pos;
    for (int i = 0; i < 3 && p > 0 && (static_cast<unsigned char>(text[p]) & 0xC0) == 0x80; ++i)
        --p;
    std::size_t q = p;
    (void)naechstes(text, q);
    return q > byte_pos ? p : byte_pos;
}

std::string_view trimmen_anfang(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t next = pos;
        if (!platform::ist_leerraum(naechstes(text, next))) break;
        pos = next;
    }
    return text.substr(pos);
}

std::size_t zeichen_davor(std::string_view text, std::size_t ende) {
    std::size_t start = ende - 1;
    while (start > 0 && ende - start < 4 &&
           (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
        --start;
    std::size_t next = start;
    (void)naechstes(text, next);
    return next == ende ? start : ende - 1;
}

std::string_view trimmen_ende(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0) {
        // An ill-formed byte decodes to U+FFFD, which is not white space.
        const std::size_t start = zeichen_davor(text, end);
        std::size_t pos = start;
        if (!platform::ist_leerraum(naechstes(text, pos))) break;
        end = start;
    }
    return text.substr(0, end);
}

std::string_view trimmen(std::string_view text) { return trimmen_ende(trimmen_anfang(text)); }

bool ist_leer(std::string_view text) { return trimmen_anfang(text).empty(); }

std::string steuerzeichen_als_leerzeichen(std::string_view text) {
    std::string aus;
    aus.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t vorher = pos;
        const char32_t c = naechstes(text, pos);
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
            aus += ' ';
        else
            aus.append(text.substr(vorher, pos - vorher));
    }
    return aus;
}

}  // namespace kelvo::core::utf8
