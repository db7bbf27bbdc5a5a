#pragma once

// The comparison rule of the benchmarks that set our code beside a reference
// of the same work: both sides run in pairs, the order swapped every pair,
// each run from an equally fresh start; the figures are the medians of each
// side and the median of the per-pair ratios, printed in µs, ms or s.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kelvo::bench {

// `name` (an environment variable) as a count of at least 1, else `standard`.
inline int paare_lesen(const char* name, int standard) {
    const char* p = std::getenv(name);
    return p ? std::max(1, std::atoi(p)) : standard;
}

inline double median(std::vector<double> w) {
    std::sort(w.begin(), w.end());
    return w.empty() ? 0.0 : w[w.size() / 2];
}

// Seconds as "412 µs", "38.4 ms" or "12.31 s".
inline std::string dauer(double s) {
    char t[32];
    if (s < 0.001)
        std::snprintf(t, sizeof t, "%.0f µs", s * 1e6);
    else if (s < 10.0)
        std::snprintf(t, sizeof t, "%.1f ms", s * 1e3);
    else
        std::snprintf(t, sizeof t, "%.2f s", s);
    return t;
}

// The seconds of each side's runs, pair by pair.
struct Paarung {
    std::vector<double> wir, sie;

    [[nodiscard]] double wir_median() const { return median(wir); }
    [[nodiscard]] double sie_median() const { return median(sie); }
    // The median of their time over ours (above 1: we are faster).
    [[nodiscard]] double tempo() const {
        std::vector<double> f;
        for (std::size_t i = 0; i < wir.size(); ++i) f.push_back(sie[i] / std::max(1e-12, wir[i]));
        return median(f);
    }
    // The lowest and highest of the per-pair ratios of `tempo`.
    [[nodiscard]] std::pair<double, double> tempo_spanne() const {
        std::vector<double> f;
        for (std::size_t i = 0; i < wir.size(); ++i) f.push_back(sie[i] / std::max(1e-12, wir[i]));
        if (f.empty()) return {0.0, 0.0};
        const auto [lo, hi] = std::minmax_element(f.begin(), f.end());
        return {*lo, *hi};
    }
    // The median of our time over theirs (above 1: our layer costs that much more).
    [[nodiscard]] double faktor() const {
        std::vector<double> f;
        for (std::size_t i = 0; i < wir.size(); ++i) f.push_back(wir[i] / std::max(1e-12, sie[i]));
        return median(f);
    }
};

// Runs the two sides `paare` times, the order swapped every pair; each side
// answers the seconds of one run (and prepares its own fresh start untimed).
inline Paarung abwechselnd(int paare, const std::function<double()>& wir,
                           const std::function<double()>& sie) {
    Paarung p;
    for (int i = 0; i < paare; ++i) {
        if (i % 2 == 0) {
            p.wir.push_back(wir());
            p.sie.push_back(sie());
        } else {
            p.sie.push_back(sie());
            p.wir.push_back(wir());
        }
    }
    return p;
}

}  // namespace kelvo::bench
