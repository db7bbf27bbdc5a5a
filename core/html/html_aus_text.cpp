#include "core/html/html_aus_text.hpp"

#include <cstdint>
#include <cstring>

namespace kelvo::core {

namespace {

constexpr std::string_view kAnfang = "<html><body>";
constexpr std::string_view kEnde = "</body></html>";

bool besonders(char c) { return c == '\r' || c == '\n' || c == '<'; }

// The form of one special byte: none for '\r'.
std::string_view form(char c) {
    switch (c) {
        case '\n':
            return "<br/>";
        case '<':
            return "&lt;";
        default:
            return {};
    }
}

// Whether one of the eight bytes of `w` is `c` (exact for "any").
constexpr bool enthaelt(std::uint64_t w, unsigned char c) {
    constexpr std::uint64_t einsen = 0x0101010101010101ULL;
    const std::uint64_t x = w ^ (einsen * c);
    return ((x - einsen) & ~x & (einsen * 0x80)) != 0;
}

// The run of ordinary bytes at the front of `text`: they stand as they are,
// so both directions copy or compare them in one piece. Every text mail of a
// sync passes here twice, so eight bytes are tested at a time.
std::size_t lauf(std::string_view text) {
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t w;
        std::memcpy(&w, text.data() + i, 8);
        if (enthaelt(w, '\r') || enthaelt(w, '\n') || enthaelt(w, '<')) break;
    }
    while (i < text.size() && !besonders(text[i])) ++i;
    return i;
}

}  // namespace

std::string html_aus_text(std::string_view text) {
    std::string aus;
    aus.reserve(kAnfang.size() + text.size() + text.size() / 16 + kEnde.size());
    aus += kAnfang;
    while (!text.empty()) {
        const std::size_t n = lauf(text);
        aus.append(text.data(), n);
        if (n == text.size()) break;
        aus += form(text[n]);
        text.remove_prefix(n + 1);
    }
    aus += kEnde;
    return aus;
}

bool ist_html_aus_text(std::string_view html, std::string_view text) {
    if (html.size() < kAnfang.size() + kEnde.size() || !html.starts_with(kAnfang) ||
        !html.ends_with(kEnde))
        return false;
    std::string_view rest =
        html.substr(kAnfang.size(), html.size() - kAnfang.size() - kEnde.size());
    while (!text.empty()) {
        const std::size_t n = lauf(text);
        if (rest.size() < n || std::memcmp(rest.data(), text.data(), n) != 0) return false;
        rest.remove_prefix(n);
        if (n == text.size()) break;
        const auto teil = form(text[n]);
        if (!rest.starts_with(teil)) return false;
        rest.remove_prefix(teil.size());
        text.remove_prefix(n + 1);
    }
    return rest.empty();
}

}  // namespace kelvo::core
