#include "platform/system.hpp"

#include <gtest/gtest.h>
#include <sys/utsname.h>

namespace kelvo::platform {
namespace {

TEST(Systembeschreibung, KernUndArchitektur) {
    utsname name{};
    ASSERT_EQ(::uname(&name), 0);
    EXPECT_EQ(systembeschreibung(),
              std::string(name.sysname) + " " + name.release + " (" + name.machine + ")");
}

}  // namespace
}  // namespace kelvo::platform
