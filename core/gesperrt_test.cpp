#include "core/gesperrt.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace kelvo::core {
namespace {

TEST(Gesperrt, NormalesVerlassenVergiftetNicht) {
    Gesperrt<int> g(std::in_place, 4);
    {
        auto z = g.sperren();
        ASSERT_TRUE(z);
        **z += 1;
    }
    auto z = g.sperren();
    ASSERT_TRUE(z);
    EXPECT_EQ(**z, 5);
}

// A holder that fails leaves the lock refused for good, also to a single try.
TEST(Gesperrt, AusnahmeVergiftetFuerImmer) {
    Gesperrt<int> g;
    try {
        auto z = g.sperren();
        ASSERT_TRUE(z);
        throw std::runtime_error("Halter scheitert");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(g.vergiftet());
    EXPECT_FALSE(g.sperren());
    auto versuch = g.versuchen();
    ASSERT_TRUE(versuch);
    EXPECT_FALSE(*versuch);
}

}  // namespace
}  // namespace kelvo::core
