#pragma once

// Test helper: a private D-Bus session with gnome-keyring's Secret Service
// (testdata/mit_schluesselbund.sh). The process's DBUS_SESSION_BUS_ADDRESS
// points to it while the object lives; closing the script's input ends the
// session, also when the test process dies.
//
// GIO keeps one session-bus connection per process and does not reconnect
// once that bus is gone, so tests share one session for the whole process
// (gemeinsame_sitzung). A test that must spoil the session or run without
// one does so in a child process (EXPECT_EXIT with the "threadsafe" style).

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/testdata/begleitprozess.hpp"

namespace kelvo::platform::test {

class SchluesselbundSitzung {
  public:
    SchluesselbundSitzung()
        : frueher_(frueherer_bus()), prozess_({skript()}, false), adresse_(prozess_.erste_zeile()) {
        if (!adresse_.empty()) ::setenv("DBUS_SESSION_BUS_ADDRESS", adresse_.c_str(), 1);
    }

    ~SchluesselbundSitzung() {
        prozess_.beenden();
        if (frueher_) {
            ::setenv("DBUS_SESSION_BUS_ADDRESS", frueher_->c_str(), 1);
        } else {
            ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        }
    }

    SchluesselbundSitzung(const SchluesselbundSitzung&) = delete;
    SchluesselbundSitzung& operator=(const SchluesselbundSitzung&) = delete;

    [[nodiscard]] bool bereit() const { return !adresse_.empty(); }
    [[nodiscard]] const std::string& adresse() const { return adresse_; }

  private:
    static std::optional<std::string> frueherer_bus() {
        if (const char* alt = std::getenv("DBUS_SESSION_BUS_ADDRESS")) return std::string(alt);
        return std::nullopt;
    }
    static std::string skript() {
        const char* quelle = std::getenv("KELVO_SOURCE_DIR");
        return quelle ? std::string(quelle) + "/platform/testdata/mit_schluesselbund.sh"
                      : std::string("testdata/mit_schluesselbund.sh");
    }

    std::optional<std::string> frueher_;
    Begleitprozess prozess_;
    std::string adresse_;
};

// The session of this process, started on first use and ended at exit.
inline SchluesselbundSitzung& gemeinsame_sitzung() {
    static SchluesselbundSitzung sitzung;
    return sitzung;
}

}  // namespace kelvo::platform::test
