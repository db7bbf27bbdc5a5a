#pragma once

// Test helper: a peer program (a mock server, nginx, …) started by the test
// on a loopback port, its output in a log file, stopped by its process id
// in the destructor.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kelvo::platform::test {

// A port that was free a moment ago on the address.
inline std::uint16_t freier_port(const std::string& host = "127.0.0.1") {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, host.c_str(), &a.sin_addr);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(s);
    return ntohs(a.sin_port);
}

inline bool port_antwortet(std::uint16_t port, const std::string& host = "127.0.0.1") {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, host.c_str(), &a.sin_addr);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

class Testprozess {
  public:
    // Runs `argumente` (the first is looked up on PATH) with the extra
    // environment; waits up to 30 s (a Node program under load is slow to
    // start) until the port takes connections.
    Testprozess(std::vector<std::string> argumente,
                std::vector<std::pair<std::string, std::string>> umgebung,
                std::filesystem::path log, std::uint16_t port, std::string host = "127.0.0.1")
        : log_(std::move(log)) {
        pid_ = ::fork();
        if (pid_ == 0) {
            for (const auto& [name, wert] : umgebung) ::setenv(name.c_str(), wert.c_str(), 1);
            std::vector<char*> argv;
            for (auto& a : argumente) argv.push_back(a.data());
            argv.push_back(nullptr);
            const int fd = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd >= 0) {
                ::dup2(fd, 1);
                ::dup2(fd, 2);
            }
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        for (int i = 0; i < 3000 && pid_ > 0; ++i) {
            if (port_antwortet(port, host)) {
                bereit_ = true;
                break;
            }
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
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
