#include "shell/fenstersymbol.hpp"

#include <gtest/gtest.h>

namespace kelvo::shell {
namespace {

std::array<int, 4> pixel(int x, int y) {
    const auto p = fenstersymbol().subspan(static_cast<std::size_t>((y * kSymbolKante + x) * 4), 4);
    return {p[0], p[1], p[2], p[3]};
}

// The icon the window host hands to GTK: 32 × 32 RGBA, the corners soft
// (transparent), the square indigo, the star white above the ring.
TEST(Fenstersymbol, LogoInZweiunddreissigPunkten) {
    EXPECT_EQ(fenstersymbol().size(), 4096u);
    EXPECT_EQ(pixel(0, 0)[3], 0);
    EXPECT_EQ(pixel(31, 31)[3], 0);
    EXPECT_EQ(pixel(16, 31)[3], 255);
    const auto rand = pixel(3, 16);
    EXPECT_LT(rand[0], 80);
    EXPECT_GT(rand[2], rand[0]);
    EXPECT_EQ(pixel(16, 8), (std::array<int, 4>{255, 255, 255, 255}));
    EXPECT_EQ(fenstersymbol().data(), fenstersymbol().data());
}

}  // namespace
}  // namespace kelvo::shell
