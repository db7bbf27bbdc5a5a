#include "search/suchindex.hpp"

#include <gtest/gtest.h>
#include <xapian.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <thread>

#include "core/testdata/abwarten.hpp"
#include "platform/testdata/mountnamensraum.hpp"
#include "search/testdata/suchindextest.hpp"

namespace kelvo::search {
namespace {

using namespace suchtest;

// --- writes carried out after the core -------------------------------------------------

// A prepared write lets the core go: a command that takes the core meanwhile
// reads counts and neighbours without waiting for it, a change of the part
// being written lands after it, and closing the index (a core replaced)
// waits for it, so the files hold what was prepared.
TEST(Indexschreibung, BefehleLaufenWaehrendDesSchreibens) {
    using namespace std::chrono_literals;
    struct Fall {
        const char* name;
        bool commit;
    };
    for (const Fall& fall : {Fall{"commit", true}, Fall{"vektoren", false}}) {
        SCOPED_TRACE(fall.name);
        TempOrdner tmp;
        std::mutex kern;  // stands for the core's lock
        std::optional<Suchindex> index(oeffnen(tmp.pfad(), 4));
        std::mt19937 gen(3);
        for (int i = 0; i < 50; ++i) {
            auto d = mail("a/" + std::to_string(i));
            d.vector = zufallsvektor(gen, 4);
            ASSERT_TRUE(suchindex_dokument_setzen(*index, d));
        }
        if (!fall.commit) {
            ASSERT_TRUE(suchindex_commit(*index));
        }
        Indexschreibung schreibung;
        {
            std::lock_guard k(kern);
            schreibung = fall.commit ? suchindex_commit_vorbereiten(*index)
                                     : suchindex_vektorsicherung_vorbereiten(*index, true);
        }
        ASSERT_TRUE(schreibung);

        std::mutex m;
        std::condition_variable cv;
        bool gelesen = false;
        std::thread befehl([&] {
            std::lock_guard k(kern);
            EXPECT_EQ(suchindex_dokumentanzahl(*index), fall.commit ? 0u : 50u);
            EXPECT_EQ(suchindex_vektoranzahl(*index), 50u);
            EXPECT_TRUE(suchindex_hat_vektor(*index, "a/7"));
            auto nah = suchindex_vektorsuche(*index, zufallsvektor(gen, 4), 3);
            EXPECT_TRUE(nah && nah->size() == 3u);
            if (!fall.commit) {
                EXPECT_TRUE(*suchindex_hat_dokument(*index, "a/7"));
            }
            {
                std::lock_guard l(m);
                gelesen = true;
            }
            cv.notify_all();
            // Waits for the save, which thus keeps this vector.
            if (!fall.commit) suchindex_entfernen(*index, "a/7");
        });
        {
            std::unique_lock l(m);
            // A command that waited for the write would never read.
            core::test::abwarten(
                cv, l, [&] { return gelesen; },
                "der Befehl, der nicht auf das Schreiben warten darf");
        }
        std::thread schliessen([&] {
            std::lock_guard k(kern);
            index.reset();
        });
        auto r = schreibung.ausfuehren();
        EXPECT_TRUE(r) << r.error().text();
        EXPECT_FALSE(schreibung);
        befehl.join();
        schliessen.join();

        auto wieder = oeffnen(tmp.pfad(), 4);
        // The removal took the document as well, after the save.
        EXPECT_EQ(suchindex_dokumentanzahl(wieder), fall.commit ? 50u : 49u);
        if (!fall.commit) {
            EXPECT_EQ(suchindex_vektoranzahl(wieder), 50u);
            EXPECT_TRUE(suchindex_hat_vektor(wieder, "a/7"));
        }
    }
}

// A save made apart counts only once it has run (the queue deletes its rows
// by that count); one dropped unrun leaves its changes pending.
TEST(Indexschreibung, VektorsicherungZaehltErstNachDemSchreiben) {
    TempOrdner tmp;
    auto index = oeffnen(tmp.pfad(), 4);
    const std::vector<float> v = {1, 2, 3, 4};
    ASSERT_TRUE(suchindex_vektor_setzen(index, "a/1", v));
    EXPECT_FALSE(suchindex_vektorsicherung_vorbereiten(index, false));
    auto s = suchindex_vektorsicherung_vorbereiten(index, true);
    ASSERT_TRUE(s);
    EXPECT_EQ(suchindex_ausstehend(index), 1u);
    EXPECT_EQ(suchindex_vektorsicherungen(index), 0u);
    ASSERT_TRUE(s.ausfuehren());
    EXPECT_EQ(suchindex_ausstehend(index), 0u);
    EXPECT_EQ(suchindex_vektorsicherungen(index), 1u);
    EXPECT_FALSE(suchindex_vektorsicherung_vorbereiten(index, true));
    ASSERT_TRUE(suchindex_vektor_setzen(index, "a/2", v));
    auto verworfen = suchindex_vektorsicherung_vorbereiten(index, true);
    ASSERT_TRUE(verworfen);
    verworfen = Indexschreibung();
    EXPECT_EQ(suchindex_ausstehend(index), 1u);
    EXPECT_TRUE(suchindex_vektorsicherung_vorbereiten(index, true));
}

// A save asked not to wait is none while another save holds the vectors (its write outside the
// core), and an ordinary one once that save ran and changes are pending again.
TEST(Indexschreibung, VektorsicherungOhneWartenNebenEinerAnderen) {
    TempOrdner tmp;
    auto index = oeffnen(tmp.pfad(), 4);
    const std::vector<float> v = {1, 2, 3, 4};
    ASSERT_TRUE(suchindex_vektor_setzen(index, "a/1", v));
    auto s = suchindex_vektorsicherung_vorbereiten(index, true);
    ASSERT_TRUE(s);
    // From another thread, as the pass asks beside the drain's save.
    const auto daneben = [&] {
        return std::async(std::launch::async,
                          [&] {
                              auto o = suchindex_vektorsicherung_ohne_warten(index);
                              return o ? o.ausfuehren().has_value() : false;
                          })
            .get();
    };
    EXPECT_FALSE(daneben());
    ASSERT_TRUE(s.ausfuehren());
    EXPECT_FALSE(daneben());  // nothing pending
    ASSERT_TRUE(suchindex_vektor_setzen(index, "a/2", v));
    EXPECT_TRUE(daneben());
    EXPECT_EQ(suchindex_ausstehend(index), 0u);
    EXPECT_EQ(suchindex_vektorsicherungen(index), 2u);
}

}  // namespace
}  // namespace kelvo::search
