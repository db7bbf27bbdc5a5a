#pragma once

// The default window icon: the logo at 32 × 32 — a dark-indigo square with
// soft corners, a glowing iridescent ring in its middle and a bright
// four-pointed star on top of the ring.

#include <cstdint>
#include <span>

namespace kelvo::shell {

inline constexpr int kSymbolKante = 32;

// RGBA pixels, 4 bytes each, rows from top to bottom (4,096 bytes); drawn
// once, on first use.
[[nodiscard]] std::span<const std::uint8_t> fenstersymbol();

}  // namespace kelvo::shell
