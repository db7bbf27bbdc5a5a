#pragma once

// Test helper: the performance log opened in a temporary folder of its own
// for each test, and closed again after it.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "app/laufzeit/leistung.hpp"
#include "platform/testdata/testordner.hpp"

namespace kelvo::app::test {

class MitLeistungslog : public ::testing::Test {
  protected:
    void SetUp() override { perf_log_open(ordner); }
    void TearDown() override { detail::perf_log_schliessen(); }

    // Everything written to the log so far, its "start" line included.
    [[nodiscard]] std::string log_text() const {
        std::ifstream in(ordner / "leistung.log", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    platform::test::Testordner testordner;
    const std::filesystem::path ordner = testordner.pfad();
};

}  // namespace kelvo::app::test
