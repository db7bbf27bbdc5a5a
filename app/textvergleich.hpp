#pragma once

#include <string_view>

namespace kelvo::app {

// Equal byte for byte except that A to Z match their lower-case forms; every
// other byte, those of non-ASCII letters included, must match exactly.
[[nodiscard]] constexpr bool gleich_ohne_ascii_gross(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto klein = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (klein(a[i]) != klein(b[i])) return false;
    }
    return true;
}

}  // namespace kelvo::app
