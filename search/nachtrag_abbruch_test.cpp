// A process killed while it appends to the layer, and the next opening.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "search/nachtrag.hpp"
#include "search/testdata/abbruch.hpp"
#include "search/testdata/suchindextest.hpp"

namespace kelvo::search {
namespace {

namespace fs = std::filesystem;
using suchtest::oeffnen;
using suchtest::TempOrdner;

constexpr const char* kAuftrag = "KELVO_NACHTRAG_KIND";
constexpr std::size_t breite = 8;
constexpr int im_file = 2'000;
constexpr int je_stueck = 20;

std::string schluessel(int i) { return "n/" + std::to_string(i); }

// Each key's vector, so that a search can find each key by its own.
std::vector<float> vektor_von(int i) {
    std::vector<float> v(breite);
    for (std::size_t k = 0; k < breite; ++k)
        v[k] = static_cast<float>(((i + 1) * 2654435761u >> (k * 3)) % 1000) - 500.0f;
    return v;
}

// The child's half: appends pieces of new keys until it is killed, and after
// each save says how many are saved.
TEST(NachtragKind, Anhaengen) {
    const char* ordner = std::getenv(kAuftrag);
    if (ordner == nullptr) GTEST_SKIP() << "nur als Kindprozess";
    auto index = oeffnen(ordner, breite);
    for (int i = 0; i < im_file - je_stueck; ++i) {
        ASSERT_TRUE(suchindex_vektor_setzen(index, schluessel(i), vektor_von(i)));
        if (i % je_stueck == je_stueck - 1) {
            ASSERT_TRUE(suchindex_vektoren_sichern_bei_bedarf(index, true));
            suchtest::stand_schreiben(ordner, i + 1);
        }
    }
    std::_Exit(0);
}

// Killed at any point of an append, the child leaves a layer that opens with
// every key of every save it finished and, beyond them, only whole pieces;
// the next save goes on from there.
TEST(Nachtrag, EinAbbruchBeimAnhaengenVerliertNichtsGesichertes) {
    TempOrdner tmp;
    {
        auto index = oeffnen(tmp.pfad(), breite);
        for (int i = 0; i < im_file; ++i)
            ASSERT_TRUE(
                suchindex_vektor_setzen(index, "f/" + std::to_string(i), vektor_von(im_file + i)));
        ASSERT_TRUE(suchindex_vektoren_sichern_bei_bedarf(index, true));
    }
    // Killed once some pieces are in, while it goes on appending.
    const int gesichert = suchtest::kind_toeten_bei("--gtest_filter=NachtragKind.*", kAuftrag,
                                                    tmp.pfad(), 10 * je_stueck);
    ASSERT_GE(gesichert, 10 * je_stueck) << "das Kind kam nicht so weit";

    std::size_t anzahl = 0;
    int da = 0;
    {
        auto index = oeffnen(tmp.pfad(), breite);
        EXPECT_EQ(suchindex_ladestand(index).kind, Vektorladestand::Kind::Geladen);
        anzahl = suchindex_vektoranzahl(index);
        ASSERT_GE(anzahl, static_cast<std::size_t>(im_file + gesichert));
        da = static_cast<int>(anzahl) - im_file;
        EXPECT_EQ(da % je_stueck, 0) << "nur ganze Stücke";
        for (int i = 0; i < da; ++i) EXPECT_TRUE(suchindex_hat_vektor(index, schluessel(i))) << i;
        EXPECT_FALSE(suchindex_hat_vektor(index, schluessel(da)));
        for (int i : {0, gesichert - 1, da - 1}) {
            auto t = suchindex_vektorsuche(index, vektor_von(i), 1);
            ASSERT_TRUE(t && t->size() == 1) << i;
            EXPECT_EQ(t->front().first, schluessel(i));
        }
        ASSERT_TRUE(suchindex_vektor_setzen(index, schluessel(da), vektor_von(da)));
        ASSERT_TRUE(suchindex_vektoren_sichern_bei_bedarf(index, true));
    }
    auto wieder = oeffnen(tmp.pfad(), breite);
    EXPECT_EQ(suchindex_vektoranzahl(wieder), anzahl + 1);
    EXPECT_TRUE(suchindex_hat_vektor(wieder, schluessel(da)));
}

}  // namespace
}  // namespace kelvo::search
