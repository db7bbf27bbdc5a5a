#pragma once

// The one timing rule of the small benchmark drivers: the best of several rounds.

#include <algorithm>
#include <chrono>
#include <functional>

namespace kelvo::bench {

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

}  // namespace kelvo::bench
