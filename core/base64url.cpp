/*
 * Converts bytes to Base64 text and back, in the URL form without padding and in the standard form
 * with '='. Both decoders run through one strict loop and differ in the reverse table they pass;
 * the standard one strips its padding first. The encoders are separate: one appends character by
 * character, the other writes pairs from a table into a buffer. All tables are compile-time
 * constants, so calls share no mutable state.
 */
#include "core/base64url.hpp"

#include <array>
#include <cstdint>
#include <cstring>

namespace kelvo::core {
namespace {

// The two alphabets differ only at positions 62 and 63, so a text using those characters in one
// form is rejected by the decoder of the other.
constexpr std::string_view alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr std::string_view standard_alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Inverts an alphabet: 'b' gives 27, and a byte outside it gives -1. The cast to unsigned char
// keeps bytes above 127 from becoming negative indices.
constexpr std::array<std::int8_t, 256> rueckwaerts_zu(std::string_view zeichen) {
    std::array<std::int8_t, 256> t{};
    t.fill(-1);
    for (std::size_t i = 0; i < zeichen.size(); ++i)
        t[static_cast<unsigned char>(zeichen[i])] = static_cast<std::int8_t>(i);
    return t;
}
constexpr auto rueckwaerts = rueckwaerts_zu(alphabet);
constexpr auto rueckwaerts_standard = rueckwaerts_zu(standard_alphabet);

// Decodes characters of one alphabet without padding; none for a foreign character, one
// character left over or non-zero bits left in the last character.
std::optional<std::string> ohne_fuellung_dekodieren(std::string_view text,
                                                    const std::array<std::int8_t, 256>& tabelle) {
    if (text.size() % 4 == 1) return std::nullopt;
    std::string aus;
    aus.reserve(text.size() * 3 / 4);
    std::uint32_t puffer = 0;
    int bits = 0;
    for (const char c : text) {
        const auto wert = tabelle[static_cast<unsigned char>(c)];
        if (wert < 0) return std::nullopt;
        // For "QUI" the values are 16, 20 and 8. After two of them 12 bits are held and 0x41 comes
        // out; after the third, 0x42, with two bits left. Older bits may run off the top, since at
        // most 12 are still needed.
        puffer = (puffer << 6) | static_cast<std::uint32_t>(wert);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            aus += static_cast<char>((puffer >> bits) & 0xff);
        }
    }
    // What is left must be zero: another encoder's bits there would give a second text for the
    // same bytes.
    if ((puffer & ((1u << bits) - 1)) != 0) return std::nullopt;
    return aus;
}

std::string url_kodieren(std::string_view bytes) {
    std::string aus;
    // Exact length without padding, rounded up: 1, 2 and 3 bytes give 2, 3 and 4 characters.
    aus.reserve((bytes.size() * 4 + 2) / 3);
    std::size_t i = 0;
    const auto b = [&](std::size_t k) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k]));
    };
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t n = (b(i) << 16) | (b(i + 1) << 8) | b(i + 2);
        aus += alphabet[(n >> 18) & 63];
        aus += alphabet[(n >> 12) & 63];
        aus += alphabet[(n >> 6) & 63];
        aus += alphabet[n & 63];
    }
    // One byte left gives two characters, two give three. The unused low bits stay zero, as the
    // decoder demands.
    const std::size_t rest = bytes.size() - i;
    if (rest == 1) {
        const std::uint32_t n = b(i) << 16;
        aus += alphabet[(n >> 18) & 63];
        aus += alphabet[(n >> 12) & 63];
    } else if (rest == 2) {
        const std::uint32_t n = (b(i) << 16) | (b(i + 1) << 8);
        aus += alphabet[(n >> 18) & 63];
        aus += alphabet[(n >> 12) & 63];
        aus += alphabet[(n >> 6) & 63];
    }
    return aus;
}

// Two output characters per 12 bits: one table look-up instead of two.
struct Paartabelle {
    std::array<std::array<char, 2>, 4096> paare{};
    constexpr Paartabelle() {
        for (std::size_t i = 0; i < 4096; ++i)
            paare[i] = {standard_alphabet[i >> 6], standard_alphabet[i & 63]};
    }
};
constexpr Paartabelle kPaare;

}  // namespace

// Writes padded Base64 to z and returns the position after the last character, without a
// terminator. The caller must provide four characters for every started group of three bytes.
// Empty input returns z unchanged.
char* base64_schreiben(char* z, std::string_view bytes) {
    const auto* q = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size();
    for (; n >= 3; n -= 3, q += 3, z += 4) {
        const std::uint32_t v = (std::uint32_t{q[0]} << 16) | (std::uint32_t{q[1]} << 8) | q[2];
        std::memcpy(z, kPaare.paare[v >> 12].data(), 2);
        std::memcpy(z + 2, kPaare.paare[v & 0xFFF].data(), 2);
    }
    // Has to come before q[0] is read, which would lie past the end.
    if (n == 0) return z;
    const std::uint32_t v = (std::uint32_t{q[0]} << 16) | (n == 2 ? std::uint32_t{q[1]} << 8 : 0);
    z[0] = standard_alphabet[(v >> 18) & 63];
    z[1] = standard_alphabet[(v >> 12) & 63];
    z[2] = n == 2 ? standard_alphabet[(v >> 6) & 63] : '=';
    z[3] = '=';
    return z + 4;
}

std::string base64url_kodieren(std::string_view bytes) { return url_kodieren(bytes); }

std::string base64_kodieren(std::string_view bytes) {
    std::string aus;
    // The returned count becomes the string's length and must not exceed the size requested.
    aus.resize_and_overwrite(base64_laenge(bytes.size()), [&](char* anfang, std::size_t) {
        return static_cast<std::size_t>(base64_schreiben(anfang, bytes) - anfang);
    });
    return aus;
}

std::optional<std::string> base64url_dekodieren(std::string_view text) {
    return ohne_fuellung_dekodieren(text, rueckwaerts);
}

std::optional<std::string> base64_streng_dekodieren(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t fuellung = 0;
    // The size check stops the index from wrapping on empty text, which decodes to an empty
    // string. At most two '=' are stripped; a third stays and fails as a foreign character.
    while (fuellung < 2 && fuellung < text.size() && text[text.size() - 1 - fuellung] == '=')
        ++fuellung;
    return ohne_fuellung_dekodieren(text.substr(0, text.size() - fuellung), rueckwaerts_standard);
}

}  // namespace kelvo::core
