#include "platform/zufall.hpp"

#include <gtest/gtest.h>

namespace kelvo::platform {
namespace {

TEST(Zufall, FuelltJedeLaenge) {
    EXPECT_TRUE(zufallsbytes(0).value().empty());
    const auto a = zufallsbytes(32).value();
    const auto b = zufallsbytes(32).value();
    ASSERT_EQ(a.size(), 32u);
    // Two equal draws of 256 bits mean the source is not random at all.
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace kelvo::platform
