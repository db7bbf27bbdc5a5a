#include "core/zurueckhaltung.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>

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

// A server may name any number: the end is the time it names, or the clock's last moment for
// one past it (never a wrapped time in the past that would let requests go at once).
TEST(Zurueckhaltung, EndeEinerGenanntenWartezeit) {
    constexpr auto kGrenze = std::numeric_limits<std::int64_t>::max();
    const std::int64_t jetzt = 1'700'000'000'000;
    struct Fall {
        std::uint64_t sekunden;
        std::int64_t ende;
    } const faelle[] = {
        {0, jetzt},
        {60, jetzt + 60'000},
        {18'446'744'073'709'552ULL, kGrenze},  // BackOffMilliseconds of 2^64 - 1
        {std::numeric_limits<std::uint64_t>::max(), kGrenze},
        {static_cast<std::uint64_t>((kGrenze - jetzt) / 1000),
         jetzt + (kGrenze - jetzt) / 1000 * 1000},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(zurueckhaltung_ende(jetzt, f.sekunden), f.ende) << f.sekunden;
}

}  // namespace
}  // namespace kelvo::core
