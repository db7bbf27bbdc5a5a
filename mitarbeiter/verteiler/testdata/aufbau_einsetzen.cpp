// The router's test program and each one above it fill this build's table as the start does, once
// before the first case.

#include <gtest/gtest.h>

#include "mitarbeiter/verteiler/aufbau_einsetzen.hpp"

namespace {

struct Aufbau : ::testing::Environment {
    void SetUp() override { kelvo::mitarbeiter::kel_aufbau_einsetzen(); }
};

[[maybe_unused]] ::testing::Environment* const aufbau =
    ::testing::AddGlobalTestEnvironment(new Aufbau);

}  // namespace
