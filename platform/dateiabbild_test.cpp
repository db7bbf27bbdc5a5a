#include "platform/dateiabbild.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace kelvo::platform {
namespace {

// The bytes of the file as they are; empty files, a folder and a missing file.
TEST(Dateiabbild, BytesUndFehler) {
    const auto ordner = std::filesystem::path(::testing::TempDir()) / "dateiabbild";
    std::filesystem::create_directories(ordner);
    std::ofstream(ordner / "voll", std::ios::binary) << std::string("ab\0c", 4);
    std::ofstream(ordner / "leer", std::ios::binary);

    auto voll = Dateiabbild::oeffnen(ordner / "voll");
    ASSERT_TRUE(voll) << voll.error();
    EXPECT_EQ(std::string(voll->bytes().begin(), voll->bytes().end()), std::string("ab\0c", 4));
    // A moved mapping stays valid, the old one is empty.
    Dateiabbild weiter = std::move(*voll);
    EXPECT_EQ(weiter.bytes().size(), 4u);
    EXPECT_TRUE(voll->bytes().empty());

    auto leer = Dateiabbild::oeffnen(ordner / "leer");
    ASSERT_TRUE(leer);
    EXPECT_TRUE(leer->bytes().empty());
    EXPECT_FALSE(Dateiabbild::oeffnen(ordner));
    EXPECT_FALSE(Dateiabbild::oeffnen(ordner / "fehlt"));
}

}  // namespace
}  // namespace kelvo::platform
