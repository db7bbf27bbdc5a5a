// Looks handed to a running pass: those handed in while the pass carries
// out others go at the same point, unless someone waits for the core, and a
// bound keeps looks that never stop coming from holding the pass forever.
#include "app/abgleich/blickrunden.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/laufzeit/testdata/test_kern.hpp"

namespace kelvo::app {
namespace {

TEST(Blickrunden, WasWaehrendDerBlickeKommtGehtMit) {
    struct Fall {
        std::string name;
        // How many more looks each look hands in while it runs (-1: always one more).
        int nachgereicht;
        bool wartet_jemand;
        int erwartet_gelaufen;
        bool danach_offen;
    };
    const std::vector<Fall> faelle{
        {"einer allein", 0, false, 1, false},
        {"einer kommt während des ersten", 1, false, 2, false},
        {"jemand wartet auf den Kern", 1, true, 1, true},
        {"immer noch einer", -1, false, blickrunden, true},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        Zwischenblicke blicke;
        auto kern = test::kern_ohne_postfach();
        blicke.beginnen();
        int gelaufen = 0;
        int noch = f.nachgereicht;
        std::function<void(Kern&, bool)> blick = [&](Kern&, bool) {
            ++gelaufen;
            if (noch != 0) {
                if (noch > 0) --noch;
                EXPECT_TRUE(blicke.uebergeben(blick));
            }
        };
        ASSERT_TRUE(blicke.uebergeben(blick));
        blicke_in_runden(blicke, kern, true, [&] { return !f.wartet_jemand; });
        EXPECT_EQ(gelaufen, f.erwartet_gelaufen);
        EXPECT_EQ(blicke.stehen_an(), f.danach_offen);
        // The pass's end carries out what is left, and takes no more.
        noch = 0;
        blicke.beenden(kern);
        EXPECT_FALSE(blicke.stehen_an());
        EXPECT_FALSE(blicke.uebergeben(blick));
    }
}

}  // namespace
}  // namespace kelvo::app
