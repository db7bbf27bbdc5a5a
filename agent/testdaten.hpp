#pragma once

// For tests only: a file of agent/testdata/ (tests run in the source folder).

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace kelvo::agent::test {

inline std::string testdatei(const std::string& name) {
    std::ifstream in("testdata/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace kelvo::agent::test
