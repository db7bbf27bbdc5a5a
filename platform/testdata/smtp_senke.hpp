#pragma once

// Test helper: the SMTP sink of `smtp_senke.py` (python3-aiosmtpd) on
// 127.0.0.1, a STARTTLS and an implicit-TLS port, presenting the test
// certificate. Started in the constructor, stopped by its process id in the
// destructor. `eintraege()` reads what the sink logged, one JSON object each.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/testdata/testprozess.hpp"
#include "platform/testdata/tls_zertifikat.hpp"

namespace kelvo::platform::test {

class SmtpSenke {
  public:
    SmtpSenke(const std::filesystem::path& ordner, const TlsZertifikat& z,
              const std::string& modus = "normal", const std::string& benutzer = "absender",
              const std::string& kennwort = "geheim", std::uint16_t port = 0)
        : log_(ordner / ("smtp-" + modus + ".log")) {
        const auto portdatei = ordner / ("smtp-" + modus + ".ports");
        std::filesystem::remove(portdatei);
        const std::string skript =
            std::string(std::getenv("KELVO_SOURCE_DIR") ? std::getenv("KELVO_SOURCE_DIR") : ".") +
            "/platform/testdata/smtp_senke.py";
        const std::string fest = std::to_string(port);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::execl("/usr/bin/python3", "python3", skript.c_str(), z.zertifikat.c_str(),
                    z.schluessel.c_str(), log_.c_str(), benutzer.c_str(), kennwort.c_str(),
                    modus.c_str(), portdatei.c_str(), fest.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        const bool da = start_abwarten(
            pid_, [&] { return std::filesystem::exists(portdatei); }, "der SMTP-Senke");
        std::ifstream ports(portdatei);
        if (!da || !(ports >> starttls_port_ >> tls_port_)) {
            throw std::runtime_error("SMTP-Senke startet nicht");
        }
    }
    ~SmtpSenke() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    SmtpSenke(const SmtpSenke&) = delete;
    SmtpSenke& operator=(const SmtpSenke&) = delete;

    // Stopped by its process id, the sink is a server that hangs: the kernel still takes a
    // connection, and nothing greets it. `fortsetzen` lets it answer again.
    void anhalten() const { ::kill(pid_, SIGSTOP); }
    void fortsetzen() const { ::kill(pid_, SIGCONT); }

    [[nodiscard]] std::uint16_t starttls_port() const { return starttls_port_; }
    [[nodiscard]] std::uint16_t tls_port() const { return tls_port_; }

    // The file the sink logs into, for a peer outside the test process that waits on it.
    [[nodiscard]] const std::filesystem::path& logdatei() const { return log_; }

    [[nodiscard]] std::vector<nlohmann::json> eintraege(const std::string& art = {}) const {
        std::vector<nlohmann::json> aus;
        std::ifstream ein(log_);
        std::string zeile;
        while (std::getline(ein, zeile)) {
            auto j = nlohmann::json::parse(zeile, nullptr, false);
            if (!j.is_discarded() && (art.empty() || j.value("art", "") == art)) aus.push_back(j);
        }
        return aus;
    }

  private:
    std::filesystem::path log_;
    pid_t pid_ = -1;
    std::uint16_t starttls_port_ = 0;
    std::uint16_t tls_port_ = 0;
};

}  // namespace kelvo::platform::test
