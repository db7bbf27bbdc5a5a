/*
 * Rebuilds an embedded filter bank as floats from its stored bytes, and gives nothing when the
 * byte count does not fit the requested number of bands.
 */
#include "hoeren/melbank.hpp"

#include <cstdint>
#include <cstring>
#include <string_view>

namespace kelvo::hoeren {

// Embedded at build time from daten/mel80.f32 and daten/mel128.f32.
std::string_view melbank_bytes(std::size_t baender);

std::optional<std::vector<float>> melbank(std::size_t baender) {
    const auto b = melbank_bytes(baender);
    if (b.empty() || b.size() != baender * kFrequenzen * 4) return std::nullopt;
    std::vector<float> werte(baender * kFrequenzen);
    for (std::size_t i = 0; i < werte.size(); ++i) {
        // Putting the word together byte by byte needs no alignment and works in either host byte
        // order.
        const auto* p = reinterpret_cast<const unsigned char*>(b.data()) + 4 * i;
        const std::uint32_t u = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                                std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
        std::memcpy(&werte[i], &u, 4);
    }
    return werte;
}

}  // namespace kelvo::hoeren
