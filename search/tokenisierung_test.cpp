/*
 * Collects what the tokeniser hands to its callback as pairs of term and position and compares
 * whole lists, so a missing, extra or shifted token fails. The table of cases fixes the right
 * answers for a fresh tokeniser. The reuse test then takes fresh tokenisers as its yardstick, so
 * it shows equality only and leans on the table for correctness.
 */
#include "search/tokenisierung.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace kelvo::search {
namespace {

using Tokens = std::vector<std::pair<std::string, std::uint32_t>>;

Tokens zerlegt(Tokenisierer art, std::string_view text) {
    Tokens tokens;
    Tokenisierung t(art);
    t.zerlegen(text, [&](std::string_view wort, std::uint32_t pos) {
        // The view points into the tokeniser's own memory, which a later word may overwrite or
        // clear, so the term is copied.
        tokens.emplace_back(std::string(wort), pos);
    });
    return tokens;
}

// Repeats a piece of several bytes, which the count constructor of std::string cannot do: "ä" is
// two bytes, so 20 of them make 40.
std::string wiederholt(std::string_view stueck, std::size_t n) {
    std::string aus;
    for (std::size_t i = 0; i < n; ++i) aus += stueck;
    return aus;
}

TEST(Tokenisierung, SplitsDropsLowercasesAndStems) {
    struct Fall {
        const char* name;
        Tokenisierer art;
        std::string text;
        Tokens erwartet;
    };
    // The literal "ab\xff" ends before "cd" because c and d are hex digits and would join the
    // escape. The no-break space marks the run before it as non-ASCII, so "RECHNUNG" is
    // lower-cased through ICU and the later "rechnung" without it. "ab" after "Rechnungen" shows
    // that the reused word buffer keeps no tail of a longer word.
    const Fall faelle[] = {
        {"deutsch_gestemmt",
         Tokenisierer::kp_de,
         "Die Häuser, die Rechnungen!",
         {{"die", 1}, {"haus", 2}, {"die", 3}, {"rechnung", 4}}},
        {"englisch_gestemmt",
         Tokenisierer::kp_en,
         "Running invoices attached",
         {{"run", 1}, {"invoic", 2}, {"attach", 3}}},
        {"keine_stoppwoerter", Tokenisierer::kp_de, "und der", {{"und", 1}, {"der", 2}}},
        {"umlaut_und_eszett_ein_wort", Tokenisierer::kp_de, "GRÜßE", {{"gruss", 1}}},
        {"bindestrich_trennt", Tokenisierer::kp_raw, "E-Mail", {{"e", 1}, {"mail", 2}}},
        {"ziffern_gehoeren_dazu",
         Tokenisierer::kp_raw,
         "Rechnung 2024-17 Q3",
         {{"rechnung", 1}, {"2024", 2}, {"17", 3}, {"q3", 4}}},
        {"absender_ohne_stemmen",
         Tokenisierer::kp_raw,
         "Max.Meetings@Example.COM",
         {{"max", 1}, {"meetings", 2}, {"example", 3}, {"com", 4}}},
        {"unicode_kleinschreibung",
         Tokenisierer::kp_raw,
         "ÄRGER İstanbul ΣΟΦΊΑ",
         {{"ärger", 1}, {"i̇stanbul", 2}, {"σοφία", 3}}},
        {"andere_schriften", Tokenisierer::kp_raw, "東京 مرحبا", {{"東京", 1}, {"مرحبا", 2}}},
        {"kaputtes_utf8_trennt",
         Tokenisierer::kp_raw,
         "ab\xff"
         "cd",
         {{"ab", 1}, {"cd", 2}}},
        {"vor_geschuetztem_leerzeichen",
         Tokenisierer::kp_raw,
         "RECHNUNG\u00a0Mai rechnung",
         {{"rechnung", 1}, {"mai", 2}, {"rechnung", 3}}},
        {"langes_vor_kurzem_wort",
         Tokenisierer::kp_de,
         "Rechnungen ab Rechnungen",
         {{"rechnung", 1}, {"ab", 2}, {"rechnung", 3}}},
        // Each form of a word is its own key; all give the same term.
        {"schreibweisen_eines_worts",
         Tokenisierer::kp_de,
         "Grüße GRÜSSE grüße Grüße GRÜßE",
         {{"gruss", 1}, {"gruss", 2}, {"gruss", 3}, {"gruss", 4}, {"gruss", 5}}},
        {"schreibweisen_ungestemmt",
         Tokenisierer::kp_raw,
         "Ärger ÄRGER ärger Ärger",
         {{"ärger", 1}, {"ärger", 2}, {"ärger", 3}, {"ärger", 4}}},
        {"nur_trenner", Tokenisierer::kp_de, " ,.-!? ", {}},
        {"leer", Tokenisierer::kp_de, "", {}},
        // 39 bytes stay, 40 go; the dropped token still takes its position.
        {"lang_de",
         Tokenisierer::kp_de,
         std::string(39, 'a') + " " + std::string(40, 'b') + " ende",
         {{std::string(39, 'a'), 1}, {"end", 3}}},
        {"lang_in_bytes_nicht_zeichen",
         Tokenisierer::kp_de,
         wiederholt("ä", 20) + " x",
         {{"x", 2}}},
        {"lang_raw",
         Tokenisierer::kp_raw,
         std::string(59, 'a') + " " + std::string(60, 'b'),
         {{std::string(59, 'a'), 1}}},
    };
    for (const auto& f : faelle) EXPECT_EQ(zerlegt(f.art, f.text), f.erwartet) << f.name;
}

// The index keeps one tokeniser per thread for every document it builds:
// what it remembers of earlier texts, also once it has forgotten them for
// their number, changes no token.
TEST(Tokenisierung, ReusedForManyTextsAsIfFresh) {
    std::vector<std::string> texte;
    // 600 texts with 100 numbered words each give 60,000 distinct keys, more than the 50,000 terms
    // kept, so the memory is cleared once on the way, within the text for i = 499. The ö keeps
    // these words on the path through the memory for kp_raw too, which skips it for ASCII words.
    // The unnumbered words return in each text and so are met both remembered and forgotten.
    for (int i = 0; i < 600; ++i) {
        std::string text = "Grüße GRÜSSE Häuser running ";
        for (int j = 0; j < 100; ++j) text += "Wörter" + std::to_string(i * 100 + j) + " ";
        texte.push_back(std::move(text) + "Häuser grüße");
    }
    for (auto art : {Tokenisierer::kp_de, Tokenisierer::kp_en, Tokenisierer::kp_raw}) {
        Tokenisierung wieder(art);
        for (const auto& text : texte) {
            Tokens tokens;
            wieder.zerlegen(text, [&](std::string_view wort, std::uint32_t pos) {
                tokens.emplace_back(std::string(wort), pos);
            });
            // ASSERT stops at the first mismatch, as one fault could otherwise be reported for
            // many of the 1,800 comparisons.
            ASSERT_EQ(tokens, zerlegt(art, text)) << tokenisierer_name(art);
        }
    }
}

TEST(Tokenisierung, NamesOfTheTokenisers) {
    EXPECT_EQ(tokenisierer_name(Tokenisierer::kp_de), "kp_de");
    EXPECT_EQ(tokenisierer_name(Tokenisierer::kp_en), "kp_en");
    // This name comes from the return after the switch, not from a case of its own.
    EXPECT_EQ(tokenisierer_name(Tokenisierer::kp_raw), "kp_raw");
}

}  // namespace
}  // namespace kelvo::search
