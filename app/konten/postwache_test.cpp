// The new-mail watcher waits for its provider with the core let go: a
// command takes the core while the watcher's look at the inbox waits for the
// server's answer, which the look then stores as its first page.
#include "app/konten/postwache.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "app/konten/testdata/wachaufbau.hpp"
#include "app/laufzeit/testdata/test_kern.hpp"
#include "core/testdata/abwarten.hpp"
#include "platform/testdata/testordner.hpp"
#include "store/konten.hpp"
#include "store/mail/ordner.hpp"
#include "store/test_speicher.hpp"
#include "sync/test_hilfen.hpp"

namespace kelvo::app {
namespace {

using test::Wachaufbau;

TEST(Postwache, BefehlNimmtDenKernWaehrendDerServerAntwortet) {
    Wachaufbau a;
    auto& postfach = a.postfach;
    auto& kernzustand = a.kernzustand;
    auto& stand = a.stand;
    test::Schranke schranke;
    std::atomic<bool> erste{true};
    postfach->vor_aufruf(sync::test::Op::sync_folder, [&](const auto&) {
        if (!erste.exchange(false)) return;
        a.ablauf.notieren("gefragt");
        schranke.warten();
    });
    auto wache = postwache_starten(a.wache());
    test::Schranke::Oeffner oeffner{schranke};

    ASSERT_TRUE(a.ablauf.abwarten(1));
    {
        auto z = test::frei_werdend_nehmen(*kernzustand);
        ASSERT_TRUE(z) << "der Wächter hält den Kern, während er auf den Server wartet";
        EXPECT_EQ(store::test::zahl((**z).api.haupt.speicher, "SELECT count(*) FROM messages"), 0);
    }
    schranke.oeffnen();

    core::test::abwarten_bis([&] { return stand->load() != 0; }, "der Blick des Wächters");
    ASSERT_EQ(stand->load(), 1u);
    auto z = kernzustand->sperren();
    ASSERT_TRUE(z);
    EXPECT_EQ(store::test::zahl((**z).api.haupt.speicher, "SELECT count(*) FROM messages"), 30);
    EXPECT_EQ(search::suchindex_dokumentanzahl((**z).api.index), 30u);
    // The answer fetched without the core was the pass's first page, not asked twice.
    EXPECT_EQ(postfach->aufrufe(sync::test::Op::sync_folder), 1);
}

// While a pass holds the core (a first sync of many thousand mails), the
// watcher hands its look at the inbox to the pass and goes on watching at
// once; the pass carries the look out before it lets go of the core, which
// stores the inbox's mail and raises the change stamp.
TEST(Postwache, BlickWaehrendEinesAbgleichsUebernimmtDerAbgleich) {
    Wachaufbau a;
    auto blicke = std::make_shared<Zwischenblicke>();

    // The pass: it holds the core from before the watcher starts.
    auto z = a.kernzustand->sperren();
    ASSERT_TRUE(z);
    blicke->beginnen();
    auto wache = postwache_starten(a.wache(blicke));
    ASSERT_TRUE(a.ablauf.abwarten(1)) << "der Wächter wartet auf den Kern des Abgleichs";
    EXPECT_EQ(a.postfach->aufrufe(sync::test::Op::sync_folder), 0);
    EXPECT_EQ(a.stand->load(), 0u);
    blicke->beenden((**z).api);
    EXPECT_EQ(store::test::zahl((**z).api.haupt.speicher, "SELECT count(*) FROM messages"), 30);
    EXPECT_EQ(a.stand->load(), 1u);
    // Once the pass is over, a look is the watcher's own again.
    EXPECT_FALSE(blicke->uebergeben([](Kern&, bool) {}));
}

}  // namespace
}  // namespace kelvo::app
