#pragma once

// Test helper: Xvfb on a free display, stopped with the test process also when that crashes.

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <string>

namespace kelvo::platform::test {

// The display's number once the server accepts clients, empty when it did not start; `pid`
// is the server's, for the caller to stop.
inline std::string xvfb_starten(pid_t& pid, const char* bildschirm) {
    int rohr[2];
    if (pipe(rohr) != 0) return {};
    pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (rohr[0] != 3) close(rohr[0]);
        if (rohr[1] != 3) {
            dup2(rohr[1], 3);
            close(rohr[1]);
        }
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", bildschirm,
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(rohr[1]);
    std::string nummer;
    char c;
    while (read(rohr[0], &c, 1) == 1 && c != '\n') nummer += c;
    close(rohr[0]);
    return nummer;
}

}  // namespace kelvo::platform::test
