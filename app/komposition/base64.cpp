#include "app/komposition/base64.hpp"

#include <array>
#include <cstdint>
#include <cstring>

namespace kelvo::app {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> werte_tabelle() {
    std::array<std::int8_t, 256> t{};
    for (auto& w : t) w = -1;
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    return t;
}
constexpr auto kWerte = werte_tabelle();

// Two output characters per 12 bits: one table look-up instead of two.
struct Paartabelle {
    std::array<std::array<char, 2>, 4096> paare{};
    constexpr Paartabelle() {
        for (int i = 0; i < 4096; ++i) paare[i] = {kAlphabet[i >> 6], kAlphabet[i & 63]};
    }
};
constexpr Paartabelle kPaare;

// Writes the four characters of three bytes.
inline char* gruppe(char* z, const unsigned char* q) {
    const std::uint32_t v = (std::uint32_t{q[0]} << 16) | (std::uint32_t{q[1]} << 8) | q[2];
    std::memcpy(z, kPaare.paare[v >> 12].data(), 2);
    std::memcpy(z + 2, kPaare.paare[v & 0xFFF].data(), 2);
    return z + 4;
}

// Encodes `n` bytes, the last group padded; returns the end of the output.
char* kodieren(char* z, const unsigned char* q, std::size_t n) {
    while (n >= 3) {
        z = gruppe(z, q);
        q += 3;
        n -= 3;
    }
    if (n == 0) return z;
    const std::uint32_t v = (std::uint32_t{q[0]} << 16) | (n == 2 ? std::uint32_t{q[1]} << 8 : 0);
    z[0] = kAlphabet[(v >> 18) & 63];
    z[1] = kAlphabet[(v >> 12) & 63];
    z[2] = n == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    z[3] = '=';
    return z + 4;
}

std::size_t kodiert_laenge(std::size_t n) { return (n + 2) / 3 * 4; }

}  // namespace

std::string base64_kodieren(std::string_view bytes) {
    std::string aus(kodiert_laenge(bytes.size()), '\0');
    kodieren(aus.data(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return aus;
}

void mime_base64_zeilen_anhaengen(std::string& aus, std::string_view bytes) {
    // 57 bytes make one full line of 76 characters.
    constexpr std::size_t kZeilenBytes = 57;
    const std::size_t zeichen = kodiert_laenge(bytes.size());
    const std::size_t zeilen = (zeichen + 75) / 76;
    const std::size_t alt = aus.size();
    // Written in place: no zero-filling of what is overwritten at once.
    aus.resize_and_overwrite(alt + zeichen + 2 * zeilen, [&](char* anfang, std::size_t n) {
        char* z = anfang + alt;
        const auto* q = reinterpret_cast<const unsigned char*>(bytes.data());
        std::size_t rest = bytes.size();
        while (rest > 0) {
            const std::size_t teil = rest < kZeilenBytes ? rest : kZeilenBytes;
            z = kodieren(z, q, teil);
            *z++ = '\r';
            *z++ = '\n';
            q += teil;
            rest -= teil;
        }
        return n;
    });
}

std::string mime_base64_zeilen(std::string_view bytes) {
    std::string aus;
    mime_base64_zeilen_anhaengen(aus, bytes);
    return aus;
}

std::optional<std::string> base64_dekodieren(std::string_view text) {
    std::size_t polster = 0;
    while (polster < text.size() && text[text.size() - 1 - polster] == '=') ++polster;
    if (polster > 2) return std::nullopt;
    const std::string_view kern = text.substr(0, text.size() - polster);
    if (kern.size() % 4 == 1) return std::nullopt;
    if (polster > 0 && text.size() % 4 != 0) return std::nullopt;

    std::string aus(kern.size() / 4 * 3 + (kern.size() % 4 == 0 ? 0 : kern.size() % 4 - 1), '\0');
    char* z = aus.data();
    const auto* q = reinterpret_cast<const unsigned char*>(kern.data());
    std::size_t rest = kern.size();
    // Whole groups of four characters first.
    while (rest >= 4) {
        const std::int32_t a = kWerte[q[0]], b = kWerte[q[1]], c = kWerte[q[2]], d = kWerte[q[3]];
        if ((a | b | c | d) < 0) return std::nullopt;  // "=" inside, white space, foreign characters
        const auto v = static_cast<std::uint32_t>((a << 18) | (b << 12) | (c << 6) | d);
        z[0] = static_cast<char>(v >> 16);
        z[1] = static_cast<char>(v >> 8);
        z[2] = static_cast<char>(v);
        z += 3;
        q += 4;
        rest -= 4;
    }
    std::uint32_t puffer = 0;
    int bits = 0;
    for (; rest > 0; --rest, ++q) {
        const std::int8_t w = kWerte[*q];
        if (w < 0) return std::nullopt;
        puffer = (puffer << 6) | static_cast<std::uint32_t>(w);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            *z++ = static_cast<char>((puffer >> bits) & 0xFF);
        }
    }
    // Leftover bits of the last group are ignored.
    return aus;
}

}  // namespace kelvo::app
