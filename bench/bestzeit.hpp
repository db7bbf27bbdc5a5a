#pragma once

// The one timing rule of the small benchmark drivers: the best of several rounds.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace kelvo::bench {

// KELVO_BENCH_RUNDEN, at least 1; `standard` without it.
inline int runden_lesen(int standard) {
    const char* r = std::getenv("KELVO_BENCH_RUNDEN");
    return r ? std::max(1, std::atoi(r)) : standard;
}

inline double bestzeit_ms(int runden, const std::function<void()>& f) {
    double beste = 1e300;
    for (int i = 0; i < runden; ++i) {
        const auto a = std::chrono::steady_clock::now();
        f();
        const auto b = std::chrono::steady_clock::now();
        beste = std::min(beste, std::chrono::duration<double, std::milli>(b - a).count());
    }
    return beste;
}

// Ends the driver with a German line when a set-up step fails.
inline void pruefen(bool gut, const char* was) {
    if (!gut) {
        std::fprintf(stderr, "Fehler: %s\n", was);
        std::exit(1);
    }
}

}  // namespace kelvo::bench
