#include "core/sha256.hpp"

#include <gtest/gtest.h>

namespace kelvo::core {
namespace {

// FIPS 180-2 examples and a text with a NUL byte inside.
TEST(Sha256, BekannteWerte) {
    EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256_hex("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256_hex(std::string_view("a\0b", 3)),
              "59b271ae1bbcb1d31d41929817f4b16fb439eb4f31520b5ad1d5ce98920a7138");
}

TEST(Sha256, DigestBytes) {
    const auto d = sha256("abc");
    EXPECT_EQ(d.front(), 0xba);
    EXPECT_EQ(d.back(), 0xad);
}

// Parts of every size across the 64-byte block edges give the digest of the whole, and the
// stream starts afresh after `fertig`.
TEST(Sha256, StueckweiseWieAmStueck) {
    std::string daten;
    for (int i = 0; i < 300; ++i) daten += static_cast<char>(i * 7);
    Sha256Strom strom;
    for (std::size_t schnitt : {0U, 1U, 63U, 64U, 65U, 128U, 299U, 300U}) {
        strom.dazu(std::string_view(daten).substr(0, schnitt));
        strom.dazu(std::string_view(daten).substr(schnitt));
        EXPECT_EQ(sha256_hex(strom.fertig()), sha256_hex(daten)) << schnitt;
    }
    EXPECT_EQ(sha256_hex(strom.fertig()), sha256_hex(""));
}

}  // namespace
}  // namespace kelvo::core
