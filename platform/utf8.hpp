#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kelvo::platform {

// One code point decoded from the front of a UTF-8 text and the bytes it
// took; none for an invalid or overlong sequence, a surrogate or a value
// above U+10FFFF.
struct Zeichen {
    char32_t wert;
    std::size_t laenge;
};
[[nodiscard]] std::optional<Zeichen> utf8_zeichen(std::string_view text);

[[nodiscard]] bool utf8_gueltig(std::string_view text);

// Size of the text as UTF-16 in bytes (2 per code point below U+10000, 4
// above); none when the text is not valid UTF-8.
[[nodiscard]] std::optional<std::size_t> utf16_bytes(std::string_view text);

}  // namespace kelvo::platform
