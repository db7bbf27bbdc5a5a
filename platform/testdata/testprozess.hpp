#pragma once

// Test helper: a peer program (a mock server, nginx, …) started by the test
// on a loopback port, its output in a log file, stopped by its process id
// in the destructor.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/testdata/kindumgebung.hpp"

namespace kelvo::platform::test {

namespace detail {

inline sockaddr_in adresse(std::uint16_t port, const std::string& host) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, host.c_str(), &a.sin_addr);
    return a;
}

// Binds to the address (`binden`) or connects to it; true when that worked.
inline bool versuchen(std::uint16_t port, const std::string& host, bool binden) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    auto a = adresse(port, host);
    const auto* z = reinterpret_cast<sockaddr*>(&a);
    const bool ok = (binden ? ::bind(s, z, sizeof a) : ::connect(s, z, sizeof a)) == 0;
    ::close(s);
    return ok;
}

// Ports the kernel never hands out by itself: below its ephemeral range, or
// above it when there is no room below.
inline std::pair<int, int> eigener_bereich() {
    int unten = 32768, oben = 60999;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> unten >> oben;
    if (unten - 4000 >= 1024) return {std::max(1024, unten - 12000), unten - 1};
    if (oben + 4000 <= 65535) return {oben + 1, 65535};
    return {0, -1};
}

}  // namespace detail

// A server that hangs: it listens on a port of 127.0.0.1, takes connections
// into its backlog and never accepts or answers one. Closed with the value.
class StummerLauscher {
  public:
    StummerLauscher() {
        // Non-blocking, so that taking the queued connections ends when none is left.
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(fd_, 8) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) != 0)
            return;
        port_ = ntohs(a.sin_port);
    }
    ~StummerLauscher() {
        if (fd_ >= 0) ::close(fd_);
    }
    StummerLauscher(const StummerLauscher&) = delete;
    StummerLauscher& operator=(const StummerLauscher&) = delete;
    // 0 when it could not listen.
    [[nodiscard]] std::uint16_t port() const { return port_; }
    // The connections made to it since the last call (each taken from the queue and closed).
    std::size_t verbindungen_nehmen() const {
        std::size_t n = 0;
        for (int c; (c = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0 ||
                    (errno == EINTR);)
            if (c >= 0) {
                ::close(c);
                ++n;
            }
        return n;
    }

  private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

// A free port on the address that no other test can be given while this
// process lives. A port from bind(0) can go to two tests side by side, or be
// a connection's source port, before the peer binds it; so the ports come
// from outside the kernel's ephemeral range and each is held by a lock file
// (released by the kernel when the process ends).
inline std::uint16_t freier_port(const std::string& host = "127.0.0.1") {
    const auto [unten, oben] = detail::eigener_bereich();
    std::error_code ec;
    const auto ordner = std::filesystem::temp_directory_path(ec) / "kelvo-testports";
    std::filesystem::create_directories(ordner, ec);
    if (oben >= unten && !ec) {
        const int breite = oben - unten + 1;
        const int anfang = static_cast<int>(std::random_device{}() % static_cast<unsigned>(breite));
        for (int i = 0; i < breite; ++i) {
            const auto port = static_cast<std::uint16_t>(unten + (anfang + i) % breite);
            const int fd =
                ::open((ordner / std::to_string(port)).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
            if (fd < 0) break;
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && detail::versuchen(port, host, true))
                return port;  // fd stays open
            ::close(fd);
        }
    }
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    auto a = detail::adresse(0, host);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(s);
    return ntohs(a.sin_port);
}

inline bool port_antwortet(std::uint16_t port, const std::string& host = "127.0.0.1") {
    return detail::versuchen(port, host, false);
}

// Until `bereit()` holds (true) or the child `pid` ended (false; it is reaped then). No bound of
// its own: at load 100 Node's mock-llm took more than 30 s to listen and a bound of 30 s failed
// tests that were right; a start that hangs is the suite's timeout's to end, named every minute.
template <class F>
bool start_abwarten(pid_t pid, F bereit, std::string_view wer) {
    auto meldung = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (;;) {
        if (bereit()) return true;
        if (pid <= 0 || ::waitpid(pid, nullptr, WNOHANG) == pid) return false;
        if (std::chrono::steady_clock::now() > meldung) {
            std::cerr << "Der Test wartet noch: der Start von " << wer << "\n";
            meldung += std::chrono::minutes(1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

class Testprozess {
  public:
    // Runs `argumente` (the first is looked up on PATH) with the extra
    // environment; waits until the port takes connections or the program ends.
    Testprozess(std::vector<std::string> argumente,
                std::vector<std::pair<std::string, std::string>> umgebung,
                std::filesystem::path log, std::uint16_t port, std::string host = "127.0.0.1")
        : log_(std::move(log)) {
        // posix_spawn: the test process has threads, and a child of fork may
        // run nothing but async-signal-safe calls before exec.
        const Kindumgebung env(umgebung);
        std::vector<char*> argv;
        for (auto& a : argumente) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t aktionen;
        posix_spawn_file_actions_init(&aktionen);
        posix_spawn_file_actions_addopen(&aktionen, STDOUT_FILENO, log_.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&aktionen, STDOUT_FILENO, STDERR_FILENO);
        if (::posix_spawnp(&pid_, argv[0], &aktionen, nullptr, argv.data(), env.envp()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&aktionen);
        bereit_ = start_abwarten(
            pid_, [&] { return port_antwortet(port, host); }, argumente[0]);
        if (!bereit_) pid_ = -1;
    }
    ~Testprozess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Testprozess(const Testprozess&) = delete;
    Testprozess& operator=(const Testprozess&) = delete;

    [[nodiscard]] bool bereit() const { return bereit_; }
    // What the program wrote so far, for failure messages.
    [[nodiscard]] std::string protokoll() const {
        std::ifstream ein(log_, std::ios::binary);
        return {std::istreambuf_iterator<char>(ein), std::istreambuf_iterator<char>()};
    }

  private:
    std::filesystem::path log_;
    pid_t pid_ = -1;
    bool bereit_ = false;
};

}  // namespace kelvo::platform::test
