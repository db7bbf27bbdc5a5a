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
        {"leer", "", "", false},
    };
    for (const auto& f : faelle) {
        EXPECT_EQ(sprache_ist_englisch(f.betreff, f.text), f.englisch) << f.name;
    }
}

}  // namespace
}  // namespace kelvo::search
