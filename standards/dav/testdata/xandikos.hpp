#pragma once

// Test helper: Xandikos (Debian `xandikos`) on 127.0.0.1 and a free port with a throw-away
// storage folder, started in the constructor and stopped by its process id in the destructor.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/testdata/testprozess.hpp"

namespace kelvo::dav::test {

class Xandikos {
  public:
    explicit Xandikos(const std::filesystem::path& ordner) : port_(platform::test::freier_port()) {
        const auto daten = (ordner / "xandikos").string();
        const auto port = std::to_string(port_);
        const auto log = (ordner / "xandikos.log").string();
        pid_ = ::fork();
        if (pid_ == 0) {
            const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd >= 0) {
                ::dup2(fd, 1);
                ::dup2(fd, 2);
            }
            ::execl("/usr/bin/xandikos", "xandikos", "-d", daten.c_str(), "-l", "127.0.0.1", "-p",
                    port.c_str(), "--defaults", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (!platform::test::start_abwarten(
                pid_, [&] { return platform::test::port_antwortet(port_); }, "Xandikos"))
            throw std::runtime_error("Xandikos startet nicht");
    }
    ~Xandikos() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    [[nodiscard]] std::string basis() const { return "http://127.0.0.1:" + std::to_string(port_); }

  private:
    std::uint16_t port_;
    pid_t pid_ = -1;
};

}  // namespace kelvo::dav::test
