#include "search/sprache.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <unordered_set>

#include "core/text.hpp"

namespace kelvo::search {

namespace {

constexpr std::size_t max_woerter = 400;

// "sehr" is listed once; a second entry would change nothing.
constexpr auto deutsch = std::to_array<std::string_view>({
    "aus",   "auch", "auf",  "bei",    "bitte", "danke", "das",          "dass",    "dem",
    "den",   "der",  "die",  "ein",    "eine",  "für",   "freundlichen", "geehrte", "grüße",
    "haben", "hat",  "ich",  "im",     "ist",   "kann",  "können",       "mit",     "nach",
    "nicht", "noch", "nur",  "schon",  "sehr",  "sich",  "sie",          "sind",    "und",
    "von",   "war",  "wenn", "werden", "wir",   "wird",  "zu",           "als",     "über",
});

constexpr auto englisch = std::to_array<std::string_view>({
    "a",     "an",   "and",    "are",     "as",     "at",   "be",   "best", "by",   "can",
    "could", "dear", "for",    "from",    "has",    "have", "in",   "is",   "it",   "not",
    "of",    "on",   "please", "regards", "thanks", "that", "the",  "they", "this", "to",
    "was",   "we",   "will",   "with",    "would",  "you",  "your",
});

template <std::size_t N>
std::unordered_set<std::string_view> als_menge(const std::array<std::string_view, N>& liste) {
    return {liste.begin(), liste.end()};
}

bool ist_buchstabe(UChar32 c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return c >= 0xAA && u_hasBinaryProperty(c, UCHAR_ALPHABETIC);
}

}  // namespace

bool sprache_ist_englisch(std::string_view betreff, std::string_view text) {
    static const auto de_menge = als_menge(deutsch);
    static const auto en_menge = als_menge(englisch);

    std::size_t woerter = 0;
    std::size_t de = 0;
    std::size_t en = 0;
    // The subject, then the text, as if joined by a space: no word spans both.
    const auto zaehlen = [&](std::string_view teil) {
        const auto* daten = reinterpret_cast<const std::uint8_t*>(teil.data());
        const auto laenge = static_cast<int32_t>(teil.size());
        bool ascii = true;
        const auto buchstabe_bei = [&](int32_t& i) {
            UChar32 c = daten[i];
            if (c < 0x80) {
                ++i;
            } else {
                U8_NEXT(daten, i, laenge, c);
                ascii = false;
            }
            return c >= 0 && ist_buchstabe(c);
        };
        int32_t i = 0;
        while (i < laenge && woerter < max_woerter) {
            const int32_t anfang = i;
            ascii = true;
            if (!buchstabe_bei(i)) continue;
            int32_t ende = i;
            while (ende < laenge) {
                int32_t j = ende;
                if (!buchstabe_bei(j)) break;
                ende = j;
            }
            i = ende;
            ++woerter;
            const auto bytes = static_cast<std::size_t>(ende - anfang);
            const auto wort_roh = teil.substr(static_cast<std::size_t>(anfang), bytes);
            // Listed words have at most 12 bytes, and lower-casing shrinks a
            // character by at most two bytes (U+212A KELVIN SIGN becomes "k");
            // ASCII keeps its length and needs no allocation.
            if (ascii) {
                if (bytes > 12) continue;
                std::array<char, 12> klein{};
                for (std::size_t k = 0; k < bytes; ++k) {
                    const char z = wort_roh[k];
                    klein[k] = (z >= 'A' && z <= 'Z') ? static_cast<char>(z - 'A' + 'a') : z;
                }
                const std::string_view wort(klein.data(), bytes);
                if (de_menge.contains(wort)) ++de;
                if (en_menge.contains(wort)) ++en;
                continue;
            }
            if (bytes > 36) continue;
            const std::string wort = core::klein(wort_roh);
            if (de_menge.contains(wort)) ++de;
            if (en_menge.contains(wort)) ++en;
        }
    };
    zaehlen(betreff);
    zaehlen(text);
    return en > de;
}

}  // namespace kelvo::search
