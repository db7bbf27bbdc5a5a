// URL- and file-name-safe Base64 (RFC 4648 section 5) without padding: item ids, IMAP
// keywords, tokens. Decoding is strict, so that every text has exactly one byte form.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kelvo::core {

// Alphabet A-Z a-z 0-9 - _, never an "=".
[[nodiscard]] std::string base64url_kodieren(std::string_view bytes);

// The standard alphabet (+ /) with "=" padding, as HTTP Basic authorization and MIME want it.
[[nodiscard]] std::string base64_kodieren(std::string_view bytes);

// The length of `base64_kodieren`'s text for `n` bytes.
[[nodiscard]] constexpr std::size_t base64_laenge(std::size_t n) { return (n + 2) / 3 * 4; }

// Writes `base64_kodieren(bytes)` at `ziel`, which holds `base64_laenge(bytes.size())`
// characters; returns the end of what was written. For writers that lay out lines themselves.
char* base64_schreiben(char* ziel, std::string_view bytes);

// The bytes of a text written by `base64url_kodieren`; none for "=", a character outside the
// alphabet, a length that only padding could explain (one character left over) or non-zero
// bits left over in the last character.
[[nodiscard]] std::optional<std::string> base64url_dekodieren(std::string_view text);

// The bytes of standard Base64 (+ /) as servers send file contents: the length a multiple of
// four, "=" padding exactly where the bytes end short, no white space; none otherwise, also for
// non-zero bits left over in the last character.
[[nodiscard]] std::optional<std::string> base64_streng_dekodieren(std::string_view text);

}  // namespace kelvo::core
