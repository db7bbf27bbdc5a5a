// The watcher that waits for the core while a pass begins hands its look to
// that pass instead of trying on: passes one right after the other would
// outrun its tries.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "app/konten/postwache.hpp"
#include "app/konten/testdata/wachaufbau.hpp"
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
    const auto frist = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (a.kernzustand->wartende() == 0 && std::chrono::steady_clock::now() < frist)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GT(a.kernzustand->wartende(), 0u) << "der Wächter wartet nicht auf den Kern";

    // The holder turns into a pass: the waiting watcher hands it the look.
    blicke->beginnen();
    while (!blicke->stehen_an() && std::chrono::steady_clock::now() < frist)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(blicke->stehen_an()) << "der Blick wartete weiter auf den Kern";
    blicke->beenden((**z).api);
    EXPECT_EQ(store::test::zahl((**z).api.haupt.speicher, "SELECT count(*) FROM messages"), 30);
    EXPECT_EQ(a.stand->load(), 1u);
}

}  // namespace
}  // namespace kelvo::app
