// Looks handed to a running pass: the look for what came while its watcher
// did not listen waits out the pass's step of its own folder (the step brings
// that folder's new mail itself) and goes at the step's end; any other runs
// inside the step as before.
#include "app/laufzeit/zwischenblicke.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/laufzeit/testdata/test_kern.hpp"

namespace kelvo::app {
namespace {

TEST(Zwischenblicke, DasNachholenWartetDenSchrittSeinesOrdnersAb) {
    using Ordner = Zwischenblicke::Ordner;
    struct Fall {
        std::string name;
        std::optional<Ordner> nachholen;  // none: an ordinary look
        Ordner schritt;
        bool vor_dem_schritt;  // handed in before the step began
        bool im_schritt_gelaufen;
    };
    const Ordner eingang{"a", "INBOX"};
    const std::vector<Fall> faelle{
        {"Nachholen im Schritt des Eingangs", eingang, eingang, false, false},
        {"Nachholen vor dem Schritt des Eingangs", eingang, eingang, true, false},
        {"Nachholen im Schritt eines anderen Ordners", eingang, {"a", "Archiv"}, false, true},
        {"Nachholen im Eingang eines anderen Kontos", eingang, {"b", "INBOX"}, false, true},
        {"gewöhnlicher Blick im Schritt des Eingangs", std::nullopt, eingang, false, true},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        Zwischenblicke blicke;
        auto kern = test::kern_ohne_postfach();
        blicke.beginnen();
        std::vector<bool> gelaufen;  // im_schritt of each run
        int erreicht = 0;
        const auto blick = [&](Kern&, bool im_schritt) {
            EXPECT_EQ(erreicht, f.nachholen ? 1 : 0) << "vor dem Lauf nicht erreicht";
            gelaufen.push_back(im_schritt);
        };
        const auto uebergeben = [&] {
            ASSERT_TRUE(f.nachholen
                            ? blicke.nachholen_uebergeben(blick, *f.nachholen, [&] { ++erreicht; })
                            : blicke.uebergeben(blick));
        };
        if (f.vor_dem_schritt) uebergeben();
        blicke.schritt(f.schritt);
        if (!f.vor_dem_schritt) uebergeben();

        EXPECT_EQ(blicke.stehen_an(), f.im_schritt_gelaufen);
        blicke.abarbeiten(kern, true);
        // Waiting out the step is the pass reaching it.
        if (f.nachholen) {
            EXPECT_EQ(erreicht, 1);
        }
        if (f.im_schritt_gelaufen) {
            EXPECT_EQ(gelaufen, std::vector<bool>{true});
        } else {
            EXPECT_TRUE(gelaufen.empty()) << "im Schritt seines Ordners gelaufen";
            // Between the folders (the step is over) it goes.
            blicke.abarbeiten(kern, false);
            EXPECT_EQ(gelaufen, std::vector<bool>{false});
        }
        EXPECT_FALSE(blicke.stehen_an());
        blicke.beenden(kern);
        EXPECT_EQ(gelaufen.size(), 1u);
        if (f.nachholen) {
            EXPECT_EQ(erreicht, 1);
        }
    }
}

TEST(Zwischenblicke, DasEndeDesAbgleichsBringtDasAufgeschobeneNachholen) {
    Zwischenblicke blicke;
    auto kern = test::kern_ohne_postfach();
    blicke.beginnen();
    blicke.schritt({"a", "INBOX"});
    int gelaufen = 0;
    ASSERT_TRUE(
        blicke.nachholen_uebergeben([&](Kern&, bool) { ++gelaufen; }, {"a", "INBOX"}, [] {}));
    blicke.abarbeiten(kern, true);
    EXPECT_EQ(gelaufen, 0);
    // A pass that ends inside the step (its page cap, its time) still carries it out.
    blicke.beenden(kern);
    EXPECT_EQ(gelaufen, 1);
    // The next pass begins outside any step: a look handed then goes at its first chance.
    blicke.beginnen();
    ASSERT_TRUE(
        blicke.nachholen_uebergeben([&](Kern&, bool) { ++gelaufen; }, {"a", "INBOX"}, [] {}));
    EXPECT_TRUE(blicke.stehen_an());
    blicke.beenden(kern);
    EXPECT_EQ(gelaufen, 2);
}

}  // namespace
}  // namespace kelvo::app
