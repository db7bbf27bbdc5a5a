/*
 * Forks a Python process running the script and learns its port from a file named after the mode,
 * so the object exists only once that port could be read. The destructor ends the process and
 * collects it.
 */
#pragma once

// Test helper: the scripted IMAP server of `imap_stoerer.py` in one fault
// mode, on 127.0.0.1, stopped by its process id.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/testdata/testprozess.hpp"
#include "platform/testdata/tls_zertifikat.hpp"

namespace kelvo::mail::test {

class ImapStoerer {
  public:
    ImapStoerer(const std::filesystem::path& ordner, const platform::test::TlsZertifikat& z,
                const std::string& modus) {
        const auto portdatei = ordner / ("stoerer-" + modus + ".port");
        // A port file left by an earlier start in the same folder would end the wait below at once
        // and hand out an old port.
        std::filesystem::remove(portdatei);
        const std::string skript =
            std::string(std::getenv("KELVO_SOURCE_DIR") ? std::getenv("KELVO_SOURCE_DIR") : ".") +
            "/standards/mail/testdata/imap_stoerer.py";
        pid_ = ::fork();
        // execl returns only when it fails; _exit then ends the child without running the exit
        // handlers it inherited from the test program.
        if (pid_ == 0) {
            ::execl("/usr/bin/python3", "python3", skript.c_str(), z.zertifikat.c_str(),
                    z.schluessel.c_str(), modus.c_str(), portdatei.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        const bool da = platform::test::start_abwarten(
            pid_, [&] { return std::filesystem::exists(portdatei); }, "des IMAP-Störers");
        std::ifstream ein(portdatei);
        if (!da || !(ein >> port_)) throw std::runtime_error("IMAP-Störer startet nicht");
    }
    // SIGKILL cannot be caught, so waitpid does not hang on a script that is stalling on purpose;
    // it also leaves no zombie behind.
    ~ImapStoerer() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    // A copy would hold the same process id and signal it a second time after it was reaped.
    ImapStoerer(const ImapStoerer&) = delete;
    ImapStoerer& operator=(const ImapStoerer&) = delete;

    [[nodiscard]] std::uint16_t port() const { return port_; }

  private:
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
};

}  // namespace kelvo::mail::test
