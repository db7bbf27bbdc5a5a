// A recording as the page sends it, or anything else in its place.

#include <cstddef>
#include <cstdint>
#include <span>

#include "hoeren/wav.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)kelvo::hoeren::wav_lesen(std::span<const std::uint8_t>(data, size));
    return 0;
}
