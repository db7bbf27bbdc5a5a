// The vector part past the vector file: sealed pieces, their files, and a
// process killed while it seals them.

#include "search/stuecke.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <string>

#include "search/nachtrag.hpp"
#include "search/testdata/abbruch.hpp"
#include "search/testdata/suchindextest.hpp"
#include "search/testdata/vorbild.hpp"

namespace kelvo::search {
namespace {

namespace fs = std::filesystem;
using suchtest::datei_lesen;
using suchtest::datei_schreiben;
using suchtest::erwarte_gleich;
using suchtest::TempOrdner;
using suchtest::Vorbild;
using suchtest::zufallsvektor;

constexpr std::size_t breite = 8;
constexpr std::size_t stueckgroesse = 40;

Suchindex oeffnen(const fs::path& ordner, std::size_t stueck = stueckgroesse) {
    auto index = suchtest::oeffnen(ordner, breite);
    suchindex_stueckgroesse_setzen(index, stueck);
    return index;
}

// Closes the index before it opens the folder again.
void wieder_oeffnen(std::optional<Suchindex>& index, const fs::path& ordner) {
    index.reset();
    index.emplace(oeffnen(ordner));
}

std::string schluessel(int i) { return "konto/" + std::to_string(i) + "@beispiel.de"; }

void erwarte_schluessel(const Suchindex& index, const Vorbild& vorbild, const char* stufe) {
    std::vector<std::string> soll;
    for (const auto& [key, v] : vorbild.alle()) soll.push_back(key);
    auto ist = suchindex_schluessel(index);
    ASSERT_TRUE(ist) << stufe;
    EXPECT_EQ(*ist, soll) << stufe;
}

// Changes beyond a piece's worth seal the layer as a piece; later changes
// replace and remove vectors of the vector file and of earlier pieces, keys
// come back under new ids. Searches, counts, lookups and the key walk answer
// as the plain index in memory does, after each save, each restart and while
// a piece is still in the layer; the vector file is never written again.
TEST(Stuecke, SuchenAntwortenWieDerIndexImSpeicher) {
    TempOrdner tmp;
    const fs::path nachtrag = tmp.pfad() / nachtragsdatei_name;
    Vorbild vorbild(breite);
    suchtest::Beide beide(vorbild, 5, schluessel);
    const auto setzen = std::bind_front(&suchtest::Beide::setzen, &beide);
    const auto entfernen = std::bind_front(&suchtest::Beide::entfernen, &beide);
    const auto sichern = [](Suchindex& index) {
        auto s = suchindex_vektoren_sichern_bei_bedarf(index, true);
        ASSERT_TRUE(s) << s.error().text();
    };
    std::string vektordatei;
    {
        auto index = oeffnen(tmp.pfad());
        for (int i = 0; i < 60; ++i) setzen(index, i);
        sichern(index);
        vektordatei = datei_lesen(tmp.pfad() / vektordatei_name);
        // Short of a piece: the layer.
        for (int i = 60; i < 80; ++i) setzen(index, i);
        sichern(index);
        EXPECT_TRUE(fs::exists(nachtrag));
        EXPECT_TRUE(stuecke_finden(tmp.pfad()).ganz.empty());
        // A piece's worth: new keys, keys of the file removed and set anew.
        for (int i = 80; i < 100; ++i) setzen(index, i);
        for (int i = 0; i < 60; i += 7) entfernen(index, i);
        for (int i = 3; i < 60; i += 11) setzen(index, i);
        entfernen(index, 85);
        erwarte_gleich(index, vorbild, "vor dem ersten Stück");
        sichern(index);
        EXPECT_FALSE(fs::exists(nachtrag));
        EXPECT_EQ(stuecke_finden(tmp.pfad()).ganz, std::vector<std::size_t>{1});
        erwarte_gleich(index, vorbild, "nach dem ersten Stück");
        erwarte_schluessel(index, vorbild, "nach dem ersten Stück");
    }
    {
        auto index = oeffnen(tmp.pfad());
        EXPECT_EQ(suchindex_ladestand(index),
                  (Vektorladestand{Vektorladestand::Kind::Geladen, vorbild.size(), {}}));
        erwarte_gleich(index, vorbild, "nach dem Neustart");
        // Keys of the first piece and of the file removed or set anew, a
        // removed key back under a new id, all in the layer.
        for (int i = 62; i < 100; i += 5) entfernen(index, i);
        for (int i = 61; i < 100; i += 9) setzen(index, i);
        for (int i = 1; i < 60; i += 13) setzen(index, i);
        setzen(index, 0);
        setzen(index, 85);
        sichern(index);
        EXPECT_TRUE(fs::exists(nachtrag));
        erwarte_gleich(index, vorbild, "im Nachtrag über dem Stück");
        for (int i = 100; i < 130; ++i) setzen(index, i);
        sichern(index);
        EXPECT_EQ(stuecke_finden(tmp.pfad()).ganz, (std::vector<std::size_t>{1, 2}));
        erwarte_gleich(index, vorbild, "nach dem zweiten Stück");
        // A key of the first piece removed by the second, set again in the layer.
        setzen(index, 67);
        entfernen(index, 101);
        sichern(index);
    }
    {
        auto index = oeffnen(tmp.pfad());
        erwarte_gleich(index, vorbild, "nach dem zweiten Neustart");
        erwarte_schluessel(index, vorbild, "nach dem zweiten Neustart");
        for (int i = 130; i < 175; ++i) setzen(index, i);
        for (int i = 0; i < 175; i += 4) entfernen(index, i);
        sichern(index);
        EXPECT_EQ(stuecke_finden(tmp.pfad()).ganz, (std::vector<std::size_t>{1, 2, 3}));
    }
    auto index = oeffnen(tmp.pfad());
    erwarte_gleich(index, vorbild, "nach dem dritten Neustart");
    erwarte_schluessel(index, vorbild, "nach dem dritten Neustart");
    EXPECT_EQ(datei_lesen(tmp.pfad() / vektordatei_name), vektordatei);
    // A new width starts empty and takes the pieces with it.
    ASSERT_TRUE(suchindex_vektorbreite_setzen(index, 4));
    EXPECT_EQ(suchindex_vektoranzahl(index), 0u);
    EXPECT_TRUE(stuecke_finden(tmp.pfad()).ganz.empty());
}

// Pieces on disk that do not fit: a piece left unfinished by a crash is
// passed over and written anew; a damaged removal list or a key map of
// another piece leaves the vector part empty to be embedded again, as
// damaged vector files do.
TEST(Stuecke, UnpassendeStueckeBeimOeffnen) {
    TempOrdner vorlage;
    std::mt19937 gen(9);
    Vorbild vorbild(breite);
    {
        auto index = oeffnen(vorlage.pfad());
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < 45; ++i) {
                const int n = round * 45 + i;
                auto v = zufallsvektor(gen, breite);
                ASSERT_TRUE(suchindex_vektor_setzen(index, schluessel(n), v));
                vorbild.setzen(schluessel(n), std::move(v));
            }
            if (round == 2) {
                suchindex_entfernen(index, schluessel(3));
                vorbild.entfernen(schluessel(3));
            }
            ASSERT_TRUE(suchindex_vektoren_sichern_bei_bedarf(index, true));
        }
    }
    ASSERT_EQ(stuecke_finden(vorlage.pfad()).ganz, (std::vector<std::size_t>{1, 2}));
    const auto eins = stueckdateien(vorlage.pfad(), 1);
    const auto zwei = stueckdateien(vorlage.pfad(), 2);
    struct Fall {
        const char* name;
        std::function<void(const fs::path&)> aendern;
        bool geladen;
    };
    const std::vector<Fall> faelle{
        {"unfertiges drittes Stück",
         [&](const fs::path& o) {
             fs::copy_file(eins.vektoren, stueckdateien(o, 3).vektoren);
             fs::copy_file(eins.weg, stueckdateien(o, 3).weg);
         },
         true},
        {"Wegliste abgeschnitten",
         [&](const fs::path& o) {
             const auto w = datei_lesen(zwei.weg);
             datei_schreiben(stueckdateien(o, 2).weg, w.substr(0, w.size() - 3));
         },
         false},
        {"Wegliste fehlt", [&](const fs::path& o) { fs::remove(stueckdateien(o, 2).weg); }, false},
        {"Zuordnung des anderen Stücks",
         [&](const fs::path& o) {
             fs::copy_file(eins.schluessel, stueckdateien(o, 2).schluessel,
                           fs::copy_options::overwrite_existing);
         },
         false},
    };
    for (const auto& fall : faelle) {
        TempOrdner tmp;
        fs::copy(vorlage.pfad(), tmp.pfad(), fs::copy_options::recursive);
        fall.aendern(tmp.pfad());
        std::optional<Suchindex> index;
        wieder_oeffnen(index, tmp.pfad());
        if (!fall.geladen) {
            EXPECT_EQ(suchindex_ladestand(*index).kind, Vektorladestand::Kind::Verworfen)
                << fall.name;
            EXPECT_EQ(suchindex_vektoranzahl(*index), 0u) << fall.name;
            // Embedded again, the part is written anew without the old pieces.
            ASSERT_TRUE(
                suchindex_vektor_setzen(*index, schluessel(0), vorbild.alle().begin()->second));
            ASSERT_TRUE(suchindex_vektoren_sichern_bei_bedarf(*index, true));
            EXPECT_TRUE(stuecke_finden(tmp.pfad()).ganz.empty()) << fall.name;
            wieder_oeffnen(index, tmp.pfad());
            EXPECT_EQ(suchindex_vektoranzahl(*index), 1u) << fall.name;
            continue;
        }
        EXPECT_EQ(suchindex_ladestand(*index).kind, Vektorladestand::Kind::Geladen) << fall.name;
        erwarte_gleich(*index, vorbild, fall.name);
        for (int i = 200; i < 245; ++i) {
            auto v = zufallsvektor(gen, breite);
            ASSERT_TRUE(suchindex_vektor_setzen(*index, schluessel(i), v));
            vorbild.setzen(schluessel(i), std::move(v));
        }
        ASSERT_TRUE(suchindex_vektoren_sichern_bei_bedarf(*index, true));
        EXPECT_EQ(stuecke_finden(tmp.pfad()).ganz, (std::vector<std::size_t>{1, 2, 3}))
            << fall.name;
        wieder_oeffnen(index, tmp.pfad());
        erwarte_gleich(*index, vorbild, fall.name);
    }
}

