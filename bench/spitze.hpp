#pragma once

// The growth of the peak resident size while one case runs, measured in a
// child process whose peak is reset first.

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "bench/bestzeit.hpp"

namespace kelvo::bench {

inline long status_kib(const char* feld) {
    std::ifstream ein("/proc/self/status");
    std::string zeile;
    while (std::getline(ein, zeile))
        if (zeile.starts_with(feld))
            return std::strtol(zeile.c_str() + std::strlen(feld), nullptr, 10);
    return -1;
}

// In MB (MiB): VmHWM after `f` minus VmRSS before it, in a fork of this process.
inline double spitze_mb(const std::function<void()>& f) {
    int rohr[2];
    pruefen(::pipe(rohr) == 0, "pipe");
    const pid_t kind = ::fork();
    if (kind == 0) {
        // Freed memory of the parent goes back first, so that the case's own
        // allocations show as growth.
        ::malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        const long vorher = status_kib("VmRSS:");
        f();
        const long zuwachs = status_kib("VmHWM:") - vorher;
        (void)!::write(rohr[1], &zuwachs, sizeof zuwachs);
        ::_exit(0);
    }
    long zuwachs = 0;
    (void)!::read(rohr[0], &zuwachs, sizeof zuwachs);
    ::waitpid(kind, nullptr, 0);
    ::close(rohr[0]);
    ::close(rohr[1]);
    return static_cast<double>(zuwachs) / 1024.0;
}

}  // namespace kelvo::bench
