#include "search/sprache.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <unordered_set>

#include "core/text.hpp"
#include "platform/text.hpp"
#include "search/tokenisierung.hpp"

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

bool ist_buchstabe(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return c >= 0xAA && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

}  // namespace

bool sprache_ist_englisch(std::string_view betreff, std::string_view text) {
    static const auto de_menge = als_menge(deutsch);
    static const auto en_menge = als_menge(englisch);

    std::size_t woerter = 0;
    std::size_t de = 0;
    std::size_t en = 0;
    const auto zaehlen = [&](std::string_view roh, bool ascii) {
        ++woerter;
        // Listed words have at most 12 bytes, and lower-casing shrinks a
        // character by at most two bytes (U+212A KELVIN SIGN becomes "k");
        // ASCII keeps its length and needs no allocation.
        if (ascii && roh.size() <= 12) {
            std::array<char, 12> klein{};
            std::ranges::transform(roh, klein.begin(),
                                   [](char z) { return platform::klein_ascii(z); });
            const std::string_view wort(klein.data(), roh.size());
            if (de_menge.contains(wort)) ++de;
            if (en_menge.contains(wort)) ++en;
        } else if (!ascii && roh.size() <= 36) {
            const std::string wort = core::klein(roh);
            if (de_menge.contains(wort)) ++de;
            if (en_menge.contains(wort)) ++en;
        }
        return woerter < max_woerter;
    };
    // The subject, then the text, as if joined by a space: no word spans both.
    laeufe_durchgehen(betreff, ist_buchstabe, zaehlen);
    if (woerter < max_woerter) laeufe_durchgehen(text, ist_buchstabe, zaehlen);
    return en > de;
}

}  // namespace kelvo::search
