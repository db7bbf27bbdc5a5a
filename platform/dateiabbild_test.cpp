#include "platform/dateiabbild.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/testdata/testordner.hpp"

namespace kelvo::platform {
namespace {

// The bytes of the file as they are; empty files, a folder and a missing file.
TEST(Dateiabbild, BytesUndFehler) {
    // A folder of its own: the same test may run in another process at once.
    const test::Testordner testordner;
    const auto& ordner = testordner.pfad();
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

// Pages given back are read again from the file, whatever the range (inside,
// past the end, not on page bounds); the access hint changes nothing read.
TEST(Dateiabbild, AbgegebeneSeitenLesenSichWieZuvor) {
    const test::Testordner testordner;
    const auto& ordner = testordner.pfad();
    std::string inhalt(3 * 4096 + 123, '\0');
    for (std::size_t i = 0; i < inhalt.size(); ++i) inhalt[i] = static_cast<char>(i * 7);
    std::ofstream(ordner / "datei", std::ios::binary) << inhalt;

    auto abbild = Dateiabbild::oeffnen(ordner / "datei");
    ASSERT_TRUE(abbild) << abbild.error();
    abbild->verstreut_lesen();
    const std::pair<std::size_t, std::size_t> bereiche[] = {{0, inhalt.size()},
                                                            {100, 5000},
                                                            {4096, 4096},
                                                            {0, 10},
                                                            {inhalt.size() - 1, 99999},
                                                            {inhalt.size(), 1},
                                                            {inhalt.size() + 5000, 1},
                                                            {0, 0}};
    for (const auto& [von, laenge] : bereiche) {
        abbild->seiten_abgeben(von, laenge);
        EXPECT_EQ(std::string(abbild->bytes().begin(), abbild->bytes().end()), inhalt)
            << von << "+" << laenge;
    }
    Dateiabbild leer;
    leer.seiten_abgeben(0, 100);
    leer.verstreut_lesen();
}

}  // namespace
}  // namespace kelvo::platform
