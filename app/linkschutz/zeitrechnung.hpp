#pragma once

// Sums and products of Unix milliseconds that stop at the limits of signed 64-bit instead of
// wrapping: a server's header can carry any number.

#include <cstdint>
#include <limits>

namespace kelvo::app {

inline constexpr std::int64_t kZeitMax = std::numeric_limits<std::int64_t>::max();
inline constexpr std::int64_t kZeitMin = std::numeric_limits<std::int64_t>::min();

[[nodiscard]] inline std::int64_t zeit_plus(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    if (__builtin_add_overflow(a, b, &r)) return b > 0 ? kZeitMax : kZeitMin;
    return r;
}

[[nodiscard]] inline std::int64_t zeit_minus(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    if (__builtin_sub_overflow(a, b, &r)) return b < 0 ? kZeitMax : kZeitMin;
    return r;
}

[[nodiscard]] inline std::int64_t zeit_mal(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    if (__builtin_mul_overflow(a, b, &r)) return (a < 0) != (b < 0) ? kZeitMin : kZeitMax;
    return r;
}

}  // namespace kelvo::app
