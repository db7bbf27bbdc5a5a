#pragma once

// Standard Base64 (RFC 4648 alphabet, "=" padding). Bytes travel as
// std::string. The decoder is strict: white space, a stray "=" or a length
// that cannot come from the encoder give none.

#include <optional>
#include <string>
#include <string_view>

#include "core/base64url.hpp"

namespace kelvo::app {

// Base64 text without line breaks.
using core::base64_kodieren;
// Base64 text in lines of 76 characters, every line ended by CR LF; empty
// data gives no line at all.
[[nodiscard]] std::string mime_base64_zeilen(std::string_view bytes);
// Appends the lines of `mime_base64_zeilen` to `aus`.
void mime_base64_zeilen_anhaengen(std::string& aus, std::string_view bytes);
// The bytes, or none for text that is not valid Base64. Padding may be left
// off; when present the length must be a multiple of four.
[[nodiscard]] std::optional<std::string> base64_dekodieren(std::string_view text);

}  // namespace kelvo::app
