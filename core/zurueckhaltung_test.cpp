#include "core/zurueckhaltung.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "core/zeit/zeit.hpp"
#include "platform/testdata/testordner.hpp"

namespace kelvo::core {
namespace {

// What a restart finds: the later of two times per account, nothing of one that ran out,
// and an unreadable file as no back-off at all rather than a failure.
TEST(Zurueckhaltung, DieSpaetereZeitBleibtUndUeberstehtDenNeustart) {
    platform::test::Testordner ordner;
    const auto datei = ordner.pfad() / "zurueckhaltung.json";
    zurueckhaltung_vergessen();
    zurueckhaltung_ablegen(datei);
    const auto jetzt = jetzt_ms();
    zurueckhalten("a@x", jetzt + 60'000);
    zurueckhalten("a@x", jetzt + 5'000);  // earlier: the minute stays
    zurueckhalten("b@x", jetzt + 1);
    EXPECT_EQ(zurueckhaltung_bis("a@x", jetzt), jetzt + 60'000);
    EXPECT_EQ(zurueckhaltung_bis("a@x", jetzt + 60'000), std::nullopt);
    EXPECT_EQ(zurueckhaltung_bis("c@x", jetzt), std::nullopt);
    EXPECT_EQ(zurueckhaltung_sekunden(jetzt + 60'000, jetzt + 1), 60u);
    EXPECT_EQ(zurueckhaltung_sekunden(jetzt, jetzt), 1u);

    zurueckhaltung_vergessen();
    EXPECT_EQ(zurueckhaltung_bis("a@x", jetzt), std::nullopt);
    zurueckhaltung_ablegen(datei);
    EXPECT_EQ(zurueckhaltung_bis("a@x", jetzt), jetzt + 60'000);

    std::ofstream(datei) << "{kaputt";
    zurueckhaltung_vergessen();
    zurueckhaltung_ablegen(datei);
    EXPECT_EQ(zurueckhaltung_bis("a@x", jetzt), std::nullopt);
    zurueckhaltung_vergessen();
}

}  // namespace
}  // namespace kelvo::core
