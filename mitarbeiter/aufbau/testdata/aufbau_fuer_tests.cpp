// A test program below the router fills the start-up table as the start does, once before its
// first case: with a registry of every family and the smallest window the context ranges allow.

#include <gtest/gtest.h>

#include "mitarbeiter/aufbau/aufbau.hpp"
#include "mitarbeiter/werkzeuge/testdata/test_werkzeuge.hpp"

namespace {

std::uint32_t kleinstes_fenster(std::string_view, const std::filesystem::path&, std::uint32_t) {
    return 16'384;
}

struct Aufbau : ::testing::Environment {
    void SetUp() override {
        static const kelvo::mitarbeiter::Werkzeugregister werkzeuge =
            kelvo::mitarbeiter::test::vollregister();
        kelvo::mitarbeiter::aufbau_einsetzen(
            {.werkzeuge = &werkzeuge, .mindestfenster = kleinstes_fenster});
    }
};

[[maybe_unused]] ::testing::Environment* const aufbau =
    ::testing::AddGlobalTestEnvironment(new Aufbau);

}  // namespace
