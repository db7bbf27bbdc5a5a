#pragma once

// Test helper: the opener command for one test's span. The command is one
// for the whole process, so a test that left its own program behind (also
// through an ASSERT that returned early) handed the targets of every later
// test in the same process to it.

#include <string>
#include <utility>
#include <vector>

#include "platform/oeffnen.hpp"

namespace kelvo::platform::test {

class Standardprogramm {
  public:
    explicit Standardprogramm(std::vector<std::string> befehl) { setzen(std::move(befehl)); }
    ~Standardprogramm() { standardprogramm_setzen({"xdg-open"}); }
    Standardprogramm(const Standardprogramm&) = delete;
    Standardprogramm& operator=(const Standardprogramm&) = delete;

    void setzen(std::vector<std::string> befehl) { standardprogramm_setzen(std::move(befehl)); }
};

}  // namespace kelvo::platform::test
