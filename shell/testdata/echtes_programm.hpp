#pragma once

// Test helper for test programs that drive the real program in browser mode:
// reading the address line it prints, stopping it by its process id, and the
// `main` that takes the program's path as the first argument.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/testdata/abwarten.hpp"
#include "platform/testdata/kindumgebung.hpp"

namespace kelvo::shell::test {

struct Programmadresse {
    int port = 0;
    std::string schluessel;
};

// The environment of the program in browser mode on the data directory `appdata`;
// built before fork, for `im_browsermodus_ausfuehren` in the child.
inline platform::test::Kindumgebung browsermodus_umgebung(const std::string& appdata) {
    return platform::test::Kindumgebung(
        std::vector<std::pair<std::string, std::string>>{
            {"APPDATA", appdata},
            {"TARVEX_OBERFLAECHE", "browser"},
            // No test reaches PhishTank: the feed asks this machine, where nothing answers on 443.
            {"TARVEX_PHISHTANK_HOST", "127.0.0.1"},
            {"TARVEX_PHISHTANK_CDN_HOST", "127.0.0.1"},
            {"ASAN_OPTIONS", "detect_leaks=0"}},
        std::vector<std::string>{"TARVEX_PORT", "DISPLAY", "WAYLAND_DISPLAY"});
}

// In the child after fork: only async-signal-safe calls until the exec.
[[noreturn]] inline void im_browsermodus_ausfuehren(const char* pfad,
                                                    const platform::test::Kindumgebung& umgebung) {
    char* const argv[] = {const_cast<char*>(pfad), nullptr};
    ::execve(pfad, argv, umgebung.envp());
    ::_exit(127);
}

// The line "http://127.0.0.1:<port>/#<key>" from `fd`, read until its end or the program's
// (the pipe's end then comes): no bound of its own, which a loaded machine could outlast.
inline std::optional<Programmadresse> programmadresse_lesen(int fd) {
    std::string zeile;
    char c;
    while (::read(fd, &c, 1) == 1 && c != '\n') zeile += c;
    std::smatch treffer;
    if (!std::regex_match(zeile, treffer,
                          std::regex(R"(http://127\.0\.0\.1:(\d+)/#([0-9a-f]{64}))")))
        return std::nullopt;
    return Programmadresse{std::stoi(treffer[1]), treffer[2]};
}

// SIGTERM, then SIGKILL when it has not ended within `frist`. False when it had to be killed:
// its databases then kept their logs beside them, as after a crash, and a caller that goes on
// with its files would read a state no user's program leaves behind.
inline bool programm_beenden(pid_t pid, std::chrono::seconds frist) {
    if (pid <= 0) return true;
    ::kill(pid, SIGTERM);
    int status = 0;
    const auto ende = std::chrono::steady_clock::now() + frist;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > ende) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// SIGTERM, then its end waited for with no bound of its own: a sanitizer build on a loaded
// machine ends slowly, and one that never ends is the suite's per-test timeout's.
inline void programm_beenden(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    core::test::abwarten_bis([&] { return ::waitpid(pid, nullptr, WNOHANG) != 0; },
                             "das Ende von kelvo nach SIGTERM", std::chrono::milliseconds(20));
}

// Runs the tests with the program's path from the first argument in `pfad`.
inline int programm_tests_ausfuehren(int argc, char** argv, const char*& pfad) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "Aufruf: %s <kelvo>\n", argv[0]);
        return 2;
    }
    pfad = argv[1];
    ::signal(SIGPIPE, SIG_IGN);
    return RUN_ALL_TESTS();
}

}  // namespace kelvo::shell::test
