#include "search/nachtrag.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "platform/system.hpp"
#include "search/testdata/suchindextest.hpp"
#include "search/testdata/vorbild.hpp"

namespace kelvo::search {
namespace {

namespace fs = std::filesystem;
using platform::anonym_belegt;
using suchtest::datei_lesen;
using suchtest::datei_schreiben;
using suchtest::erwarte_gleich;
using suchtest::oeffnen;
using suchtest::TempOrdner;
using suchtest::Vorbild;
using suchtest::zufallsvektor;

constexpr std::size_t breite = 8;

std::string schluessel(int i) { return "konto/" + std::to_string(i) + "@beispiel.de"; }

// Vectors set, set anew and removed after the vector file was written go
// into the layer; searches, counts and lookups answer as the plain index in
// memory does, before and after a save, after a restart, while a piece is
// still being made, and after the rewrite that takes the layer in.
TEST(Nachtrag, SuchenAntwortenWieDerIndexImSpeicher) {
    TempOrdner tmp;
    const fs::path nachtrag = tmp.pfad() / nachtragsdatei_name;
    Vorbild vorbild;
    suchtest::Beide beide(vorbild, 3, schluessel);
    const auto setzen = std::bind_front(&suchtest::Beide::setzen, &beide);
    const auto entfernen = std::bind_front(&suchtest::Beide::entfernen, &beide);
    {
        auto index = oeffnen(tmp.pfad(), breite);
        for (int i = 0; i < 300; ++i) setzen(index, i);
        ASSERT_TRUE(suchindex_vektoren_sichern_bei_bedarf(index, true));
        EXPECT_FALSE(fs::exists(nachtrag));
        const std::string vektordatei = datei_lesen(tmp.pfad() / vektordatei_name);

        // New keys, keys of the file removed and set anew, a new one removed again.
        for (int i = 300; i < 380; ++i) setzen(index, i);
        for (int i = 0; i < 300; i += 13) entfernen(index, i);
        for (int i = 5; i < 300; i += 29) setzen(index, i);
        entfernen(index, 310);
        erwarte_gleich(index, vorbild, "vor der Sicherung");
        ASSERT_TRUE(suchindex_vektoren_sichern_bei_bedarf(index, true));
        EXPECT_TRUE(fs::exists(nachtrag));
        EXPECT_EQ(datei_lesen(tmp.pfad() / vektordatei_name), vektordatei);
        erwarte_gleich(index, vorbild, "nach der Sicherung");
    }
    {
        auto index = oeffnen(tmp.pfad(), breite);
        EXPECT_EQ(suchindex_ladestand(index),
                  (Vektorladestand{Vektorladestand::Kind::Geladen, vorbild.size(), {}}));
        erwarte_gleich(index, vorbild, "nach dem Neustart");
        // A removed key of the layer set again, a key of the file removed, not yet saved.
        setzen(index, 310);
        entfernen(index, 1);
        setzen(index, 400);
        erwarte_gleich(index, vorbild, "im entstehenden Stück");
        ASSERT_TRUE(suchindex_vektoren_sichern_bei_bedarf(index, true));

        // As many records as the file holds vectors: both files are written anew.
        for (int i = 401; i < 700; ++i) setzen(index, i);
        ASSERT_TRUE(suchindex_vektoren_sichern_bei_bedarf(index, true));
        EXPECT_FALSE(fs::exists(nachtrag));
        erwarte_gleich(index, vorbild, "nach der Verdichtung");
        entfernen(index, 402);
        ASSERT_TRUE(suchindex_vektoren_sichern_bei_bedarf(index, true));
    }
    auto index = oeffnen(tmp.pfad(), breite);
    erwarte_gleich(index, vorbild, "nach dem zweiten Neustart");
}

// The records of the layer's file, and the ids they name.
std::pair<std::size_t, std::size_t> schichtsaetze(const fs::path& datei) {
    const std::string bytes = datei_lesen(datei);
    std::vector<std::uint64_t> ausgerichtet((bytes.size() + 7) / 8);
    std::memcpy(ausgerichtet.data(), bytes.data(), bytes.size());
    std::size_t saetze = 0;
    std::set<std::uint64_t> ids;
    auto r =
        nachtrag_lesen({reinterpret_cast<const std::uint8_t*>(ausgerichtet.data()), bytes.size()},
                       breite, [&](const Nachtragseintrag& e) {
                           ++saetze;
                           ids.insert(e.id);
                       });
    EXPECT_TRUE(r) << r.error();
    return {saetze, ids.size()};
}

// Keys set again and again between saves (a busy day's mail embedded anew):
// each piece holds an id once, with its last vector, and the layer's limit
// counts the ids it names, not its records, so six saves of the same 30 keys
// beside a file of 100 vectors leave the vector file as it is. Searches
// answer as the plain index in memory, also after a restart.
TEST(Nachtrag, EinStueckHaeltJedeIdEinmalDieGrenzeZaehltIds) {
    TempOrdner tmp;
    const fs::path nachtrag = tmp.pfad() / nachtragsdatei_name;
    Vorbild vorbild;
    suchtest::Beide beide(vorbild, 5, schluessel);
    {
        auto index = oeffnen(tmp.pfad(), breite);
        for (int i = 0; i < 100; ++i) beide.setzen(index, i);
        ASSERT_TRUE(suchindex_vektoren_sichern_bei_bedarf(index, true));
        const std::string vektordatei = datei_lesen(tmp.pfad() / vektordatei_name);
        for (std::size_t runde = 1; runde <= 6; ++runde) {
            SCOPED_TRACE(runde);
            // Keys of the vector file and new ones, each set three times.
            for (int mal = 0; mal < 3; ++mal)
                for (int i = 0; i < 15; ++i) {
                    beide.setzen(index, i);
                    beide.setzen(index, 100 + i);
                }
            ASSERT_TRUE(suchindex_vektoren_sichern_bei_bedarf(index, true));
            EXPECT_EQ(schichtsaetze(nachtrag), std::pair(30 * runde, std::size_t{30}));
            EXPECT_EQ(datei_lesen(tmp.pfad() / vektordatei_name), vektordatei);
        }
        erwarte_gleich(index, vorbild, "nach den Sicherungen");
    }
    auto index = oeffnen(tmp.pfad(), breite);
    erwarte_gleich(index, vorbild, "nach dem Neustart");
}

// Appends a piece of each change in `aenderungen` and answers the file's
// length after each.
std::vector<std::size_t> stuecke_anhaengen(const fs::path& ordner,
                                           const std::vector<std::function<void(Suchindex&)>>& je) {
    std::vector<std::size_t> laengen;
    auto index = oeffnen(ordner, breite);
    for (const auto& aendern : je) {
        aendern(index);
        EXPECT_TRUE(suchindex_vektoren_sichern_bei_bedarf(index, true));
        laengen.push_back(fs::file_size(ordner / nachtragsdatei_name));
    }
    return laengen;
}

// A crash while a piece was appended leaves its tail cut short, filled with
// zeros or with other bytes: the opening drops that piece and keeps every
// one before, and the next save goes on from there. A head cut short drops
// the layer; the vector file still answers.
TEST(Nachtrag, EinAbgerissenesEndeFaelltWegDasUebrigeBleibt) {
    TempOrdner vorlage;
    const std::vector<float> a{1, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<float> b{0, 1, 0, 0, 0, 0, 0, 0};
    const std::vector<float> c{0, 0, 1, 0, 0, 0, 0, 0};
    std::vector<std::size_t> laengen;
    {
        auto index = oeffnen(vorlage.pfad(), breite);
        std::mt19937 gen(1);
        for (int i = 0; i < 20; ++i)
            ASSERT_TRUE(suchindex_vektor_setzen(index, schluessel(i), zufallsvektor(gen, breite)));
        ASSERT_TRUE(suchindex_vektoren_sichern_bei_bedarf(index, true));
    }
    laengen =
        stuecke_anhaengen(vorlage.pfad(), {
                                              [&](Suchindex& x) {
                                                  ASSERT_TRUE(suchindex_vektor_setzen(x, "k/a", a));
                                                  suchindex_entfernen(x, schluessel(3));
                                              },
                                              [&](Suchindex& x) {
                                                  ASSERT_TRUE(suchindex_vektor_setzen(x, "k/b", b));
                                                  suchindex_entfernen(x, schluessel(4));
                                              },
                                          });
    ASSERT_EQ(laengen.size(), 2u);
    const std::string ganz = datei_lesen(vorlage.pfad() / nachtragsdatei_name);
    ASSERT_EQ(ganz.size(), laengen[1]);
    const std::size_t erstes = laengen[0];

    struct Fall {
        const char* name;
        std::string datei;
        bool erstes_stueck;  // the first piece's changes are in
    };
    std::string gekippt = ganz;
    gekippt[erstes + 20] = static_cast<char>(gekippt[erstes + 20] ^ 0x40);
    const Fall faelle[] = {
        {"ganz", ganz, true},
        {"im_zweiten_kopf", ganz.substr(0, erstes + 7), true},
        {"im_zweiten_inhalt", ganz.substr(0, erstes + 30), true},
        {"ein_byte_zu_kurz", ganz.substr(0, ganz.size() - 1), true},
        {"nullen_statt_des_zweiten",
         ganz.substr(0, erstes) + std::string(ganz.size() - erstes, '\0'), true},
        {"fremde_bytes_dahinter", ganz + "\x4b\x56\x53\x54\x10\x00\x00\x00garbage!", true},
        {"zweites_gekippt", gekippt, true},
        {"kopf_zu_kurz", ganz.substr(0, 10), false},
        {"leer", "", false},
    };
    for (const auto& f : faelle) {
        TempOrdner tmp;
        for (const auto name : {vektordatei_name, schluesseldatei_name})
            fs::copy_file(vorlage.pfad() / name, tmp.pfad() / name);
        datei_schreiben(tmp.pfad() / nachtragsdatei_name, f.datei);
        const bool zweites = f.datei == ganz || f.name == std::string("fremde_bytes_dahinter");
        {
            testing::internal::CaptureStderr();
            auto index = oeffnen(tmp.pfad(), breite);
            EXPECT_EQ(suchindex_ladestand(index).kind, Vektorladestand::Kind::Geladen) << f.name;
            (void)testing::internal::GetCapturedStderr();
            EXPECT_EQ(suchindex_hat_vektor(index, "k/a"), f.erstes_stueck) << f.name;
            EXPECT_EQ(suchindex_hat_vektor(index, schluessel(3)), !f.erstes_stueck) << f.name;
            EXPECT_EQ(suchindex_hat_vektor(index, "k/b"), zweites) << f.name;
            EXPECT_EQ(suchindex_hat_vektor(index, schluessel(4)), !zweites) << f.name;
            // Each piece adds one and removes one.
            EXPECT_EQ(suchindex_vektoranzahl(index), 20u) << f.name;
            auto t = suchindex_vektorsuche(index, a, 1);
            ASSERT_TRUE(t && t->size() == 1) << f.name;
            if (f.erstes_stueck) {
                EXPECT_EQ(t->front().first, "k/a") << f.name;
            }
            // The embedding sets again what was lost; the save goes on from the last whole piece.
            ASSERT_TRUE(suchindex_vektor_setzen(index, "k/c", c)) << f.name;
            ASSERT_TRUE(suchindex_vektoren_sichern_bei_bedarf(index, true)) << f.name;
        }
        auto wieder = oeffnen(tmp.pfad(), breite);
        EXPECT_TRUE(suchindex_hat_vektor(wieder, "k/c")) << f.name;
        EXPECT_EQ(suchindex_hat_vektor(wieder, "k/a"), f.erstes_stueck) << f.name;
        EXPECT_EQ(suchindex_hat_vektor(wieder, "k/b"), zweites) << f.name;
        auto t = suchindex_vektorsuche(wieder, c, 1);
        ASSERT_TRUE(t && t->size() == 1) << f.name;
        EXPECT_EQ(t->front().first, "k/c") << f.name;
    }
}

// Vectors added after the vector file was written stay in the layer's file
// once saved: the memory grows by a small part of what they take there,
// where a copy of the whole part in memory took more than all of them.
TEST(Nachtrag, NeueVektorenBleibenNachDerSicherungNichtImSpeicher) {
    TempOrdner tmp;
    constexpr std::size_t gross = 1024;
    constexpr int im_file = 3'000;
    constexpr int neu = 2'500;
    std::mt19937 gen(9);
    {
        auto index = oeffnen(tmp.pfad(), gross);
        for (int i = 0; i < im_file; ++i)
            ASSERT_TRUE(suchindex_vektor_setzen(index, schluessel(i), zufallsvektor(gen, gross)));
        ASSERT_TRUE(suchindex_vektoren_sichern_bei_bedarf(index, true));
    }
    std::vector<std::vector<float>> neue;
    for (int i = 0; i < neu; ++i) neue.push_back(zufallsvektor(gen, gross));
    auto index = oeffnen(tmp.pfad(), gross);
    ASSERT_EQ(suchindex_vektoranzahl(index), static_cast<std::size_t>(im_file));
    const std::size_t vorher = anonym_belegt();
    for (int i = 0; i < neu; ++i) {
        ASSERT_TRUE(suchindex_vektor_setzen(index, schluessel(im_file + i), neue[i]));
        if (i % 250 == 249) {
            ASSERT_TRUE(suchindex_vektoren_sichern_bei_bedarf(index, true));
        }
    }
    ASSERT_TRUE(fs::exists(tmp.pfad() / nachtragsdatei_name));
    const std::size_t nachher = anonym_belegt();
    const std::size_t neue_bytes = std::size_t{neu} * gross * sizeof(float);
    EXPECT_LT(nachher - std::min(nachher, vorher), neue_bytes / 2)
        << "vorher " << vorher << ", nachher " << nachher;
    EXPECT_EQ(suchindex_vektoranzahl(index), static_cast<std::size_t>(im_file + neu));
    auto t = suchindex_vektorsuche(index, neue.back(), 5);
    ASSERT_TRUE(t);
    ASSERT_EQ(t->size(), 5u);
    EXPECT_EQ(t->front().first, schluessel(im_file + neu - 1));
}

// The layer's keys stay in its file at the opening: the layer's key map reads
// them where the records hold them. Lookups, searches and the next saves
// (which read the keys to append, then to write both files anew) answer
// with the keys as they were set, long keys across many pages of the file.
TEST(Nachtrag, DieSchluesselDerSchichtBleibenBeimOeffnenInIhrerDatei) {
    TempOrdner tmp;
    constexpr int im_file = 300;
    constexpr int in_der_schicht = 250;
    const auto lang = [](int i) { return schluessel(i) + std::string(16'000, 'k'); };
    Vorbild vorbild;
    std::mt19937 gen(23);
    {
        auto index = oeffnen(tmp.pfad(), breite);
        for (int i = 0; i < im_file; ++i) {
            const auto v = zufallsvektor(gen, breite);
            ASSERT_TRUE(suchindex_vektor_setzen(index, schluessel(i), v));
            vorbild.setzen(schluessel(i), v);
        }
        ASSERT_TRUE(suchindex_vektoren_sichern_bei_bedarf(index, true));
        for (int i = 0; i < in_der_schicht; ++i) {
            const auto v = zufallsvektor(gen, breite);
            ASSERT_TRUE(suchindex_vektor_setzen(index, lang(i), v));
            vorbild.setzen(lang(i), v);
        }
        ASSERT_TRUE(suchindex_vektoren_sichern_bei_bedarf(index, true));
        ASSERT_TRUE(fs::exists(tmp.pfad() / nachtragsdatei_name));
    }
    {
        auto index = oeffnen(tmp.pfad(), breite);
        ASSERT_EQ(suchindex_vektoranzahl(index), vorbild.size());
        erwarte_gleich(index, vorbild, "nach dem Öffnen");
        // A key of the layer replaced, one removed, new ones beside: appended, then taken in.
        const auto v = zufallsvektor(gen, breite);
        ASSERT_TRUE(suchindex_vektor_setzen(index, lang(7), v));
        vorbild.setzen(lang(7), v);
        suchindex_entfernen(index, lang(8));
        vorbild.entfernen(lang(8));
        ASSERT_TRUE(suchindex_vektoren_sichern_bei_bedarf(index, true));
        erwarte_gleich(index, vorbild, "nach dem Anhängen");
        for (int i = in_der_schicht; i < im_file + 10; ++i) {
            const auto w = zufallsvektor(gen, breite);
            ASSERT_TRUE(suchindex_vektor_setzen(index, lang(i), w));
            vorbild.setzen(lang(i), w);
        }
        ASSERT_TRUE(suchindex_vektoren_sichern_bei_bedarf(index, true));
        EXPECT_FALSE(fs::exists(tmp.pfad() / nachtragsdatei_name));
        erwarte_gleich(index, vorbild, "nach der Verdichtung");
    }
    auto index = oeffnen(tmp.pfad(), breite);
    erwarte_gleich(index, vorbild, "nach dem Neustart");
}

}  // namespace
}  // namespace kelvo::search
