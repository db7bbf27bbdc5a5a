#pragma once

// Unicode text rules of every layer above platform/ (ICU underneath): full
// lower case and the characters that make up a word. ASCII case and white
// space are platform/text.hpp's.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kelvo::core {

// What lower-casing does with bytes that are not well-formed UTF-8.
enum class Ungueltige {
    ersetzen,  // each ill-formed part becomes U+FFFD
    behalten,  // ill-formed bytes are copied unchanged
};

// Full Unicode lower case of the root locale: "Ä" becomes "ä", "ẞ" becomes
// "ß", "ß" stays, "İ" becomes "i̇" (the text may grow).
[[nodiscard]] std::string klein(std::string_view text,
                                Ungueltige ungueltige = Ungueltige::ersetzen);

// Full Unicode upper case of the root locale: "ß" becomes "SS", "ǆ" becomes
// "Ǆ"; ill-formed parts become U+FFFD.
[[nodiscard]] std::string gross(std::string_view text);

// Letters and digits of a word: Unicode Alphabetic or general category Number.
// ASCII is decided inline: texts are walked a character at a time, and most
// of their characters are ASCII.
[[nodiscard]] bool ist_wortzeichen_ausser_ascii(char32_t c);
[[nodiscard]] inline bool ist_wortzeichen(char32_t c) {
    if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return ist_wortzeichen_ausser_ascii(c);
}

// Every byte as two lower-case hexadecimal digits (16 bytes give 32).
[[nodiscard]] std::string bytes_hex(std::span<const std::uint8_t> bytes);

}  // namespace kelvo::core
