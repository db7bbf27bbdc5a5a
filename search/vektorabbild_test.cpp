#include "search/vektorindex.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "platform/system.hpp"
#include "platform/testdata/testordner.hpp"
#include "search/suchindex.hpp"
#include "search/testdata/suchindextest.hpp"

namespace kelvo::search {
namespace {

namespace fs = std::filesystem;
using platform::test::Testordner;

// A store written by an earlier version: 400 keys of width 8, every 7th
// removed and every 11th set anew, saved; `treffer.txt` holds what that
// version answered to twelve queries.
fs::path altbestand() {
    const char* wurzel = std::getenv("KELVO_SOURCE_DIR");
    return fs::path(wurzel ? wurzel : ".") / "search" / "testdata" / "altbestand";
}

// The numbers the store and its queries were made from, independent of the
// standard library's distributions.
struct Lcg {
    std::uint64_t s;
    float naechste() {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<float>(static_cast<std::int64_t>(s >> 40) - (1 << 23)) / (1 << 23);
    }
    std::vector<float> vektor(std::size_t breite = 8) {
        std::vector<float> v(breite);
        for (auto& x : v) x = naechste();
        return v;
    }
};

using Treffer = std::vector<std::pair<std::string, float>>;

std::map<int, Treffer> alte_treffer() {
    std::map<int, Treffer> treffer;
    std::ifstream in(altbestand() / "treffer.txt");
    int anfrage = 0;
    std::string key;
    float naehe = 0;
    while (in >> anfrage >> key >> naehe) treffer[anfrage].emplace_back(key, naehe);
    return treffer;
}

void altbestand_kopieren(const fs::path& ziel) {
    for (const char* datei : {"vektoren.usearch", "vektoren.schluessel.json"})
        fs::copy_file(altbestand() / datei, ziel / datei);
}

std::string datei_lesen(const fs::path& pfad) {
    std::ifstream in(pfad, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void erwarte_gleich(const Treffer& ist, const Treffer& soll, int anfrage) {
    ASSERT_EQ(ist.size(), soll.size()) << "Anfrage " << anfrage;
    for (std::size_t i = 0; i < ist.size(); ++i) {
        EXPECT_EQ(ist[i].first, soll[i].first) << "Anfrage " << anfrage << ", Rang " << i;
        EXPECT_NEAR(ist[i].second, soll[i].second, 1e-6) << "Anfrage " << anfrage;
    }
}

// The files an earlier version saved open as they are and answer every
// query as that version did, and the store goes on from there: a change,
// a save and the next opening.
TEST(Vektorabbild, EinAlterBestandOeffnetUndAntwortetWieZuvor) {
    Testordner tmp;
    altbestand_kopieren(tmp.pfad());
    const auto soll = alte_treffer();
    ASSERT_EQ(soll.size(), 12u);
    // Every 7th of 0..399 removed, five of them set anew.
    constexpr std::size_t behalten = 400 - 58 + 5;
    {
        auto index = suchindex_am_ordner_oeffnen(tmp.pfad(), Vektoreinstellungen{.breite = 8});
        ASSERT_TRUE(index) << index.error().text();
        EXPECT_EQ(suchindex_ladestand(*index),
                  (Vektorladestand{Vektorladestand::Kind::Geladen, behalten, {}}));
        EXPECT_EQ(suchindex_vektoranzahl(*index), behalten);
        EXPECT_FALSE(suchindex_hat_vektor(*index, "konto/7@beispiel.de"));
        Lcg anfragen{4711};
        for (int a = 0; a < 12; ++a) {
            auto ist = suchindex_vektorsuche(*index, anfragen.vektor(), 10);
            ASSERT_TRUE(ist) << ist.error().text();
            erwarte_gleich(*ist, soll.at(a), a);
        }

        // The nearest of the first query goes, a new key comes at its place.
        const std::string weg = soll.at(0).front().first;
        suchindex_entfernen(*index, weg);
        Lcg erste{4711};
        const auto anfrage = erste.vektor();
        ASSERT_TRUE(suchindex_vektor_setzen(*index, "konto/neu@beispiel.de", anfrage));
        auto ist = suchindex_vektorsuche(*index, anfrage, 10);
        ASSERT_TRUE(ist);
        ASSERT_FALSE(ist->empty());
        EXPECT_EQ(ist->front().first, "konto/neu@beispiel.de");
        EXPECT_NEAR(ist->front().second, 1.0f, 1e-5);
        for (const auto& [key, naehe] : *ist) EXPECT_NE(key, weg);
        ASSERT_TRUE(suchindex_vektoren_sichern_bei_bedarf(*index, true));
    }
    auto wieder = suchindex_am_ordner_oeffnen(tmp.pfad(), Vektoreinstellungen{.breite = 8});
    ASSERT_TRUE(wieder);
    EXPECT_EQ(suchindex_ladestand(*wieder),
              (Vektorladestand{Vektorladestand::Kind::Geladen, behalten, {}}));
    EXPECT_TRUE(suchindex_hat_vektor(*wieder, "konto/neu@beispiel.de"));
    Lcg erste{4711};
    auto ist = suchindex_vektorsuche(*wieder, erste.vektor(), 10);
    ASSERT_TRUE(ist && !ist->empty());
    EXPECT_EQ(ist->front().first, "konto/neu@beispiel.de");
    EXPECT_FALSE(suchindex_hat_vektor(*wieder, soll.at(0).front().first));
}

// A loaded file is read in place: changes are made in a copy in memory and
// never reach the file, which only a save replaces.
TEST(Vektorabbild, AenderungenLandenImSpeicherNichtInDerDatei) {
    Testordner tmp;
    altbestand_kopieren(tmp.pfad());
    const fs::path datei = tmp.pfad() / "vektoren.usearch";
    const std::string vorher = datei_lesen(datei);
    Lcg g{99};
    const auto neu = g.vektor();

    struct Fall {
        const char* name;
        std::function<std::expected<void, std::string>(Vektorindex&)> aendern;
        std::size_t groesse;
    };
    const Fall faelle[] = {
        {"hinzufuegen", [&](Vektorindex& x) { return x.hinzufuegen(1'000'000, neu); }, 348},
        {"entfernen", [](Vektorindex& x) { return x.entfernen(1); }, 346},
        {"reservieren", [](Vektorindex& x) { return x.reservieren(5'000); }, 347},
    };
    for (const auto& f : faelle) {
        auto x = Vektorindex::anlegen(8, Skalar::F32, 16);
        ASSERT_TRUE(x);
        ASSERT_TRUE(x->laden(datei)) << f.name;
        EXPECT_TRUE(x->abgebildet()) << f.name;
        EXPECT_EQ(x->groesse(), 347u) << f.name;
        EXPECT_TRUE(x->enthaelt(1)) << f.name;
        // Removing what is not there changes nothing, so copies nothing.
        ASSERT_TRUE(x->entfernen(7));
        EXPECT_TRUE(x->abgebildet()) << f.name;

        auto r = f.aendern(*x);
        ASSERT_TRUE(r) << f.name << ": " << r.error();
        EXPECT_FALSE(x->abgebildet()) << f.name;
        EXPECT_EQ(x->groesse(), f.groesse) << f.name;
        EXPECT_GE(x->kapazitaet(), x->groesse() + 1) << f.name;
        // The copy goes on taking changes.
        ASSERT_TRUE(x->hinzufuegen(2'000'000, neu)) << f.name;
        auto t = x->suchen(neu, 1);
        ASSERT_TRUE(t && t->size() == 1) << f.name;
        EXPECT_NEAR(t->front().second, 0.0f, 1e-5) << f.name;
        EXPECT_EQ(datei_lesen(datei), vorher) << f.name;
    }
}

// A file cut short anywhere is refused with the reason, never read past
// its end; an empty file too.
TEST(Vektorabbild, GekuerzteDateienWerdenAbgelehnt) {
    Testordner tmp;
    const std::string ganz = datei_lesen(altbestand() / "vektoren.usearch");
    const std::size_t laengen[] = {0,
                                   4,
                                   8,
                                   100,
                                   8 + 347 * 8 * 4 - 1,
                                   8 + 347 * 8 * 4 + 64,
                                   ganz.size() / 2,
                                   ganz.size() - 100,
                                   ganz.size() - 1};
    for (std::size_t laenge : laengen) {
        const fs::path datei = tmp / ("gekuerzt_" + std::to_string(laenge));
        std::ofstream(datei, std::ios::binary) << ganz.substr(0, laenge);
        auto x = Vektorindex::anlegen(8, Skalar::F32, 16);
        ASSERT_TRUE(x);
        auto r = x->laden(datei);
        EXPECT_FALSE(r) << laenge;
        EXPECT_EQ(x->groesse(), 0u) << laenge;
        EXPECT_FALSE(x->abgebildet()) << laenge;
        // The index stays usable as it was.
        EXPECT_TRUE(x->hinzufuegen(1, Lcg{laenge}.vektor())) << laenge;
    }
}

// Opening a large store holds its vectors in the file, not in memory: the
// memory grows by a part of the file's size (the per-entry tables, some
// 150 bytes under the sanitizers against 400 in the file), and a search walks
// only some of its pages.
TEST(Vektorabbild, DasLadenHaeltDieVektorenNichtImSpeicher) {
    Testordner tmp;
    constexpr std::size_t breite = 64;
    constexpr std::size_t anzahl = 5'000;
    Lcg g{5};
    {
        auto x = Vektorindex::anlegen(breite, Skalar::F32, anzahl + 1);
        ASSERT_TRUE(x);
        for (std::size_t i = 0; i < anzahl; ++i) ASSERT_TRUE(x->hinzufuegen(i, g.vektor(breite)));
        ASSERT_TRUE(x->sichern(tmp / "gross.usearch"));
    }
    const auto dateigroesse = fs::file_size(tmp / "gross.usearch");
    ASSERT_GT(dateigroesse, anzahl * breite * 4);

    auto x = Vektorindex::anlegen(breite, Skalar::F32, 16);
    ASSERT_TRUE(x);
    const std::size_t vorher = platform::anonym_belegt();
    ASSERT_TRUE(x->laden(tmp / "gross.usearch"));
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(x->suchen(g.vektor(breite), 40));
    const std::size_t nachher = platform::anonym_belegt();
    EXPECT_EQ(x->groesse(), anzahl);
    EXPECT_LT(nachher - std::min(nachher, vorher), dateigroesse / 2)
        << "vorher " << vorher << ", nachher " << nachher << ", Datei " << dateigroesse;
}

}  // namespace
}  // namespace kelvo::search
