/*
 * Checks the English-or-German decision at its edges: first a table of subject and text pairs with
 * the expected answer, then a long run of calls on one thread. Many rows are balanced so closely
 * that one hit more or less flips the answer. The second test feeds thousands of distinct words
 * and repeats two fixed questions in between.
 */
#include "search/sprache.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kelvo::search {
namespace {

std::string woerter(std::string_view wort, std::size_t n) {
    std::string aus;
    for (std::size_t i = 0; i < n; ++i) {
        aus += wort;
        aus += ' ';
    }
    return aus;
}

TEST(Sprache, EnglishOnlyWithMoreEnglishHits) {
    struct Fall {
        const char* name;
        std::string betreff;
        std::string text;
        bool englisch;
    };
    // umlaute_zaehlen ties at two hits each, hence German; without the umlauts only the two
    // English hits remain. In wort_400_zaehlt 399 fillers make "the" the last word that counts.
    const Fall faelle[] = {
        {"gleichstand_ist_deutsch", "", "the and you der die das", false},
        {"dear_please_the", "", "Dear Sir, please see the attachment", true},
        {"keine_treffer", "Re: 4711", "Xylophon Zebra", false},
        {"gross_geschrieben", "THE", "AND YOU", true},
        {"umlaute_zaehlen", "", "für über the is", false},
        {"ohne_umlaute_kein_treffer", "", "fur uber the is", true},
        {"bindestrich_trennt", "", "the-and mit", true},
        {"ziffern_trennen", "", "the2the3the und", true},
        {"betreff_und_text_getrennt", "the", "and", true},
        {"betreff_zaehlt_mit", "Bitte danke", "the", false},
        {"nach_400_woertern_nichts", "", woerter("wort", 400) + "the the the", false},
        {"wort_400_zaehlt", "", woerter("wort", 399) + "the", true},
        {"zwoelf_bytes_gross", "", "FREUNDLICHEN Dear", false},
        {"dreizehn_bytes_kein_treffer", "", "freundlichenx dear", true},
        {"nach_geschuetztem_leerzeichen", "", "the\u00a0and\u00a0mit", true},
        {"kelvin_zeichen_wird_k", "", "\u212Aann the", false},
        {"schreibweisen_zaehlen_gleich", "", "Für FÜR für the the", false},
        {"wiederholtes_wort_zaehlt_jedes_mal", "", "über the über the über", false},
        {"leer", "", "", false},
    };
    for (const auto& f : faelle) {
        EXPECT_EQ(sprache_ist_englisch(f.betreff, f.text), f.englisch) << f.name;
    }
}

// A word of letters only, with an umlaut, different for every n.
std::string umlautwort(int n) {
    std::string wort = "Wö";
    // Base-26 digits, lowest first: 27 gives "Wöbb", 0 adds nothing. The last digit is never 'a',
    // so no two n share a word.
    for (; n > 0; n /= 26) wort += static_cast<char>('a' + n % 26);
    return wort;
}

// Many mails pass through one thread: what it remembers of their words, also
// once it has forgotten them for their number, changes no answer.
TEST(Sprache, SameAnswerAfterManyWords) {
    for (int mail = 0; mail < 40; ++mail) {
        std::string text;
        for (int i = 0; i < 400; ++i) text += umlautwort(mail * 400 + i) + " ";
        EXPECT_FALSE(sprache_ist_englisch("", text));
        // Three English hits (the, the, and) against two German (für, über); the next call has two
        // German against one English.
        EXPECT_TRUE(sprache_ist_englisch("Für the", "the über and"));
        EXPECT_FALSE(sprache_ist_englisch("Für the", "über"));
    }
}

}  // namespace
}  // namespace kelvo::search
