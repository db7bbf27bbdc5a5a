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

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

extern char** environ;

namespace kelvo::platform::test {

class SchluesselbundSitzung {
  public:
    SchluesselbundSitzung() {
        if (const char* alt = std::getenv("DBUS_SESSION_BUS_ADDRESS")) frueher_ = alt;
        const char* quelle = std::getenv("KELVO_SOURCE_DIR");
        std::string skript = quelle
                                 ? std::string(quelle) + "/platform/testdata/mit_schluesselbund.sh"
                                 : std::string("testdata/mit_schluesselbund.sh");
        int eingabe[2], ausgabe[2];
        if (::pipe2(eingabe, O_CLOEXEC) != 0) return;
        if (::pipe2(ausgabe, O_CLOEXEC) != 0) {
            ::close(eingabe[0]);
            ::close(eingabe[1]);
            return;
        }
        posix_spawn_file_actions_t aktionen;
        posix_spawn_file_actions_init(&aktionen);
        posix_spawn_file_actions_adddup2(&aktionen, eingabe[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&aktionen, ausgabe[1], STDOUT_FILENO);
        char* argumente[] = {skript.data(), nullptr};
        const int ergebnis =
            ::posix_spawn(&pid_, skript.c_str(), &aktionen, nullptr, argumente, environ);
        posix_spawn_file_actions_destroy(&aktionen);
        ::close(eingabe[0]);
        ::close(ausgabe[1]);
        schreibende_ = eingabe[1];
        if (ergebnis != 0) {
            pid_ = -1;
            ::close(ausgabe[0]);
            return;
        }
        std::string zeile;
        char c = 0;
        while (::read(ausgabe[0], &c, 1) == 1 && c != '\n') zeile.push_back(c);
        ::close(ausgabe[0]);
        if (c == '\n' && !zeile.empty()) {
            adresse_ = zeile;
            ::setenv("DBUS_SESSION_BUS_ADDRESS", zeile.c_str(), 1);
        }
    }

    ~SchluesselbundSitzung() {
        if (schreibende_ >= 0) ::close(schreibende_);
        if (pid_ > 0) {
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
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
    pid_t pid_ = -1;
    int schreibende_ = -1;
    std::string adresse_;
    std::optional<std::string> frueher_;
};

// The session of this process, started on first use and ended at exit.
inline SchluesselbundSitzung& gemeinsame_sitzung() {
    static SchluesselbundSitzung sitzung;
    return sitzung;
}

}  // namespace kelvo::platform::test
