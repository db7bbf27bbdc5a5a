#pragma once

// The one timing rule of the small benchmark drivers: the best of several rounds.

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

namespace kelvo::bench {

// KELVO_BENCH_RUNDEN, at least 1; `standard` without it.
inline int runden_lesen(int standard) {
    const char* r = std::getenv("KELVO_BENCH_RUNDEN");
    return r ? std::max(1, std::atoi(r)) : standard;
}

// CPU seconds of this process (all its threads), and of its waited-for children.
inline double prozess_cpu() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
inline double kinder_cpu() {
    rusage r{};
    ::getrusage(RUSAGE_CHILDREN, &r);
    const auto s = [](const timeval& v) {
        return static_cast<double>(v.tv_sec) + static_cast<double>(v.tv_usec) * 1e-6;
    };
    return s(r.ru_utime) + s(r.ru_stime);
}

inline double zeit_ms(const std::function<void()>& f) {
    const auto a = std::chrono::steady_clock::now();
    f();
    const auto b = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(b - a).count();
}

inline double bestzeit_ms(int runden, const std::function<void()>& f) {
    double beste = 1e300;
    for (int i = 0; i < runden; ++i) beste = std::min(beste, zeit_ms(f));
    return beste;
}

// Two roads measured in turns, the best of each: a load that comes and goes on the machine
// falls on both alike, so their ratio holds better than with one series after the other.
inline std::pair<double, double> bestzeiten_ms(int runden, const std::function<void()>& f,
                                               const std::function<void()>& g) {
    std::pair<double, double> beste{1e300, 1e300};
    for (int i = 0; i < runden; ++i) {
        beste.first = std::min(beste.first, zeit_ms(f));
        beste.second = std::min(beste.second, zeit_ms(g));
    }
    return beste;
}

// The same in turns, with the ratio of each turn's pair: their median holds on a machine whose
// load changes within a run, where the two best times may come from different moments.
struct Paarzeiten {
    double erste_ms = 1e300;
    double zweite_ms = 1e300;
    double faktor = 0;  // the median of first over second, pair by pair
};
inline Paarzeiten paarzeiten_ms(int runden, const std::function<void()>& f,
                                const std::function<void()>& g) {
    Paarzeiten p;
    std::vector<double> faktoren;
    for (int i = 0; i < runden; ++i) {
        // Each goes first every other turn: neither always finds the caches the other left.
        double a = 0, b = 0;
        if (i % 2 == 0) {
            a = zeit_ms(f);
            b = zeit_ms(g);
        } else {
            b = zeit_ms(g);
            a = zeit_ms(f);
        }
        p.erste_ms = std::min(p.erste_ms, a);
        p.zweite_ms = std::min(p.zweite_ms, b);
        faktoren.push_back(a / b);
    }
    std::ranges::sort(faktoren);
    const auto n = faktoren.size();
    p.faktor = n % 2 ? faktoren[n / 2] : (faktoren[n / 2 - 1] + faktoren[n / 2]) / 2;
    return p;
}

// Ends the driver with a German line when a set-up step fails.
inline void pruefen(bool gut, const char* was) {
    if (!gut) {
        std::fprintf(stderr, "Fehler: %s\n", was);
        std::exit(1);
    }
}

}  // namespace kelvo::bench
