#include "mitarbeiter/aufbau/aufbau.hpp"

#include <gtest/gtest.h>

#include "mitarbeiter/aufbau/kel_einstellungen.hpp"
#include "mitarbeiter/werkzeuge/testdata/test_werkzeuge.hpp"

namespace kelvo::mitarbeiter {
namespace {

std::uint32_t klein(std::string_view, const std::filesystem::path&, std::uint32_t) {
    return 20'000;
}
std::uint32_t gross(std::string_view, const std::filesystem::path&, std::uint32_t) {
    return 70'000;
}

// Each case runs in a process of its own, as a program's start does: the death cases start the
// program again and run only their own case.
struct AufbauTafel : ::testing::Test {
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(AufbauTafel, OhneEinsetzenEndetJedesLesen) {
    EXPECT_DEATH((void)aufbau(), "nichts hat ihn eingesetzt");
    EXPECT_DEATH((void)werkzeugregister(), "nichts hat ihn eingesetzt");
    // A context out of its ranges names the smallest window, which the table gives.
    EXPECT_DEATH((void)kontextgrenzen_pruefen({.letzteRunden = 1}), "nichts hat ihn eingesetzt");
}

TEST_F(AufbauTafel, EinmalEingesetztDannNurGelesen) {
    const auto& leer = test::leeres_register();
    EXPECT_DEATH(aufbau_einsetzen({.werkzeuge = &leer}), "unvollständig eingesetzt");
    EXPECT_DEATH(aufbau_einsetzen({.mindestfenster = klein}), "unvollständig eingesetzt");

    aufbau_einsetzen({.werkzeuge = &leer, .mindestfenster = klein});
    EXPECT_EQ(&werkzeugregister(), &leer);
    EXPECT_EQ(aufbau().mindestfenster("", {}, 6'000), 20'000u);
    // The same table again, as a second test fixture or start would fill it, changes nothing.
    aufbau_einsetzen({.werkzeuge = &leer, .mindestfenster = klein});
    EXPECT_EQ(&werkzeugregister(), &leer);

    static const Werkzeugregister voll = test::vollregister();
    EXPECT_DEATH(aufbau_einsetzen({.werkzeuge = &voll, .mindestfenster = klein}), "anderem Inhalt");
    EXPECT_DEATH(aufbau_einsetzen({.werkzeuge = &leer, .mindestfenster = gross}), "anderem Inhalt");
    EXPECT_EQ(aufbau().mindestfenster("", {}, 6'000), 20'000u);
}

// The settings as Kel reads them take the window from the table: the range message names the
// smallest window it gives.
TEST_F(AufbauTafel, KontextgrenzenNennenDasEingesetzteFenster) {
    aufbau_einsetzen({.werkzeuge = &test::leeres_register(), .mindestfenster = gross});
    KontextEinstellungen k;
    EXPECT_TRUE(kontextgrenzen_pruefen(k));
    k.letzteRunden = 1;
    const auto r = kontextgrenzen_pruefen(k);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text,
              "Kontext: 70.000–1.048.576 Token; Antwort: 1.024–16.384; Gedächtnis: 1.000–32.000, "
              "jeweils höchstens ein Drittel; Verdichtung: 40–85 %; letzte Runden: 2–20.");
    EXPECT_EQ(mindestfenster_text(61'234), "Kel braucht mindestens 61.234 Token Kontextfenster.");
    EXPECT_EQ(mit_punkten(1'048'576), "1.048.576");
    EXPECT_EQ(mit_punkten(999), "999");
}

}  // namespace
}  // namespace kelvo::mitarbeiter
