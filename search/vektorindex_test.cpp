// The vector part of the search index: neighbours, keys, saves and their files, width changes.

#include "search/vektorindex.hpp"

#include <gtest/gtest.h>
#include <xapian.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <thread>

#include "platform/testdata/mountnamensraum.hpp"
#include "search/testdata/suchindextest.hpp"

namespace kelvo::search {
namespace {

using namespace suchtest;

// The inner scope closes the first index, so the second can have its vectors only from the files.
// Queries and vectors come from one generator with a fixed seed, which makes each run the same.
TEST(Vektoren, SavedAndLoadedAnswerTheSameNeighbours) {
    TempOrdner tmp;
    std::mt19937 gen(7);
    std::vector<std::vector<float>> anfragen;
    for (int i = 0; i < 10; ++i) anfragen.push_back(zufallsvektor(gen, 16));
    std::vector<std::vector<std::pair<std::string, float>>> vorher;
    {
        auto index = oeffnen(tmp.pfad(), 16);
        for (int i = 0; i < 300; ++i) {
            ASSERT_TRUE(
                suchindex_vektor_setzen(index, "a/" + std::to_string(i), zufallsvektor(gen, 16)));
        }
        for (const auto& q : anfragen) vorher.push_back(*suchindex_vektorsuche(index, q, 10));
        // Forced, since 300 pending changes would not trigger a save on their own.
        auto gesichert = suchindex_vektoren_sichern_bei_bedarf(index, true);
        ASSERT_TRUE(gesichert.has_value()) << gesichert.error().text();
        EXPECT_TRUE(*gesichert);
        EXPECT_EQ(suchindex_ausstehend(index), 0u);
    }
    // No temporary file of either naming pattern may be left beside the saved ones.
    EXPECT_FALSE(fs::exists(tmp.pfad() / "vektoren.usearch.neu"));
    for (const auto& e : fs::directory_iterator(tmp.pfad()))
        EXPECT_FALSE(e.path().filename().string().starts_with(".kelvo-")) << e.path();

    auto index = oeffnen(tmp.pfad(), 16);
    EXPECT_EQ(suchindex_ladestand(index),
              (Vektorladestand{Vektorladestand::Kind::Geladen, 300, {}}));
    EXPECT_EQ(suchindex_ladestand(index).name(), "geladen");
    EXPECT_EQ(suchindex_vektoranzahl(index), 300u);
    for (std::size_t i = 0; i < anfragen.size(); ++i) {
        auto nachher = suchindex_vektorsuche(index, anfragen[i], 10);
        ASSERT_TRUE(nachher.has_value());
        // Compared exactly, scores included: saving and mapping must not alter a stored component.
        EXPECT_EQ(*nachher, vorher[i]) << "Anfrage " << i;
        EXPECT_EQ(nachher->size(), 10u);
    }
}

// A vector set with its document and one set alone draw on the same ids: a/1 takes 0 and a/2 takes
// 1. Removing a/1 must not renumber a/2, whose id ties its key to its entry in the vector file.
TEST(Vektoren, RemovedKeyLeavesResultsAndKeyMap) {
    TempOrdner tmp;
    std::mt19937 gen(11);
    const auto v1 = zufallsvektor(gen, 8);
    const auto v2 = zufallsvektor(gen, 8);
    {
        auto index = oeffnen(tmp.pfad());
        ASSERT_TRUE(suchindex_dokument_setzen(index, [&] {
            auto d = mail("a/1");
            d.vector = v1;
            return d;
        }()));
        ASSERT_TRUE(suchindex_vektor_setzen(index, "a/2", v2));
        auto treffer = suchindex_vektorsuche(index, v1, 2);
        ASSERT_TRUE(treffer.has_value());
        ASSERT_EQ(treffer->size(), 2u);
        EXPECT_EQ((*treffer)[0].first, "a/1");
        // The score is a similarity, not the distance of the vector store: a vector against itself
        // gives 1, not 0.
        EXPECT_NEAR((*treffer)[0].second, 1.0f, 1e-5);

        const auto vorher = suchindex_ausstehend(index);
        suchindex_entfernen(index, "a/1");
        EXPECT_EQ(suchindex_ausstehend(index), vorher + 1);
        EXPECT_FALSE(suchindex_hat_vektor(index, "a/1"));
        EXPECT_TRUE(suchindex_hat_vektor(index, "a/2"));
        EXPECT_EQ(suchindex_vektoranzahl(index), 1u);
        // Five asked for, one left: the removed vector must not fill up the result.
        auto danach = suchindex_vektorsuche(index, v1, 5);
        ASSERT_TRUE(danach.has_value());
        ASSERT_EQ(danach->size(), 1u);
        EXPECT_EQ((*danach)[0].first, "a/2");
        ASSERT_TRUE(suchindex_vektoren_sichern_bei_bedarf(index, true));
    }
    const auto zuordnung =
        nlohmann::json::parse(datei_lesen(tmp.pfad() / "vektoren.schluessel.json"));
    EXPECT_EQ(zuordnung, nlohmann::json::parse(R"([[1,"a/2"]])"));
    auto index = oeffnen(tmp.pfad());
    EXPECT_FALSE(suchindex_hat_vektor(index, "a/1"));
    EXPECT_EQ(suchindex_vektoranzahl(index), 1u);
}

TEST(Vektoren, SameKeyKeepsItsIdAndOneEntry) {
    TempOrdner tmp;
    {
        auto index = oeffnen(tmp.pfad(), 4);
        ASSERT_TRUE(suchindex_vektor_setzen(index, "a/x", std::vector<float>{1, 0, 0, 0}));
        ASSERT_TRUE(suchindex_vektor_setzen(index, "a/y", std::vector<float>{0, 1, 0, 0}));
        // Overwrites a/x, which keeps id 0; the count stays at 2.
        ASSERT_TRUE(suchindex_vektor_setzen(index, "a/x", std::vector<float>{0, 0, 1, 0}));
        EXPECT_EQ(suchindex_vektoranzahl(index), 2u);
        // The old vector of a/x has similarity 0 with this query, as has a/y. Only the new one
        // gives 1, so k = 1 finds a/x by its new vector.
        auto treffer = suchindex_vektorsuche(index, std::vector<float>{0, 0, 1, 0}, 1);
        ASSERT_TRUE(treffer.has_value());
        ASSERT_EQ(treffer->size(), 1u);
        EXPECT_EQ((*treffer)[0].first, "a/x");
        ASSERT_TRUE(suchindex_vektoren_sichern_bei_bedarf(index, true));
    }
    EXPECT_EQ(nlohmann::json::parse(datei_lesen(tmp.pfad() / "vektoren.schluessel.json")).size(),
              2u);
    const auto text = datei_lesen(tmp.pfad() / "vektoren.schluessel.json");
    EXPECT_TRUE(text == R"([[0,"a/x"],[1,"a/y"]])" || text == R"([[1,"a/y"],[0,"a/x"]])") << text;
}

// The three calls that take a vector, for a document, a single vector and a search, must give the
// same error with both lengths: 64 expected, 3 received.
TEST(Vektoren, WrongLengthIsRefusedBeforeAnythingChanges) {
    auto index = std::move(*suchindex_anlegen(mit_breite(64)));
    const std::vector<float> drei = {1, 2, 3};
    auto d = mail("a/1");
    d.vector = drei;

    std::vector<SearchError> fehler;
    fehler.push_back(suchindex_dokument_setzen(index, d).error());
    fehler.push_back(suchindex_vektor_setzen(index, "a/1", drei).error());
    fehler.push_back(suchindex_vektorsuche(index, drei, 3).error());
    for (const auto& f : fehler) {
        EXPECT_EQ(f, SearchError::dimension(64, 3));
        EXPECT_EQ(f.text(), "Falsche Vektorlänge: erwartet 64, bekommen 3");
    }
    // The commit would make a half-done write visible: the document must be missing as well, not
    // just its vector, and nothing may be pending.
    ASSERT_TRUE(suchindex_commit(index));
    EXPECT_EQ(suchindex_dokumentanzahl(index), 0u);
    EXPECT_EQ(suchindex_vektoranzahl(index), 0u);
    EXPECT_EQ(suchindex_ausstehend(index), 0u);
}

TEST(Vektoren, EmptySearchesAndRemovalsOfNothing) {
    auto index = std::move(*suchindex_anlegen(mit_breite(4)));
    // An empty index answers with an empty list, not with an error.
    auto leer = suchindex_vektorsuche(index, std::vector<float>{1, 0, 0, 0}, 5);
    ASSERT_TRUE(leer.has_value());
    EXPECT_TRUE(leer->empty());

    // Removing an unknown key changes nothing, so it must not count towards the next save.
    suchindex_entfernen(index, "a/nichts");
    EXPECT_EQ(suchindex_ausstehend(index), 0u);

    ASSERT_TRUE(suchindex_vektor_setzen(index, "a/1", std::vector<float>{1, 0, 0, 0}));
    auto null = suchindex_vektorsuche(index, std::vector<float>{1, 0, 0, 0}, 0);
    ASSERT_TRUE(null.has_value());
    EXPECT_TRUE(null->empty());
}

// The test asks for no room, so the index has to grow by itself between insertions. Should it fail
// to, the assertion prints the number of the insertion that was refused.
TEST(Vektoren, GrowsPastItsFirstCapacity) {
    auto index = std::move(*suchindex_anlegen(mit_breite(4)));
    std::mt19937 gen(3);
    for (int i = 0; i < 2500; ++i) {
        ASSERT_TRUE(suchindex_vektor_setzen(index, "a/" + std::to_string(i), zufallsvektor(gen, 4)))
            << i;
    }
    EXPECT_EQ(suchindex_vektoranzahl(index), 2500u);
}

// Pending counts changes, not vectors: the same key is set each time, so a single vector yields
// 4999 pending, one short of the limit. The next change makes 5000, and the unforced save writes.
TEST(Vektoren, SavesWhenNeededOnlyFromFiveThousandPending) {
    TempOrdner tmp;
    auto index = oeffnen(tmp.pfad(), 4);
    const std::vector<float> v = {1, 2, 3, 4};
    for (int i = 0; i < 4999; ++i) ASSERT_TRUE(suchindex_vektor_setzen(index, "a/1", v));
    EXPECT_EQ(suchindex_ausstehend(index), 4999u);
    auto nein = suchindex_vektoren_sichern_bei_bedarf(index, false);
    ASSERT_TRUE(nein.has_value());
    EXPECT_FALSE(*nein);
    EXPECT_FALSE(fs::exists(tmp.pfad() / "vektoren.usearch"));

    ASSERT_TRUE(suchindex_vektor_setzen(index, "a/1", v));
    auto ja = suchindex_vektoren_sichern_bei_bedarf(index, false);
    ASSERT_TRUE(ja.has_value());
    EXPECT_TRUE(*ja);
    EXPECT_EQ(suchindex_ausstehend(index), 0u);
    EXPECT_TRUE(fs::exists(tmp.pfad() / "vektoren.usearch"));
    EXPECT_TRUE(fs::exists(tmp.pfad() / "vektoren.schluessel.json"));

    // Nothing pending: even a forced save writes nothing.
    auto nichts = suchindex_vektoren_sichern_bei_bedarf(index, true);
    ASSERT_TRUE(nichts.has_value());
    EXPECT_FALSE(*nichts);
}

TEST(Vektoren, InMemoryEverySaveSucceedsAndWritesNothing) {
    auto index = std::move(*suchindex_anlegen(mit_breite(4)));
    ASSERT_TRUE(suchindex_vektor_setzen(index, "a/1", std::vector<float>{1, 2, 3, 4}));
    // Without a directory there is nothing to write, but the save must still clear the pending
    // count, or it would grow for as long as the index lives.
    auto gesichert = suchindex_vektoren_sichern_bei_bedarf(index, true);
    ASSERT_TRUE(gesichert.has_value());
    EXPECT_EQ(suchindex_ausstehend(index), 0u);
    // A width change leaves a discarded load state here too, although no file was read.
    auto breite = suchindex_vektorbreite_setzen(index, 8);
    ASSERT_TRUE(breite.has_value());
    EXPECT_TRUE(*breite);
    EXPECT_EQ(suchindex_ladestand(index).name(), "verworfen");
}

// Prepares a directory holding the vector files of two keys a/0 (id 0) and a/1 (id 1).
void zwei_vektoren_sichern(const fs::path& ordner, std::size_t breite = 4) {
    // The index is local and closes on return, so callers find finished files that they can damage
    // or replace.
    auto index = oeffnen(ordner, breite);
    std::vector<float> v(breite, 0.0f);
    v[0] = 1;
    ASSERT_TRUE(suchindex_vektor_setzen(index, "a/0", v));
    // v[0] stays 1, so a/1 is (1, 1, 0, 0) where a/0 is (1, 0, 0, 0). The width must be at least
    // 2.
    v[1] = 1;
    ASSERT_TRUE(suchindex_vektor_setzen(index, "a/1", v));
    ASSERT_TRUE(suchindex_vektoren_sichern_bei_bedarf(index, true));
}

TEST(Vektoren, LoadStateOfTheVectorFiles) {
    struct Fall {
        const char* name;
        std::function<void(const fs::path&)> vorbereiten;
        Vektorladestand::Kind erwartet;
        std::size_t anzahl;           // vectors in the index after opening
        std::string meldung_beginnt;  // Verworfen
    };
    // With no files, or without the key map, the state is `Neu`; files that belong together give
    // `Geladen`; files that are there but unusable give `Verworfen` with a message. The opening
    // must succeed in every case: bad vector files cost the vectors, not the index.
    const Fall faelle[] = {
        {"keine_dateien", [](const fs::path&) {}, Vektorladestand::Kind::Neu, 0, ""},
        {"nur_vektordatei",
         [](const fs::path& o) {
             zwei_vektoren_sichern(o);
             fs::remove(o / "vektoren.schluessel.json");
         },
         Vektorladestand::Kind::Neu, 0, ""},
        {"beide", [](const fs::path& o) { zwei_vektoren_sichern(o); },
         Vektorladestand::Kind::Geladen, 2, ""},
        {"zuordnung_ist_objekt",
         [](const fs::path& o) {
             zwei_vektoren_sichern(o);
             datei_schreiben(o / "vektoren.schluessel.json", R"({"0":"a/0"})");
         },
         Vektorladestand::Kind::Verworfen, 0, "Zuordnung unlesbar: "},
        {"zuordnung_mit_bruchzahl",
         [](const fs::path& o) {
             zwei_vektoren_sichern(o);
             // 0.0 is valid JSON and equals 0, but an id must be written as an integer.
             datei_schreiben(o / "vektoren.schluessel.json", R"([[0.0,"a/0"]])");
         },
         Vektorladestand::Kind::Verworfen, 0, "Zuordnung unlesbar: "},
        {"zuordnung_kein_json",
         [](const fs::path& o) {
             zwei_vektoren_sichern(o);
             datei_schreiben(o / "vektoren.schluessel.json", "[[0,\"a/0\"]");
         },
         Vektorladestand::Kind::Verworfen, 0, "Zuordnung unlesbar: "},
        {"vektordatei_kaputt",
         [](const fs::path& o) {
             zwei_vektoren_sichern(o);
             datei_schreiben(o / "vektoren.usearch", "kein Index");
         },
         Vektorladestand::Kind::Verworfen, 0, "Vektoren unlesbar: "},
        {"vektordatei_andere_breite", [](const fs::path& o) { zwei_vektoren_sichern(o, 6); },
         Vektorladestand::Kind::Verworfen, 0,
         "Vektoren unlesbar: die Datei hat die Vektorbreite 6 statt 4"},
        // Files of two different saves (a crash between the two renames):
        // the vector part starts empty and is embedded again.
        {"zuordnung_nennt_fremde_id",
         [](const fs::path& o) {
             zwei_vektoren_sichern(o);
             // Two pairs for two vectors, so comparing counts would find no difference; but id 7
             // is not in the vector file, and id 1 has no key.
             datei_schreiben(o / "vektoren.schluessel.json", R"([[0,"a/0"],[7,"a/7"]])");
         },
         Vektorladestand::Kind::Verworfen, 0, std::string(vektoren_unpassend)},
        {"zuordnung_aelter_als_vektoren",
         [](const fs::path& o) {
             zwei_vektoren_sichern(o);
             // The id named here exists; only the count, one pair against two vectors, gives the
             // mismatch away.
             datei_schreiben(o / "vektoren.schluessel.json", R"([[0,"a/0"]])");
         },
         Vektorladestand::Kind::Verworfen, 0, std::string(vektoren_unpassend)},
        {"zuordnung_doppelt",
         [](const fs::path& o) {
             zwei_vektoren_sichern(o);
             // Two pairs for two vectors, and id 0 is in the file, but id 0 has two keys and id 1
             // has none.
             datei_schreiben(o / "vektoren.schluessel.json", R"([[0,"a/0"],[0,"a/1"]])");
         },
         Vektorladestand::Kind::Verworfen, 0, std::string(vektoren_unpassend)},
    };
    for (const auto& f : faelle) {
        TempOrdner tmp;
        f.vorbereiten(tmp.pfad());
        auto index = suchindex_am_ordner_oeffnen(tmp.pfad(), mit_breite(4));
        ASSERT_TRUE(index.has_value()) << f.name << ": " << index.error().text();
        const auto& stand = suchindex_ladestand(*index);
        EXPECT_EQ(stand.kind, f.erwartet) << f.name;
        EXPECT_EQ(suchindex_vektoranzahl(*index), f.anzahl) << f.name;
        // Only the start is compared, as the rest may be the text of a parser or a library. An
        // empty prefix fits any message, so this line checks nothing for `Neu` and `Geladen`.
        EXPECT_TRUE(stand.meldung.starts_with(f.meldung_beginnt))
            << f.name << ": " << stand.meldung;
        // Some of these maps hold a correct pair for a/0; it must not survive the discard.
        if (f.erwartet == Vektorladestand::Kind::Verworfen) {
            EXPECT_FALSE(suchindex_hat_vektor(*index, "a/0")) << f.name;
        }
    }
}

// A key map of another save than the vector file is not trusted in part:
// the vector part starts empty, says so on standard error, and the next
// save writes two files that belong together again.
TEST(Vektoren, FilesOfDifferentSavesStartEmpty) {
    TempOrdner tmp;
    zwei_vektoren_sichern(tmp.pfad());
    datei_schreiben(tmp.pfad() / "vektoren.schluessel.json", R"([[0,"a/0"],[7,"a/7"]])");
    {
        // Started before the opening, because the message may come at any moment once the files
        // are being read.
        testing::internal::CaptureStderr();
        auto index = oeffnen(tmp.pfad(), 4);
        // The count waits for the files, read after the opening.
        EXPECT_EQ(suchindex_vektoranzahl(index), 0u);
        // The count above has waited for the read, so the message is out by now.
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Vektorindex: " + std::string(vektoren_unpassend) + "\n");
        EXPECT_FALSE(suchindex_hat_vektor(index, "a/0"));

        // Ids start again at 0 in the emptied part, as the map below shows.
        ASSERT_TRUE(suchindex_vektor_setzen(index, "a/neu", std::vector<float>{0, 0, 1, 0}));
        ASSERT_TRUE(suchindex_vektoren_sichern_bei_bedarf(index, true));
        EXPECT_EQ(datei_lesen(tmp.pfad() / "vektoren.schluessel.json"), R"([[0,"a/neu"]])");
    }
    auto wieder = oeffnen(tmp.pfad(), 4);
    EXPECT_EQ(suchindex_ladestand(wieder),
              (Vektorladestand{Vektorladestand::Kind::Geladen, 1, {}}));
}

// The vector files are read after the opening: a search by meaning, a
// lookup and a change asked at once wait for them, so none sees a part
// without its saved vectors.
TEST(Vektoren, UsesRightAfterTheOpeningWaitForTheFiles) {
    TempOrdner tmp;
    zwei_vektoren_sichern(tmp.pfad());
    {
        auto index = oeffnen(tmp.pfad(), 4);
        // a/0 is (1, 0, 0, 0) and scores 0 against this query; a/1 is (1, 1, 0, 0) and scores
        // about 0.71. An index that did not wait would find nothing.
        auto treffer = suchindex_vektorsuche(index, std::vector<float>{0, 1, 0, 0}, 1);
        ASSERT_TRUE(treffer);
        ASSERT_EQ(treffer->size(), 1u);
        EXPECT_EQ((*treffer)[0].first, "a/1");
    }
    {
        auto index = oeffnen(tmp.pfad(), 4);
        // The change must land on top of the two saved vectors: 2 + 1 = 3. Made on a part still
        // empty, it could be lost to the read or hide a/0.
        ASSERT_TRUE(suchindex_vektor_setzen(index, "a/2", std::vector<float>{0, 0, 1, 0}));
        EXPECT_TRUE(suchindex_hat_vektor(index, "a/0"));
        EXPECT_EQ(suchindex_vektoranzahl(index), 3u);
        ASSERT_TRUE(suchindex_vektoren_sichern_bei_bedarf(index, true));
    }
    {
        // Dropped before anything asked for the vectors: the close waits for the read.
        auto index = oeffnen(tmp.pfad(), 4);
    }
    // The 3 come from the second block; opening and closing in the third must leave the files as
    // they were.
    auto wieder = oeffnen(tmp.pfad(), 4);
    EXPECT_EQ(suchindex_ladestand(wieder),
              (Vektorladestand{Vektorladestand::Kind::Geladen, 3, {}}));
}

TEST(Vektoren, WidthChangeEmptiesAndWritesAtOnce) {
    TempOrdner tmp;
    zwei_vektoren_sichern(tmp.pfad());
    {
        auto index = oeffnen(tmp.pfad(), 4);
        ASSERT_EQ(suchindex_vektoranzahl(index), 2u);

        // Width 0 and the present width both mean no change: the answer is false and the vectors
        // stay.
        for (std::size_t gleich : {std::size_t{0}, std::size_t{4}}) {
            auto nein = suchindex_vektorbreite_setzen(index, gleich);
            ASSERT_TRUE(nein.has_value());
            EXPECT_FALSE(*nein) << gleich;
            EXPECT_EQ(suchindex_vektoranzahl(index), 2u);
        }

        auto ja = suchindex_vektorbreite_setzen(index, 8);
        ASSERT_TRUE(ja.has_value()) << ja.error().text();
        EXPECT_TRUE(*ja);
        EXPECT_EQ(suchindex_vektorbreite(index), 8u);
        EXPECT_EQ(suchindex_vektoranzahl(index), 0u);
        // Nothing is pending although the content changed, because the width change has already
        // written its files.
        EXPECT_EQ(suchindex_ausstehend(index), 0u);
        EXPECT_FALSE(suchindex_hat_vektor(index, "a/0"));
        EXPECT_EQ(suchindex_ladestand(index), (Vektorladestand{Vektorladestand::Kind::Verworfen, 0,
                                                               "Vektorbreite auf 8 umgestellt"}));
        EXPECT_EQ(suchindex_ladestand(index).name(), "verworfen");
        EXPECT_EQ(datei_lesen(tmp.pfad() / "vektoren.schluessel.json"), "[]");
        // The index now takes 8 components. One pending change is far from 5000 and no save is
        // forced, so closing leaves this vector unsaved.
        ASSERT_TRUE(suchindex_vektor_setzen(index, "a/0", std::vector<float>(8, 1.0f)));
    }
    // The empty part of the new width was written at once; the later vector was not saved.
    auto wieder = oeffnen(tmp.pfad(), 8);
    // `Geladen` with 0 vectors and not `Verworfen`: the vector file already has width 8, or it
    // would be refused as in the case of another width above.
    EXPECT_EQ(suchindex_ladestand(wieder),
              (Vektorladestand{Vektorladestand::Kind::Geladen, 0, {}}));
    EXPECT_EQ(suchindex_vektoranzahl(wieder), 0u);
}

}  // namespace
}  // namespace kelvo::search
