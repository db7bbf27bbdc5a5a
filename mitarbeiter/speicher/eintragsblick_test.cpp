#include "mitarbeiter/speicher/eintragsblick.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

// Each entry of a list is found in the last pass's block at the place that holds it, and only an
// entry the block does not hold goes unfound: over lists that keep, gain, lose and reorder entries
// at either end and inside, slide by a few, turn round, list one entry twice, and are made anew.
TEST(Adresssuche, JedesGebliebeneWirdAnSeinerStelleGefunden) {
    std::vector<Eintrag> vorrat;
    for (int i = 0; i < 40; ++i) vorrat.push_back(std::make_shared<const json>(json{{"id", i}}));
    std::vector<int> lang;
    for (int i = 0; i < 30; ++i) lang.push_back(i);
    std::vector<int> verschoben(lang.begin() + 3, lang.end());
    for (int i = 30; i < 33; ++i) verschoben.push_back(i);
    const std::vector<int> umgedreht(lang.rbegin(), lang.rend());
    const std::vector<std::vector<int>> folge{
        {0, 1, 2, 3},    {0, 1, 2, 3},       {0, 1, 2, 3, 4},          {5, 0, 1, 2, 3, 4},
        {5, 0, 2, 3, 4}, {0, 6, 2, 3, 4},    {0, 6, 2, 2, 3, 4},       lang,
        verschoben,      umgedreht,          {34, 35, 36, 37, 38, 39}, {},
        {34, 35},        {35, 34, 33, 2, 1}, {1, 2, 33, 34, 35}};
    Adressblock<int> alt;
    for (std::size_t f = 0; f < folge.size(); ++f) {
        Adresssuche<int> suche(alt);
        Adressblock<int> jetzt;
        for (std::size_t i = 0; i < folge[f].size(); ++i) {
            const auto& e = vorrat[static_cast<std::size_t>(folge[f][i])];
            // Held by the last block at some place not handed over yet.
            const bool dort = std::ranges::count(alt.eintraege, e) > 0;
            const auto k = suche.finden(i, e.get());
            EXPECT_EQ(k.has_value(), dort) << "list " << f << ", entry " << i;
            if (k) {
                EXPECT_EQ(alt.eintraege[*k], e) << "list " << f << ", entry " << i;
                EXPECT_EQ(alt.werte[*k], folge[f][i]) << "list " << f << ", entry " << i;
                jetzt.eintraege.push_back(std::move(alt.eintraege[*k]));
                jetzt.werte.push_back(alt.werte[*k]);
            } else {
                jetzt.eintraege.push_back(e);
                jetzt.werte.push_back(folge[f][i]);
            }
        }
        alt = std::move(jetzt);
    }
}

// A state is held by one pass at a time: a pass of the same conversation while another holds it
// gets none (it reads every entry itself), one of another conversation gets its own, and what a
// pass puts back serves the next one.
TEST(Adresssuche, EinBlockGehoertEinemDurchgangZurzeit) {
    Adressvorrat<int> vorrat;
    const std::filesystem::path ordner = "/ordner";
    const auto e = std::make_shared<const json>(json{{"id", 1}});
    vorrat.ablegen(ordner, 1, Adressblock<int>{"s", {e}, {1}});
    vorrat.ablegen(ordner, 2, Adressblock<int>{"t", {}, {}});
    auto genommen = vorrat.nehmen(ordner, 1);
    EXPECT_EQ(genommen.unter, "s");
    EXPECT_EQ(genommen.eintraege.size(), 1u);
    EXPECT_TRUE(vorrat.nehmen(ordner, 1).eintraege.empty());
    EXPECT_EQ(vorrat.nehmen(ordner, 2).unter, "t");
    vorrat.ablegen(ordner, 1, std::move(genommen));
    auto wieder = vorrat.nehmen(ordner, 1);
    Adresssuche<int> suche(wieder);
    EXPECT_EQ(suche.finden(0, e.get()), std::optional<std::size_t>(0));
    EXPECT_EQ(suche.finden(0, nullptr), std::nullopt);
}

}  // namespace
}  // namespace kelvo::mitarbeiter
