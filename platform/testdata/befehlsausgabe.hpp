#pragma once

// Test helper: the standard output of a shell command (an oracle script, curl); a failure
// throws with what it wrote.

#include <cstdio>
#include <stdexcept>
#include <string>

namespace kelvo::platform::test {

inline std::string befehlsausgabe(const std::string& befehl) {
    std::string aus;
    FILE* f = ::popen(befehl.c_str(), "r");
    if (f == nullptr) throw std::runtime_error("popen");
    char puffer[4096];
    while (const auto n = std::fread(puffer, 1, sizeof puffer, f)) aus.append(puffer, n);
    if (::pclose(f) != 0) throw std::runtime_error("fehlgeschlagen: " + befehl + "\n" + aus);
    return aus;
}

}  // namespace kelvo::platform::test
