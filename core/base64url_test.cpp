#include "core/base64url.hpp"

#include <gtest/gtest.h>

namespace kelvo::core {
namespace {

// RFC 4648 section 10 vectors, in the URL-safe alphabet without padding.
TEST(Base64url, KodiertDieRfcBeispieleOhneAuffuellung) {
    const std::pair<std::string_view, std::string_view> faelle[] = {
        {"", ""},           {"f", "Zg"},          {"fo", "Zm8"},          {"foo", "Zm9v"},
        {"foob", "Zm9vYg"}, {"fooba", "Zm9vYmE"}, {"foobar", "Zm9vYmFy"}, {"\xfb\xff\xbf", "-_-_"},
    };
    for (const auto& [roh, text] : faelle) {
        EXPECT_EQ(base64url_kodieren(roh), text) << roh;
        EXPECT_EQ(base64url_dekodieren(text), std::string(roh)) << text;
    }
}

TEST(Base64url, StandardalphabetMitAuffuellung) {
    EXPECT_EQ(base64_kodieren(""), "");
    EXPECT_EQ(base64_kodieren("f"), "Zg==");
    EXPECT_EQ(base64_kodieren("fo"), "Zm8=");
    EXPECT_EQ(base64_kodieren("anna:geheim"), "YW5uYTpnZWhlaW0=");
    EXPECT_EQ(base64_kodieren("\xfb\xff\xbf"), "+/+/");
}

TEST(Base64url, AlleBytewerteKommenUnveraendertZurueck) {
    std::string alle;
    for (int i = 0; i < 256; ++i) alle += static_cast<char>(i);
    for (std::size_t n = 0; n <= alle.size(); n += 37) {
        const auto teil = alle.substr(0, n);
        const auto text = base64url_kodieren(teil);
        EXPECT_EQ(text.find_first_of("+/="), std::string::npos);
        EXPECT_EQ(base64url_dekodieren(text), teil);
    }
}

TEST(Base64url, DekodierenIstStreng) {
    const std::string_view falsch[] = {
        "Zg==",   // padding
        "Zm8=",   // padding
        "Z",      // one character left over
        "Zm9vY",  // likewise after whole groups
        "Zh",     // non-zero leftover bits ("f" is "Zg")
        "Zm9",    // likewise for two bytes ("fo" is "Zm8")
        "Zm+v",   // standard alphabet
        "Zm/v",
        "Zm9v Yg",  // white space
        "Zm9v\nYg",
    };
    for (const auto text : falsch) EXPECT_EQ(base64url_dekodieren(text), std::nullopt) << text;
}

TEST(Base64, StrengesDekodierenVerlangtDieAuffuellung) {
    const std::pair<std::string_view, std::string_view> gut[] = {
        {"", ""}, {"YWI=", "ab"}, {"Zg==", "f"}, {"Zm9v", "foo"}, {"+/+/", "\xfb\xff\xbf"},
    };
    for (const auto& [text, roh] : gut)
        EXPECT_EQ(base64_streng_dekodieren(text), std::string(roh)) << text;
    const std::string_view falsch[] = {
        "YWI",  // padding cut off
        "Zg",       "Zg=",   "Zg===", "====",
        "Zh==",  // non-zero leftover bits
        "YWJ=",
        "Zm-v",      // URL-safe alphabet
        "Zg==Zg==",  // padding inside
        "Zm9v\n",   "Zm 9v",
    };
    for (const auto text : falsch) EXPECT_EQ(base64_streng_dekodieren(text), std::nullopt) << text;
}

}  // namespace
}  // namespace kelvo::core
