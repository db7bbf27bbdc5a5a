/*
 * Checks the UTF-8 helpers on short texts in which ASCII, multi-byte characters and ill-formed
 * bytes meet. Trimming and repair run over tables whose row name goes into the failure message,
 * while cutting is compared with boundaries found by stepping through the same text with
 * `naechstes`. Ill-formed input is an ordinary case here, and the expected values fix how many
 * characters it counts as.
 */
#include "core/utf8.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/utf8.hpp"

namespace kelvo::core {
namespace {

TEST(Utf8, Trimming) {
    struct Row {
        const char* name;
        std::string input;
        std::string expected;
    };
    // An ill-formed byte is not white space, so trimming stops at it: from "x\x82\xAC " only the
    // blank goes.
    const Row rows[] = {
        {"ascii blanks and breaks", " \t\r\nText \n", "Text"},
        {"no-break and ideographic spaces", "\u00A0\u3000Grüße\u2009", "Grüße"},
        {"inner white space stays", "  a  b  ", "a  b"},
        {"only white space", "\u2028 \u0085", ""},
        {"zero width space is no white space", "\u200Bx\u200B", "\u200Bx\u200B"},
        {"ill-formed byte at the end stays", " x\xC3", "x\xC3"},
        {"stray continuation bytes before a blank stay", "x\x82\xAC ", "x\x82\xAC"},
        {"empty", "", ""},
    };
    for (const auto& row : rows) EXPECT_EQ(utf8::trimmen(row.input), row.expected) << row.name;
    EXPECT_TRUE(utf8::ist_leer(" \u00A0\t"));
    EXPECT_FALSE(utf8::ist_leer(" x "));
}

TEST(Utf8, CountingAndCutting) {
    // Fifteen bytes but eight characters: the blank counts too, and the last character takes four
    // bytes.
    EXPECT_EQ(utf8::zeichen_zahl("Grüße €𝄞"), 8u);
    EXPECT_EQ(utf8::zeichen_anfang("Grüße", 3), "Grü");
    EXPECT_EQ(utf8::zeichen_anfang("Grüße", 9), "Grüße");
    EXPECT_EQ(utf8::zeichen_anfang("Grüße", 0), "");
    // Runs of ASCII longer and shorter than eight bytes around multi-byte and
    // ill-formed characters: the first n characters end where n steps of
    // `naechstes` end (an ill-formed byte is a character of its own).
    const std::string texte[] = {
        std::string(23, 'a'),
        std::string(7, 'a') + "ü" + std::string(9, 'b') + "€" + std::string(16, 'c'),
        "😀" + std::string(8, 'x') + "Ã" + std::string(8, 'y') + "ÿ",
        std::string(15, 'q') + "â" + std::string(3, 'r') + "äö" + "stu",
        "üüüüüüüüü",
    };
    for (const std::string& text : texte) {
        // Entry n is the byte offset at which the first n characters end; the leading 0 covers n =
        // 0.
        std::vector<std::size_t> grenzen{0};
        for (std::size_t pos = 0; pos < text.size();) {
            (void)utf8::naechstes(text, pos);
            grenzen.push_back(pos);
        }
        // Runs three past the last entry, because asking for more characters than there are must
        // give the whole text.
        for (std::size_t n = 0; n < grenzen.size() + 3; ++n) {
            const std::size_t soll = grenzen[std::min(n, grenzen.size() - 1)];
            EXPECT_EQ(utf8::zeichen_anfang(text, n).size(), soll) << text << ", n = " << n;
        }
    }
    // "ü" takes bytes 2 and 3: a cut inside it moves back to its start.
    EXPECT_EQ(utf8::grenze_davor("Grüße", 3), 2u);
    // Offset 4 is where "ß" starts, so it is a boundary already and stays.
    EXPECT_EQ(utf8::grenze_davor("Grüße", 4), 4u);
    EXPECT_EQ(utf8::grenze_davor("Grüße", 99), 7u);
}

TEST(Utf8, Validity) {
    struct Row {
        const char* name;
        std::string input;
        bool valid;
        std::string repaired;
    };
    // Repair goes byte by byte: the three bytes of an encoded surrogate become three U+FFFD, not
    // one.
    const Row rows[] = {
        {"well formed", "a€𝄞", true, "a€𝄞"},
        {"lone continuation", "a\x80", false, "a\uFFFD"},
        {"overlong", "\xC0\xAF", false, "\uFFFD\uFFFD"},
        {"surrogate", "\xED\xA0\x80", false, "\uFFFD\uFFFD\uFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false, "\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"cut sequence", "x\xE2\x82", false, "x\uFFFD\uFFFD"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(platform::utf8_gueltig(row.input), row.valid) << row.name;
        EXPECT_EQ(utf8::reparieren(row.input), row.repaired) << row.name;
    }
    std::string out;
    utf8::anhaengen(out, U'€');
    utf8::anhaengen(out, 0xD800);
    EXPECT_EQ(out, "€\uFFFD");
}

}  // namespace
}  // namespace kelvo::core
