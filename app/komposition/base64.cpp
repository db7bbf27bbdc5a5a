#include "app/komposition/base64.hpp"

#include <array>
#include <cstdint>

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

// Writes the four characters of three bytes.
inline char* gruppe(char* z, const unsigned char* q) {
    const std::uint32_t v = (std::uint32_t{q[0]} << 16) | (std::uint32_t{q[1]} << 8) | q[2];
    z[0] = kAlphabet[(v >> 18) & 63];
    z[1] = kAlphabet[(v >> 12) & 63];
    z[2] = kAlphabet[(v >> 6) & 63];
    z[3] = kAlphabet[v & 63];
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
    aus.resize(alt + zeichen + 2 * zeilen);
    char* z = aus.data() + alt;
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

    std::string aus;
    aus.reserve(kern.size() / 4 * 3 + 2);
    std::uint32_t puffer = 0;
    int bits = 0;
    for (const char c : kern) {
        const std::int8_t w = kWerte[static_cast<unsigned char>(c)];
        if (w < 0) return std::nullopt;  // "=" inside, white space, foreign characters
        puffer = (puffer << 6) | static_cast<std::uint32_t>(w);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            aus.push_back(static_cast<char>((puffer >> bits) & 0xFF));
        }
    }
    // Leftover bits of the last group are ignored.
    return aus;
}

}  // namespace kelvo::app
