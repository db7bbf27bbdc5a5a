#pragma once

// For the tests that kill a child process of the test program while it
// writes the vector files: the mark of what the child saved, and the kill.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/testdata/kindumgebung.hpp"

namespace kelvo::search::suchtest {

// The child's mark after a save: replaced whole, never read half written.
inline void stand_schreiben(const std::filesystem::path& ordner, int n) {
    std::ofstream(ordner / "stand.neu") << n;
    std::filesystem::rename(ordner / "stand.neu", ordner / "stand");
}

inline int stand_lesen(const std::filesystem::path& ordner) {
    int n = 0;
    std::ifstream(ordner / "stand") >> n;
    return n;
}

// Runs this test program as a child with `filter` ("--gtest_filter=…") and
// `auftrag` set to `ordner`, kills it with SIGKILL once its mark in `ordner`
// reaches `bis` (at the latest after five minutes), and answers the mark.
inline int kind_toeten_bei(const char* filter, const char* auftrag,
                           const std::filesystem::path& ordner, int bis) {
    const platform::test::Kindumgebung umgebung({{auftrag, ordner.string()}});
    const pid_t kind = ::fork();
    // A failed fork gives -1, and a kill of -1 ends every process the user may signal.
    if (kind < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (kind == 0) {
        ::execle("/proc/self/exe", "kind", filter, static_cast<char*>(nullptr), umgebung.envp());
        std::_Exit(127);
    }
    const auto ende = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (stand_lesen(ordner) < bis && std::chrono::steady_clock::now() < ende)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ::kill(kind, SIGKILL);
    int status = 0;
    ::waitpid(kind, &status, 0);
    return stand_lesen(ordner);
}

}  // namespace kelvo::search::suchtest
