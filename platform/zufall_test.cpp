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

// Version and variant bits decide whether peers accept the UID as a UUID at all.
TEST(Zufall, UuidV4) {
    const auto a = uuid_v4().value();
    ASSERT_EQ(a.size(), 36u);
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            EXPECT_EQ(a[i], '-') << a;
        } else {
            EXPECT_TRUE((a[i] >= '0' && a[i] <= '9') || (a[i] >= 'a' && a[i] <= 'f')) << a;
        }
    }
    EXPECT_EQ(a[14], '4') << a;
    EXPECT_NE(std::string_view("89ab").find(a[19]), std::string_view::npos) << a;
    EXPECT_NE(a, uuid_v4().value());
}

}  // namespace
}  // namespace kelvo::platform