// The removal list's form: what it writes reads back; what is not its form is refused.
TEST(Stuecke, WeglisteLiestWasSieSchreibt) {
    const auto bytes = [](const std::string& s) {
        return std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
    };
    for (const std::vector<std::uint64_t>& ids :
         {std::vector<std::uint64_t>{}, {7}, {0, 1, 2, 1ull << 40, ~0ull}}) {
        const auto text = wegliste_schreiben(ids);
        auto gelesen = wegliste_lesen(bytes(text));
        ASSERT_TRUE(gelesen) << gelesen.error();
        EXPECT_EQ(*gelesen, ids);
    }
    const auto gut = wegliste_schreiben(std::vector<std::uint64_t>{3, 9});
    std::string absteigend = wegliste_schreiben(std::vector<std::uint64_t>{9, 3});
    std::string falsche_summe = gut;
    falsche_summe[30] ^= 1;
    for (const auto& [name, text] : std::vector<std::pair<const char*, std::string>>{
             {"leer", ""},
             {"fremder Kopf", "KVWEG002" + gut.substr(8)},
             {"abgeschnitten", gut.substr(0, gut.size() - 1)},
             {"verlängert", gut + std::string(8, '\0')},
             {"Prüfsumme", falsche_summe},
             {"absteigend", absteigend},
         })
        EXPECT_FALSE(wegliste_lesen(bytes(text))) << name;
}

