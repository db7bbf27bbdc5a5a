#pragma once

// Text rules that every layer shares and no locale may change: A to Z
// lower-cased, comparisons that ignore their case, Unicode white space, and
// replacing every occurrence of a byte string, a hash for text-keyed maps.
// Bytes of UTF-8 sequences are never touched, so a text stays UTF-8.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace kelvo::platform {

// The hash of unordered containers keyed by std::string, so that a look-up
// by std::string_view (with std::equal_to<>) makes no string.
struct TextStreuwert {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept {
        return std::hash<std::string_view>{}(s);
    }
};

// A to Z lower-cased; every other byte unchanged.
[[nodiscard]] constexpr char klein_ascii(char c) noexcept {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
[[nodiscard]] std::string klein_ascii(std::string_view text);

// Every occurrence of `alt` (from the left, not overlapping, none inside an inserted `neu`)
// replaced by `neu`, in one pass over the text; an empty `alt` changes nothing.
void alle_ersetzen(std::string& text, std::string_view alt, std::string_view neu);

// Equal byte for byte except that A to Z match their lower-case forms; every
// other byte, those of non-ASCII letters included, must match exactly.
[[nodiscard]] constexpr bool gleich_ohne_ascii_gross(std::string_view a,
                                                     std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (klein_ascii(a[i]) != klein_ascii(b[i])) return false;
    return true;
}

// Whether the text begins with `anfang` under the same rule.
[[nodiscard]] constexpr bool beginnt_ohne_ascii_gross(std::string_view text,
                                                      std::string_view anfang) noexcept {
    return text.size() >= anfang.size() &&
           gleich_ohne_ascii_gross(text.substr(0, anfang.size()), anfang);
}

// The characters with the Unicode property White_Space.
[[nodiscard]] constexpr bool ist_leerraum(char32_t c) noexcept {
    switch (c) {
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x20:
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

}  // namespace kelvo::platform
