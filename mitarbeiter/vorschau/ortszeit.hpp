#pragma once

// Times in previews: "%d.%m.%Y %H:%M" in the computer's local zone.

#include <cstdint>
#include <optional>
#include <string>

namespace kelvo::mitarbeiter {

// None for an instant outside the years 1 to 9999; UTC when the computer's
// zone cannot be found.
[[nodiscard]] std::optional<std::string> ortszeit_text(std::int64_t ms);

}  // namespace kelvo::mitarbeiter
