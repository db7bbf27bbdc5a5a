// Each test program above the router fills this build's table as the start does, once before its
// first case.

#include <gtest/gtest.h>

#include "mitarbeiter/lauf/aufbau_einsetzen.hpp"

namespace {

struct Aufbau : ::testing::Environment {
    void SetUp() override { kelvo::mitarbeiter::kel_aufbau_einsetzen(); }
};

[[maybe_unused]] ::testing::Environment* const aufbau =
    ::testing::AddGlobalTestEnvironment(new Aufbau);

}  // namespace