constexpr const char* kAuftrag = "KELVO_STUECKE_KIND";
constexpr int im_file = 60;
constexpr int je_stueck = static_cast<int>(stueckgroesse);

std::vector<float> vektor_von(int i) {
    std::vector<float> v(breite);
    for (std::size_t k = 0; k < breite; ++k)
        v[k] = static_cast<float>(((i + 1) * 2654435761u >> (k * 3)) % 1000) - 500.0f;
    return v;
}

// The key each round removes: one of the round before last.
int entfernt_in(int runde) { return (runde - 2) * je_stueck + 7; }

// The child's half: each save seals a piece of new keys (and removes a key
// of an earlier piece) until it is killed, and after each says how many
// rounds are saved.
TEST(StueckeKind, Versiegeln) {
    const char* ordner = std::getenv(kAuftrag);
    if (ordner == nullptr) GTEST_SKIP() << "nur als Kindprozess";
    auto index = oeffnen(ordner);
    for (int runde = 0;; ++runde) {
        for (int i = 0; i < je_stueck; ++i)
            ASSERT_TRUE(suchindex_vektor_setzen(index, schluessel(runde * je_stueck + i),
                                                vektor_von(runde * je_stueck + i)));
        if (runde >= 2) suchindex_entfernen(index, schluessel(entfernt_in(runde)));
        ASSERT_TRUE(suchindex_vektoren_sichern_bei_bedarf(index, true));
        suchtest::stand_schreiben(ordner, runde + 1);
    }
}

