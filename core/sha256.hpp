// SHA-256 of a byte string as text.
#pragma once

#include <string>
#include <string_view>

namespace kelvo::core {

// 64 lower-case hexadecimal digits.
[[nodiscard]] std::string sha256_hex(std::string_view bytes);

}  // namespace kelvo::core
