/*
 * Checks the ASCII case rules, the byte-string replacement and the white-space test against tables
 * of inputs and expected results. A loop runs each table and attaches the case's name or input to
 * the expectation, so a failure tells which row broke. The tests share no state and can run in any
 * order. Many rows hold non-ASCII or invalid UTF-8 bytes, because these functions must pass such
 * bytes through or compare them exactly.
 */
#include "platform/text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace kelvo::platform {
namespace {

TEST(Text, KleinAsciiAendertNurAbisZ) {
    const struct {
        const char* name;
        // std::string rather than const char*, because the null byte row carries a zero in the
        // middle and a C string would end there.
        std::string ein;
        std::string aus;
    } faelle[] = {
        {"leer", "", ""},
        {"ascii", "Content-Type: TEXT/Plain", "content-type: text/plain"},
        {"grenzen_der_buchstaben", "@AZ[`az{", "@az[`az{"},
        {"umlaute_bleiben", "ÄÖÜ äöü", "ÄÖÜ äöü"},
        {"eszett_und_grosses_eszett", "STRAßE ẞ", "straße ẞ"},
        {"kelvinzeichen_bleibt", "\xE2\x84\xAA", "\xE2\x84\xAA"},
        {"latin1_bytes_bleiben", "\xC4\xD6\xDC", "\xC4\xD6\xDC"},
        {"ungueltiges_utf8_bleibt", "A\xC0\xAF\xED\xA0\x80Z", "a\xC0\xAF\xED\xA0\x80z"},
        {"nullbyte", std::string("A\0B", 3), std::string("a\0b", 3)},
    };
    for (const auto& f : faelle) EXPECT_EQ(klein_ascii(f.ein), f.aus) << f.name;
}

TEST(Text, VergleichOhneAsciiGross) {
    const struct {
        const char* name;
        std::string_view a, b;
        bool gleich;
    } faelle[] = {
        {"leer", "", "", true},
        {"gross_und_klein", "Close", "cLOSE", true},
        {"laenge", "close", "closed", false},
        {"umlaut_nicht_gefaltet", "Ä", "ä", false},
        {"umlaut_gleich", "Grüße", "GRüSSE", false},
        {"umlaut_byte_gleich", "GRÜSSE", "grÜsse", true},
        {"eszett", "ß", "ß", true},
        {"ungueltige_bytes_nur_gleich", "\xC4x", "\xE4X", false},
    };
    // Both orders are checked, since the comparison has to be symmetric. "Grüße" and "GRüSSE" are
    // both seven bytes long, so that pair gets past the length test and fails on the bytes of ß
    // against "SS".
    for (const auto& f : faelle) {
        EXPECT_EQ(gleich_ohne_ascii_gross(f.a, f.b), f.gleich) << f.name;
        EXPECT_EQ(gleich_ohne_ascii_gross(f.b, f.a), f.gleich) << f.name;
    }
    EXPECT_TRUE(beginnt_ohne_ascii_gross("MAILTO:a@b", "mailto:"));
    EXPECT_TRUE(beginnt_ohne_ascii_gross("x", ""));
    EXPECT_FALSE(beginnt_ohne_ascii_gross("mail", "mailto:"));
    EXPECT_FALSE(beginnt_ohne_ascii_gross("Ämter", "ämter"));
    // Fails the build rather than the run if the comparison can no longer be evaluated at compile
    // time.
    static_assert(gleich_ohne_ascii_gross("HTTP", "http"));
}

// From the left, never inside what was just put in, and one pass: a text of many
// occurrences is built once, not moved once per occurrence.
TEST(Text, AlleErsetzen) {
    // In "aaa" the match at 0 moves the search on to 2, where a single "a" is left, hence "ba".
    // The "{i}" row inserts text that contains the pattern, so scanning the result again would
    // never end.
    struct Fall {
        std::string text, alt, neu, aus;
    } const faelle[] = {
        {"e-mail e-mails", "e-mail", "email", "email emails"},
        {"aaa", "aa", "b", "ba"},
        {"{i}{i}", "{i}", "{i}{i}", "{i}{i}{i}{i}"},
        {"abc", "", "x", "abc"},
        {"abc", "c", "", "ab"},
        {"kein Treffer", "xyz", "q", "kein Treffer"},
    };
    for (const auto& f : faelle) {
        std::string t = f.text;
        alle_ersetzen(t, f.alt, f.neu);
        EXPECT_EQ(t, f.aus) << f.text << " / " << f.alt;
    }
    std::string viel;
    for (int i = 0; i < 200'000; ++i) viel += "e-mail ";
    alle_ersetzen(viel, "e-mail", "email");
    // Each "e-mail " of seven bytes shrinks to "email " of six.
    EXPECT_EQ(viel.size(), 200'000u * 6);
    EXPECT_EQ(viel.find("e-mail"), std::string::npos);
}

TEST(Text, Leerraum) {
    const struct {
        char32_t c;
        bool leer;
    } faelle[] = {
        {U' ', true},    {U'\t', true},     {U'\n', true},     {0x0B, true},    {0x0C, true},
        {U'\r', true},   {0x85, true},      {0xA0, true},      {0x1680, true},  {0x2000, true},
        {0x200A, true},  {0x2028, true},    {0x2029, true},    {0x202F, true},  {0x205F, true},
        {0x3000, true},  {0, false},        {0x1F, false},     {U'a', false},   {0xAD, false},
        {0x180E, false}, {0x200B, false},   {0x2060, false},   {0xFEFF, false}, {0xFFFD, false},
        {0xD800, false}, {0x10FFFF, false}, {0x110000, false},
    };
    // The cast is needed to print the code point as a number: C++20 deletes the stream output of
    // char32_t.
    for (const auto& f : faelle)
        EXPECT_EQ(ist_leerraum(f.c), f.leer) << std::hex << static_cast<std::uint32_t>(f.c);
}

}  // namespace
}  // namespace kelvo::platform
