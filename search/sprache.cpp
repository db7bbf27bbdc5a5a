#include "search/sprache.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "core/text.hpp"
#include "platform/text.hpp"
#include "search/merkvorrat.hpp"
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

// Both lists in one table with a bit per list: one look-up per word, over a
// hash of a few bytes and a power-of-two size, where two hash sets cost two
// full hashes and two divisions; every word of a mail's start is looked up.
class Wortlisten {
  public:
    static constexpr std::uint8_t de_bit = 1;
    static constexpr std::uint8_t en_bit = 2;

    Wortlisten() {
        for (auto w : deutsch) eintragen(w, de_bit);
        for (auto w : englisch) eintragen(w, en_bit);
    }

    [[nodiscard]] std::uint8_t treffer(std::string_view wort) const {
        for (std::size_t i = streuwert(wort) & maske;; i = (i + 1) & maske) {
            const Platz& p = plaetze_[i];
            if (p.bits == 0) return 0;
            if (p.wort == wort) return p.bits;
        }
    }

  private:
    // Under a third full, so a miss ends after a probe or two.
    static constexpr std::size_t groesse = 256;
    static constexpr std::size_t maske = groesse - 1;
    static_assert(3 * (deutsch.size() + englisch.size()) < groesse);

    struct Platz {
        std::string_view wort;
        std::uint8_t bits = 0;
    };

    static std::size_t streuwert(std::string_view wort) {
        std::uint32_t h = 2166136261u;
        for (unsigned char z : wort) h = (h ^ z) * 16777619u;
        return h ^ (h >> 15);
    }

    void eintragen(std::string_view wort, std::uint8_t bit) {
        for (std::size_t i = streuwert(wort) & maske;; i = (i + 1) & maske) {
            Platz& p = plaetze_[i];
            if (p.bits == 0) p.wort = wort;
            if (p.wort == wort) {
                p.bits |= bit;
                return;
            }
        }
    }

    std::array<Platz, groesse> plaetze_{};
};

// A lambda, so the walk over the text inlines the ASCII test.
constexpr auto ist_buchstabe = [](char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return c >= 0xAA && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
};

// Words beyond ASCII with their hits: lower-casing one through ICU costs far
// more than the look-up, and mail repeats its words.
using Bekannt =
    std::unordered_map<std::string, std::uint8_t, platform::TextStreuwert, std::equal_to<>>;

std::uint8_t treffer_ausser_ascii(const Wortlisten& listen, Bekannt& bekannt,
                                  std::string_view roh) {
    static constexpr std::size_t max_bekannt = 10'000;
    if (auto it = bekannt.find(roh); it != bekannt.end()) return it->second;
    if (bekannt.size() >= max_bekannt) bekannt.clear();
    const std::uint8_t bits = listen.treffer(core::klein(roh));
    bekannt.emplace(roh, bits);
    return bits;
}

}  // namespace

bool sprache_ist_englisch(std::string_view betreff, std::string_view text) {
    static const Wortlisten listen;
    // Never destroyed: a thread may still test a mail while the program ends.
    static auto* const vorrat = new Merkvorrat<Bekannt>();
    std::optional<Merkvorrat<Bekannt>::Leihe> bekannt;

    std::size_t woerter = 0;
    std::size_t de = 0;
    std::size_t en = 0;
    const auto zaehlen_als = [&](std::uint8_t bits) {
        if (bits & Wortlisten::de_bit) ++de;
        if (bits & Wortlisten::en_bit) ++en;
    };
    const auto zaehlen = [&](std::string_view roh, bool ascii) {
        ++woerter;
        // Listed words have at most 12 bytes, and lower-casing shrinks a
        // character by at most two bytes (U+212A KELVIN SIGN becomes "k");
        // ASCII keeps its length and needs no allocation.
        if (ascii && roh.size() <= 12) {
            std::array<char, 12> klein{};
            std::ranges::transform(roh, klein.begin(),
                                   [](char z) { return platform::klein_ascii(z); });
            zaehlen_als(listen.treffer(std::string_view(klein.data(), roh.size())));
        } else if (!ascii && roh.size() <= 36) {
            if (!bekannt) bekannt.emplace(*vorrat);
            zaehlen_als(treffer_ausser_ascii(listen, **bekannt, roh));
        }
        return woerter < max_woerter;
    };
    // The subject, then the text, as if joined by a space: no word spans both.
    laeufe_durchgehen(betreff, ist_buchstabe, zaehlen);
    if (woerter < max_woerter) laeufe_durchgehen(text, ist_buchstabe, zaehlen);
    return en > de;
}

}  // namespace kelvo::search
