#pragma once

// The recording as the page sends it: a RIFF/WAVE file of 16 kHz, one
// channel, 16-bit samples. Nothing is resampled, mixed or converted.

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "hoeren/diktatfehler.hpp"

namespace kelvo::hoeren {

inline constexpr std::uint32_t kAbtastrate = 16'000;

// The samples in −1 … 1, or AufnahmeUnbrauchbar (which format it is instead)
// or AufnahmeLeer.
[[nodiscard]] std::expected<std::vector<float>, DiktatFehler> wav_lesen(
    std::span<const std::uint8_t> bytes);

}  // namespace kelvo::hoeren