// Killed at any point of sealing a piece, the child leaves files that open
// with every key of every save it finished; a piece it did not finish is
// either whole or not there, and the next save goes on from there.
TEST(Stuecke, EinAbbruchBeimVersiegelnVerliertNichtsGesichertes) {
    TempOrdner tmp;
    {
        auto index = oeffnen(tmp.pfad());
        for (int i = 0; i < im_file; ++i)
            ASSERT_TRUE(
                suchindex_vektor_setzen(index, "f/" + std::to_string(i), vektor_von(100000 + i)));
        ASSERT_TRUE(suchindex_vektoren_sichern_bei_bedarf(index, true));
    }
    const int gesichert =
        suchtest::kind_toeten_bei("--gtest_filter=StueckeKind.*", kAuftrag, tmp.pfad(), 8);
    ASSERT_GE(gesichert, 8) << "das Kind kam nicht so weit";

    std::optional<Suchindex> index;
    wieder_oeffnen(index, tmp.pfad());
    ASSERT_EQ(suchindex_ladestand(*index).kind, Vektorladestand::Kind::Geladen);
    // Whole rounds only: the saved ones, perhaps the one under way.
    const std::size_t anzahl = suchindex_vektoranzahl(*index);
    const auto runden_gezaehlt = [&](int runden) {
        return static_cast<std::size_t>(im_file + runden * je_stueck - std::max(runden - 2, 0));
    };
    const int runden = anzahl == runden_gezaehlt(gesichert) ? gesichert : gesichert + 1;
    ASSERT_EQ(anzahl, runden_gezaehlt(runden));
    for (int n = 0; n < runden * je_stueck; ++n) {
        const bool weg = n % je_stueck == 7 && n / je_stueck + 2 < runden;
        EXPECT_EQ(suchindex_hat_vektor(*index, schluessel(n)), !weg) << n;
    }
    EXPECT_FALSE(suchindex_hat_vektor(*index, schluessel(runden * je_stueck)));
    for (int n : {0, gesichert * je_stueck - 1, 8}) {
        auto t = suchindex_vektorsuche(*index, vektor_von(n), 1);
        ASSERT_TRUE(t && t->size() == 1) << n;
        EXPECT_EQ(t->front().first, schluessel(n));
    }
    for (int i = 0; i < je_stueck; ++i)
        ASSERT_TRUE(
            suchindex_vektor_setzen(*index, "neu/" + std::to_string(i), vektor_von(5000 + i)));
    ASSERT_TRUE(suchindex_vektoren_sichern_bei_bedarf(*index, true));
    wieder_oeffnen(index, tmp.pfad());
    EXPECT_EQ(suchindex_vektoranzahl(*index), anzahl + je_stueck);
}

}  // namespace
}  // namespace kelvo::search
