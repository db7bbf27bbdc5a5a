// A loaded vector file at rest answers as the awake one, and its first use
// that needs the view makes it again.

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "search/testdata/suchindextest.hpp"
#include "search/vektorindex.hpp"

namespace kelvo::search {
namespace {

using suchtest::TempOrdner;
using suchtest::zufallsvektor;

constexpr std::size_t breite = 8;

TEST(Vektorruhe, EinRuhendesAbbildAntwortetWieEinWaches) {
    TempOrdner tmp;
    const auto datei = tmp.pfad() / "v.usearch";
    // The fixed seed gives the same vectors on every run, and the queries below are drawn on from
    // the same generator.
    std::mt19937 gen(21);
    {
        auto x = Vektorindex::anlegen(breite, Skalar::F32, 600);
        ASSERT_TRUE(x);
        for (std::uint64_t i = 0; i < 500; ++i)
            ASSERT_TRUE(x->hinzufuegen(i, zufallsvektor(gen, breite)));
        ASSERT_TRUE(x->entfernen(17));
        ASSERT_TRUE(x->sichern(datei));
    }
    // This one is never put to rest and serves as the reference. It asks for 16 places, yet
    // loading the 499 saved vectors must succeed.
    auto wach = Vektorindex::anlegen(breite, Skalar::F32, 16);
    ASSERT_TRUE(wach && wach->laden(datei));
    std::vector<std::vector<float>> anfragen;
    for (int i = 0; i < 8; ++i) anfragen.push_back(zufallsvektor(gen, breite));

    struct Fall {
        const char* name;
        // An ASSERT in such a function returns from that function only, so the checks in the loop
        // still run after it fails.
        std::function<void(Vektorindex&)> erste_nutzung;
    };
    const Fall faelle[] = {
        {"suchen", [&](Vektorindex& x) { ASSERT_TRUE(x.suchen(anfragen[0], 5)); }},
        {"gefiltert suchen",
         [&](Vektorindex& x) {
             ASSERT_TRUE(x.suchen(anfragen[0], 5, [](std::uint64_t id) { return id % 2 == 0; }));
         }},
        {"enthaelt", [](Vektorindex& x) { EXPECT_TRUE(x.enthaelt(3)); }},
        {"kopie", [](Vektorindex& x) { ASSERT_TRUE(x.kopie()); }},
        {"sichern", [&](Vektorindex& x) { ASSERT_TRUE(x.sichern(tmp.pfad() / "w.usearch")); }},
    };
    for (const auto& f : faelle) {
        // Each case loads anew, so that its call really is the first use after the rest.
        auto x = Vektorindex::anlegen(breite, Skalar::F32, 16);
        ASSERT_TRUE(x && x->laden(datei)) << f.name;
        x->ruhen();
        EXPECT_TRUE(x->abgebildet()) << f.name;
        // Asked while still at rest: ids 0 to 499 less the removed 17 leave 499.
        EXPECT_EQ(x->groesse(), 499u) << f.name;
        f.erste_nutzung(*x);
        EXPECT_EQ(x->groesse(), 499u) << f.name;
        EXPECT_FALSE(x->enthaelt(17)) << f.name;
        for (const auto& a : anfragen) {
            auto ist = x->suchen(a, 10);
            auto soll = wach->suchen(a, 10);
            ASSERT_TRUE(ist && soll) << f.name;
            // Compared without tolerance, order included, since both indexes come from the same
            // file.
            EXPECT_EQ(*ist, *soll) << f.name;
        }
    }
    // A change of a resting file copies it into memory as of an awake one.
    auto x = Vektorindex::anlegen(breite, Skalar::F32, 16);
    ASSERT_TRUE(x && x->laden(datei));
    x->ruhen();
    // Id 1'000 is not among the file's ids, so the size grows from 499 to 500; its vector is the
    // query below, which must find it first.
    ASSERT_TRUE(x->hinzufuegen(1'000, anfragen[1]));
    EXPECT_FALSE(x->abgebildet());
    EXPECT_EQ(x->groesse(), 500u);
    auto t = x->suchen(anfragen[1], 1);
    ASSERT_TRUE(t && t->size() == 1);
    EXPECT_EQ(t->front().first, 1'000u);
    // An id from the file must outlast the change too.
    EXPECT_TRUE(x->enthaelt(3));
}

}  // namespace
}  // namespace kelvo::search
