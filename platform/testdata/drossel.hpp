#pragma once

// Test helper: the throttling TCP relay of `drossel.py` on a free port of
// 127.0.0.1 in front of a server on loopback (a slow line between kelvo and
// Dovecot, for instance). Each direction is limited to `bytes_je_sekunde`
// for all connections together (0: no limit), and each chunk arrives
// `verzoegerung` late; `setzen` changes both at once, also for open
// connections. Ends when the object goes.

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "platform/testdata/begleitprozess.hpp"

namespace kelvo::platform::test {

struct Drosselung {
    std::uint64_t bytes_je_sekunde = 0;
    std::chrono::milliseconds verzoegerung{0};
};

class Drossel {
  public:
    explicit Drossel(std::uint16_t ziel_port, Drosselung d = {})
        : prozess_({"/usr/bin/python3", skript(), std::to_string(ziel_port),
                    std::to_string(d.bytes_je_sekunde), std::to_string(d.verzoegerung.count())},
                   false) {
        const auto& zeile = prozess_.erste_zeile();
        if (zeile.empty()) throw std::runtime_error("Drossel startet nicht");
        port_ = static_cast<std::uint16_t>(std::stoi(zeile));
    }

    [[nodiscard]] std::uint16_t port() const { return port_; }

    void setzen(Drosselung d) {
        prozess_.schreiben(std::to_string(d.bytes_je_sekunde) + " " +
                           std::to_string(d.verzoegerung.count()) + "\n");
    }

  private:
    static std::string skript() {
        const char* quelle = std::getenv("KELVO_SOURCE_DIR");
        return std::string(quelle ? quelle : ".") + "/platform/testdata/drossel.py";
    }

    Begleitprozess prozess_;
    std::uint16_t port_ = 0;
};

}  // namespace kelvo::platform::test
