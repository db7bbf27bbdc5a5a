/*
 * Checks case mapping, word characters, white space and hexadecimal output against fixed tables
 * and against ICU. Table rows carry a name or their code point into the failure message, so a
 * failing row can be found.
 */
#include "core/text.hpp"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <string>
#include <vector>

#include "platform/text.hpp"

namespace kelvo::core {
namespace {

// The two result columns differ only in the rows with ill-formed bytes. There "\xE2\x84", the
// start of one valid character, gives a single U+FFFD, while "\xC0\xAF" gives two because 0xC0
// cannot begin a character.
TEST(Text, KleinSchreiben) {
    const struct {
        const char* name;
        std::string ein;
        std::string ersetzt;  // Ungueltige::ersetzen
        std::string roh;      // Ungueltige::behalten
    } faelle[] = {
        {"leer", "", "", ""},
        {"ascii", "Re: WG: Hallo", "re: wg: hallo", "re: wg: hallo"},
        {"umlaute", "ÄÖÜ Grüße", "äöü grüße", "äöü grüße"},
        {"eszett_bleibt", "STRAßE", "straße", "straße"},
        {"grosses_eszett", "ẞ", "ß", "ß"},
        {"kelvinzeichen", "\u212A", "k", "k"},
        {"griechisch_schluss_sigma", "ΟΔΟΣ", "οδο\u03C2", "οδο\u03C2"},
        {"i_mit_punkt_wird_laenger", "İ", "i\u0307", "i\u0307"},
        {"ausserhalb_der_ebene", "𐐀", "𐐨", "𐐨"},
        {"einzelnes_folgebyte", "Ä\x80", "ä\uFFFD", "ä\x80"},
        {"latin1_byte", "A\xC4Z", "a\uFFFDz", "a\xC4z"},
        {"ueberlang", "Ä\xC0\xAFZ", "ä\uFFFD\uFFFDz", "ä\xC0\xAFz"},
        {"ersatzzeichen_kodiert", "Ä\xED\xA0\x80", "ä\uFFFD\uFFFD\uFFFD", "ä\xED\xA0\x80"},
        {"abgeschnitten", "Ä\xE2\x84", "ä\uFFFD", "ä\xE2\x84"},
        {"ueber_10ffff", "\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD", "\xF4\x90\x80\x80"},
    };
    for (const auto& f : faelle) {
        EXPECT_EQ(klein(f.ein), f.ersetzt) << f.name;
        EXPECT_EQ(klein(f.ein, Ungueltige::behalten), f.roh) << f.name;
    }
}

// 0x0663, 0x2167 and 0x00B2 stand for the three number categories: decimal digit, letter number
// and other number. The replacement character U+FFFD is no word character, so ill-formed bytes
// separate words.
TEST(Text, Wortzeichen) {
    const struct {
        char32_t c;
        bool wort;
    } faelle[] = {
        {U'a', true},    {U'Z', true},    {U'0', true},    {U'9', true},     {U'ä', true},
        {U'ß', true},    {U'ẞ', true},    {U'Ω', true},    {U'語', true},    {0x0663, true},
        {0x2167, true},  {0x00B2, true},  {U'_', false},   {U'-', false},    {U' ', false},
        {U'@', false},   {0xA0, false},   {U'€', false},   {0x1F600, false}, {0xFFFD, false},
        {0x200B, false}, {0x00AD, false}, {0x0301, false},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(ist_wortzeichen(f.c), f.wort) << std::hex << static_cast<std::uint32_t>(f.c);
}

// platform/ keeps its White_Space table without ICU; ICU is the reference.
TEST(Text, LeerraumtabelleStimmtMitUnicode) {
    // Walks the whole code range, surrogates included. ASSERT ends the test at the first
    // difference, where EXPECT could report a wrong range thousands of times.
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        ASSERT_EQ(platform::ist_leerraum(c),
                  u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE) != 0)
            << std::hex << static_cast<std::uint32_t>(c);
    }
}

// 0x00 and 0x0f show that a leading zero digit is kept, 0xa0 that the high half comes first.
TEST(BytesHex, SchreibtJedesByteMitZweiKleinenZiffern) {
    const std::vector<std::uint8_t> bytes{0x00, 0x0f, 0xa0, 0xff};
    EXPECT_EQ(bytes_hex(bytes), "000fa0ff");
    EXPECT_EQ(bytes_hex({}), "");
}

}  // namespace
}  // namespace kelvo::core
