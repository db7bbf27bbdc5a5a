#include "app/komposition/base64.hpp"

#include <array>
#include <cstdint>

namespace kelvo::app {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> werte_tabelle() {
    std::array<std::int8_t, 256> t{};
    for (auto& w : t) w = -1;
    for (int i = 0; i < 64; ++i)
        t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    return t;
}
constexpr auto kWerte = werte_tabelle();

}  // namespace

void mime_base64_zeilen_anhaengen(std::string& aus, std::string_view bytes) {
    // 57 bytes make one full line of 76 characters.
    constexpr std::size_t kZeilenBytes = 57;
    const std::size_t zeichen = core::base64_laenge(bytes.size());
    const std::size_t zeilen = (zeichen + 75) / 76;
    const std::size_t alt = aus.size();
    // Written in place: no zero-filling of what is overwritten at once.
    aus.resize_and_overwrite(alt + zeichen + 2 * zeilen, [&](char* anfang, std::size_t) {
        char* z = anfang + alt;
        for (std::string_view rest = bytes; !rest.empty();) {
            const std::size_t teil = rest.size() < kZeilenBytes ? rest.size() : kZeilenBytes;
            z = core::base64_schreiben(z, rest.substr(0, teil));
            *z++ = '\r';
            *z++ = '\n';
            rest.remove_prefix(teil);
        }
        // What was written, not the handed size: growing, this library hands
        // over the new capacity, and the rest would stay in the text.
        return static_cast<std::size_t>(z - anfang);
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
        if ((a | b | c | d) < 0)
            return std::nullopt;  // "=" inside, white space, foreign characters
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
