/*
 * Runs the decoder, the validity check and the UTF-16 size over tables of valid and malformed byte
 * sequences. The first test looks at the single character at the front of a text, the second at
 * whole texts. Malformed rows are written as hex escapes so that the exact bytes are visible, and
 * several sit right at a limit, such as the values next to the surrogates or on either side of
 * U+10FFFF.
 */
#include "platform/utf8.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kelvo::platform {
namespace {

TEST(Utf8, ErstesZeichen) {
    const struct {
        const char* name;
        std::string text;
        // Optional because a null byte is a valid character of value 0 and length 1, which must
        // stay distinct from no result.
        std::optional<char32_t> wert;
        std::size_t laenge;
    } faelle[] = {
        {"leer", "", std::nullopt, 0},
        {"ascii", "a", U'a', 1},
        {"nullbyte", std::string(1, '\0'), 0, 1},
        {"umlaut", "ä", U'ä', 2},
        {"eszett", "ß", U'ß', 2},
        {"grosses_eszett", "ẞ", U'ẞ', 3},
        {"euro", "€x", U'€', 3},
        {"ausserhalb_der_ebene", "𝄞", U'𝄞', 4},
        {"groesster_wert", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
        {"vor_den_ersatzzeichen", "\xED\x9F\xBF", 0xD7FF, 3},
        {"nach_den_ersatzzeichen", "\xEE\x80\x80", 0xE000, 3},
        {"einzelnes_folgebyte", "\x80", std::nullopt, 0},
        {"ueberlang_zwei", "\xC0\xAF", std::nullopt, 0},
        {"ueberlang_c1", "\xC1\xBF", std::nullopt, 0},
        {"ueberlang_drei", "\xE0\x80\xAF", std::nullopt, 0},
        {"ueberlang_vier", "\xF0\x80\x80\xAF", std::nullopt, 0},
        {"ersatzzeichen_hoch", "\xED\xA0\x80", std::nullopt, 0},
        {"ersatzzeichen_tief", "\xED\xBF\xBF", std::nullopt, 0},
        {"ueber_10ffff", "\xF4\x90\x80\x80", std::nullopt, 0},
        {"f5", "\xF5\x80\x80\x80", std::nullopt, 0},
        {"ff", "\xFF", std::nullopt, 0},
        {"abgeschnitten", "\xE2\x82", std::nullopt, 0},
        {"folgebyte_fehlt", "\xC3(", std::nullopt, 0},
        {"latin1_umlaut", "\xE4", std::nullopt, 0},
    };
    for (const auto& f : faelle) {
        const auto z = utf8_zeichen(f.text);
        // Stops the test on a mismatch, as the lines below dereference both optionals.
        ASSERT_EQ(z.has_value(), f.wert.has_value()) << f.name;
        if (!z) continue;
        EXPECT_EQ(z->wert, *f.wert) << f.name;
        EXPECT_EQ(z->laenge, f.laenge) << f.name;
    }
}

TEST(Utf8, GueltigUndUtf16Groesse) {
    const struct {
        const char* name;
        std::string text;
        // Also states the expected validity: a row without a size is one that utf8_gueltig must
        // refuse, while the empty text has size 0 and is valid.
        std::optional<std::size_t> utf16;
    } faelle[] = {
        {"leer", "", 0},
        {"ascii", "abc", 6},
        {"umlaute_und_eszett", "Grüße", 10},
        {"ausserhalb_der_ebene_zaehlt_vier", "a𝄞", 6},
        {"ungueltig_am_ende", "Grüße\xC3", std::nullopt},
        {"ueberlang_mitten", "a\xC0\xAFz", std::nullopt},
        {"ersatzzeichen", "\xED\xA0\x80", std::nullopt},
    };
    for (const auto& f : faelle) {
        EXPECT_EQ(utf16_bytes(f.text), f.utf16) << f.name;
        // Each case at every place within and across the eight-byte words the check reads.
        for (std::size_t vor = 0; vor <= 17; ++vor) {
            for (std::size_t nach = 0; nach <= 9; nach += 3) {
                // ASCII padding cannot change whether the text is valid, but it can change which
                // check refuses it. The lone C3 at the end of a row is a truncated sequence
                // without a suffix, and with one it is followed by "n", which is no continuation
                // byte.
                const std::string text = std::string(vor, 'v') + f.text + std::string(nach, 'n');
                EXPECT_EQ(utf8_gueltig(text), f.utf16.has_value())
                    << f.name << " nach " << vor << " Bytes, vor " << nach;
            }
        }
    }
}

}  // namespace
}  // namespace kelvo::platform
