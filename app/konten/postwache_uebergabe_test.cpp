// The watcher that waits for the core while a pass begins hands its look to
// that pass instead of trying on: passes one right after the other would
// outrun its tries.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "app/konten/postwache.hpp"
#include "app/konten/testdata/wachaufbau.hpp"
#include "core/testdata/abwarten.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::app {
namespace {

TEST(Postwache, EinAbgleichDerWaehrendDesWartensBeginntUebernimmtDenBlick) {
    test::Wachaufbau a;
    auto blicke = std::make_shared<Zwischenblicke>();
    // Another holder has the core before the watcher starts; no pass runs yet.
    auto z = a.kernzustand->sperren();
    ASSERT_TRUE(z);
    auto wache = postwache_starten(a.wache(blicke));
    core::test::abwarten_bis([&] { return a.kernzustand->wartende() > 0; },
                             "der Wächter, der auf den Kern wartet");

    // The holder turns into a pass: the waiting watcher hands it the look.
    blicke->beginnen();
    core::test::abwarten_bis([&] { return blicke->stehen_an(); },
                             "der übergebene Blick (nicht der, der weiter auf den Kern wartet)");
    blicke->beenden((**z).api);
    EXPECT_EQ(store::test::zahl((**z).api.haupt.speicher, "SELECT count(*) FROM messages"), 30);
    EXPECT_EQ(a.stand->load(), 1u);
}

}  // namespace
}  // namespace kelvo::app
