#pragma once

// Test helper: a program beside the test that reports itself on its first
// output line (a port, a bus address) and runs while its input stays open.
// Closing that input ends it, also when the test process dies.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace kelvo::platform::test {

class Begleitprozess {
  public:
    // The first argument is the program, looked up on PATH when it holds no
    // "/"; the standard error goes to /dev/null when `stille` is set.
    Begleitprozess(std::vector<std::string> argumente, bool stille) {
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
        const int nichts = stille ? ::open("/dev/null", O_WRONLY | O_CLOEXEC) : -1;
        if (nichts >= 0) posix_spawn_file_actions_adddup2(&aktionen, nichts, STDERR_FILENO);
        std::vector<char*> zeiger;
        for (auto& a : argumente) zeiger.push_back(a.data());
        zeiger.push_back(nullptr);
        const int r = ::posix_spawnp(&pid_, zeiger[0], &aktionen, nullptr, zeiger.data(), environ);
        posix_spawn_file_actions_destroy(&aktionen);
        if (nichts >= 0) ::close(nichts);
        ::close(eingabe[0]);
        ::close(ausgabe[1]);
        eingabe_ = eingabe[1];
        if (r != 0) {
            pid_ = -1;
            ::close(ausgabe[0]);
            return;
        }
        std::string zeile;
        char c = 0;
        while (::read(ausgabe[0], &c, 1) == 1 && c != '\n') zeile.push_back(c);
        ::close(ausgabe[0]);
        if (c == '\n') erste_zeile_ = std::move(zeile);
    }

    ~Begleitprozess() { beenden(); }

    Begleitprozess(const Begleitprozess&) = delete;
    Begleitprozess& operator=(const Begleitprozess&) = delete;

    // The first line the program wrote; empty when it wrote none.
    [[nodiscard]] const std::string& erste_zeile() const { return erste_zeile_; }

    // Writes to its input (a line of commands, for instance); false when it
    // is gone (the test process then ignores SIGPIPE).
    bool schreiben(std::string_view text) {
        ::signal(SIGPIPE, SIG_IGN);
        while (!text.empty() && eingabe_ >= 0) {
            const auto n = ::write(eingabe_, text.data(), text.size());
            if (n <= 0) return false;
            text.remove_prefix(static_cast<std::size_t>(n));
        }
        return eingabe_ >= 0;
    }

    // Closes its input and waits for it to end.
    void beenden() {
        if (eingabe_ >= 0) ::close(eingabe_);
        eingabe_ = -1;
        if (pid_ > 0) {
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }

    // Kills it by its pid, without a chance to finish, and reaps it.
    void toeten() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        pid_ = -1;
        if (eingabe_ >= 0) ::close(eingabe_);
        eingabe_ = -1;
    }

  private:
    pid_t pid_ = -1;
    int eingabe_ = -1;
    std::string erste_zeile_;
};

}  // namespace kelvo::platform::test
