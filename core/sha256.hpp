// SHA-256 of a byte string, as its 32 digest bytes or as text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvo::core {

using Sha256 = std::array<std::uint8_t, 32>;

// The digest in the order SHA-256 defines.
[[nodiscard]] Sha256 sha256(std::string_view bytes);

// 64 lower-case hexadecimal digits.
[[nodiscard]] std::string sha256_hex(std::string_view bytes);

}  // namespace kelvo::core
