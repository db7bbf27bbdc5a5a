#pragma once

// Text rules of the store's operations beyond core/utf8.hpp (ICU underneath).

#include <string>
#include <string_view>

#include "core/utf8.hpp"

namespace kelvo::store {

using core::utf8::trimmen;

// Full Unicode lower-casing (not only A to Z).
[[nodiscard]] std::string klein(std::string_view text);
// A to Z lower-cased, every other character unchanged.
[[nodiscard]] std::string klein_ascii(std::string_view text);
// Whether the text holds a White_Space character anywhere.
[[nodiscard]] bool hat_leerraum(std::string_view text);
// Letters and digits of a search word: Unicode Alphabetic or general category Number.
[[nodiscard]] bool ist_wortzeichen(char32_t c);

}  // namespace kelvo::store
