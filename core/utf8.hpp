// Small UTF-8 helpers over platform/utf8.hpp's decoder and validity test. Texts are UTF-8
// throughout; positions are byte offsets, lengths in characters count Unicode scalar values, and
// white space is Unicode White_Space (platform/text.hpp).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvo::core::utf8 {

inline constexpr char32_t ersatzzeichen = U'\uFFFD';

// Decodes the character at `pos` (platform/utf8.hpp's decoder) and moves `pos` past it. A byte
// that does not begin a well-formed sequence yields U+FFFD and moves on by one byte.
[[nodiscard]] char32_t naechstes(std::string_view text, std::size_t& pos);

// Appends the UTF-8 form of `c` (a surrogate or a value above U+10FFFF becomes U+FFFD).
void anhaengen(std::string& out, char32_t c);

// The text with every ill-formed sequence replaced by U+FFFD.
[[nodiscard]] std::string reparieren(std::string_view text);

// Number of characters (Unicode scalar values; an ill-formed byte counts as one).
[[nodiscard]] std::size_t zeichen_zahl(std::string_view text);

// The first `n` characters of the text (all of it when it has fewer).
[[nodiscard]] std::string_view zeichen_anfang(std::string_view text, std::size_t n);

// The largest character boundary at or before `byte_pos` (clamped to the text's size).
[[nodiscard]] std::size_t grenze_davor(std::string_view text, std::size_t byte_pos);

// Start of the character that ends at `ende` (0 < ende <= size); an ill-formed byte there is a
// character of its own.
[[nodiscard]] std::size_t zeichen_davor(std::string_view text, std::size_t ende);

// Without Unicode white space at both ends, at the start, at the end.
[[nodiscard]] std::string_view trimmen(std::string_view text);
[[nodiscard]] std::string_view trimmen_anfang(std::string_view text);
[[nodiscard]] std::string_view trimmen_ende(std::string_view text);

// True when the text is empty or white space only.
[[nodiscard]] bool ist_leer(std::string_view text);

// Every control character (C0, DEL, C1) replaced by a blank; other bytes, ill-formed ones
// included, stay as they are.
[[nodiscard]] std::string steuerzeichen_als_leerzeichen(std::string_view text);

}  // namespace kelvo::core::utf8
