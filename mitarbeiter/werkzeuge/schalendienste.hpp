#pragma once

// What only the shell has, filled by the shell at start: the performance
// log.

#include <cstdint>
#include <functional>
#include <string_view>

namespace kelvo::mitarbeiter {

struct Schalendienste {
    // One line of the performance log (kind, milliseconds, detail).
    std::function<void(std::string_view, std::uint64_t, std::string_view)> leistung;
};

}  // namespace kelvo::mitarbeiter
